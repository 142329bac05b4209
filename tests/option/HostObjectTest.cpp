/*
 * Checks how the option's host object wraps calls into a host automation object. With no object
 * attached, each call gives a fixed default. With one attached, any number the host returns or
 * writes back where a 32-bit integer is expected must be one, a method that raises is never called
 * again, and a failed setpoint redirect falls back to setting the temperature source. The scripted
 * host answers from a per-method map, records each call name and raises on one chosen name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "hostlink/HostObject.h"
#include "option/OptionContext.h"
#include "platform/MessageBoxes.h"

namespace vsm {
namespace {

// A host object that knows a few methods and raises on chosen ones.
class ScriptedHost : public IAutomation {
  public:
    HResult Invoke(std::string_view method, std::span<Variant> args, Variant& result,
                   std::string& error) override {
        // Every call is recorded, raising and unknown ones too, so a test can tell whether a
        // switched-off method is still reached.
        calls.emplace_back(method);
        if (method == raising) {
            error = "raised";
            return E_Exception;
        }
        // A scripted answer wins over the built-ins. Its outs are copied over the leading
        // arguments, up to the shorter of the two lists.
        if (auto it = answers.find(std::string(method)); it != answers.end()) {
            for (std::size_t i = 0; i < it->second.outs.size() && i < args.size(); ++i)
                args[i] = it->second.outs[i];
            result = it->second.result;
            return S_Ok;
        }
        // The built-in chamber reading writes 291.5 and status 2, then returns 0 below.
        if (method == "GetChamberTemp") {
            args[0] = 291.5;
            args[1] = std::int32_t{2};
        }
        if (method == "SetOptionTempSource" || method == "RegisterTempSetpointRedir" ||
            method == "GetChamberTemp" || method == "GetDiagTemp") {
            result = std::int32_t{0};
            return S_Ok;
        }
        // Any other name is unknown to the host, which the wrapper treats as a missing method.
        error = "no such method";
        return E_UnknownName;
    }
    // Scripted answers by method: the result and the values written back.
    struct Answer {
        Variant result;
        std::vector<Variant> outs;
    };
    std::map<std::string, Answer> answers;
    std::vector<std::string> calls;
    std::string raising;
};

TEST(HostObject, DefaultsWithoutAHostObject) {
    OptionContext ctx;
    HeadlessMessageBoxes boxes;
    HostObject host(ctx, boxes);
    double v = 1;
    std::int32_t s = 5;
    // Without a host object, temperature gives 1 and pressure gives 0 with NO_VALUE. Field and
    // chamber temperature give -1, the latter with 300 and status 0.
    EXPECT_EQ(host.GetTemperature(v, s), 1);
    EXPECT_EQ(host.GetPressure(v, s), 0);
    EXPECT_EQ(v, NO_VALUE) << "no pressure read";
    v = 1;
    EXPECT_EQ(host.GetField(v, s), -1);
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(v, 300);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(host.GetDiagTemp(v), 1);
    EXPECT_EQ(v, NO_VALUE);
    EXPECT_EQ(host.GetMacroState(), -1);
    EXPECT_EQ(ctx.MacroRunning, 0);
    // A logged error is shown as a message box with the given text.
    host.LogError(3, "Motor fault");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Motor fault");
    // Adding a menu item without a host object is an error, not a default.
    EXPECT_THROW(host.AddMenuItem("&View,x"), HostCallError);
}

// A number that is no 32-bit integer is a failed call, never a conversion.
TEST(HostObject, NonIntegerAnswersAreFailedCalls) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* method;
        ScriptedHost::Answer answer;
        std::function<void(HostObject&)> call;
        bool fails;
    };
    double v = 0;
    std::int32_t s = 0;
    std::array<double, 3> limits{};
    // The bad values are 3e9 and -3e9, which lie outside the int32 range, NaN and the infinities,
    // placed either in the result or in a written-back argument. The two last cases pass: 2.0 is
    // integral, and the NaN lands in the double reading while its status is 1.
    const std::vector<Case> cases = {
        {"GetField", {nan, {1.0, std::int32_t{0}}}, [&](HostObject& h) { h.GetField(v, s); }, true},
        {"GetField", {3e9, {1.0, std::int32_t{0}}}, [&](HostObject& h) { h.GetField(v, s); }, true},
        {"GetField",
         {-3e9, {1.0, std::int32_t{0}}},
         [&](HostObject& h) { h.GetField(v, s); },
         true},
        {"GetTemperature",
         {std::int32_t{0}, {1.0, -inf}},
         [&](HostObject& h) { h.GetTemperature(v, s); },
         true},
        {"GetChamber", {std::int32_t{0}, {nan}}, [&](HostObject& h) { h.GetChamber(s); }, true},
        {"AddMenuItem",
         {std::int32_t{0}, {std::int32_t{1}, std::string("m"), 1e10}},
         [&](HostObject& h) { h.AddMenuItem("m"); },
         true},
        {"RegisterMeasurement",
         {nan, {}},
         [&](HostObject& h) { h.RegisterMeasurement("VSMCO", "/VSM", 1); },
         true},
        {"GetMagnetLimits",
         {inf, {1.0, 2.0, 3.0}},
         [&](HostObject& h) { h.GetMagnetLimits(limits); },
         true},
        {"GetDiagTemp",
         {nan, {std::int32_t{0}, 4.5}},
         [&](HostObject& h) { h.GetDiagTemp(v); },
         true},
        {"GetField", {2.0, {7.5, 3.0}}, [&](HostObject& h) { h.GetField(v, s); }, false},
        {"GetTemperature",
         {std::int32_t{0}, {nan, std::int32_t{1}}},
         [&](HostObject& h) { h.GetTemperature(v, s); },
         false},
    };
    // Every case gets a fresh host object and scripted host, so no state carries over from one
    // case to the next.
    for (const Case& c : cases) {
        OptionContext ctx;
        HeadlessMessageBoxes boxes;
        HostObject host(ctx, boxes);
        auto scripted = std::make_shared<ScriptedHost>();
        scripted->answers[c.method] = c.answer;
        host.Attach(scripted);
        if (c.fails) {
            try {
                c.call(host);
                ADD_FAILURE() << c.method << ": no failure";
            } catch (const HostCallError& e) {
                // The error names both the method and the reason.
                EXPECT_NE(std::string(e.what()).find(c.method), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("not a 32-bit integer"), std::string::npos)
                    << e.what();
            }
        } else {
            EXPECT_NO_THROW(c.call(host)) << c.method;
        }
    }
    // The last case wrote status 1, which shows its written-back values reached the caller.
    EXPECT_EQ(s, 1) << "the last call's status";
}

TEST(HostObject, ARaisingMethodIsSwitchedOffForGood) {
    OptionContext ctx;
    // This platform has a chamber thermometer; the default platform in the next test has none.
    ctx.platformKind = Platform::Benchex;
    HeadlessMessageBoxes boxes;
    HostObject host(ctx, boxes);
    auto scripted = std::make_shared<ScriptedHost>();
    host.Attach(scripted);
    EXPECT_TRUE(host.ChamberTempAvailable());
    double v = 0;
    std::int32_t s = 0;
    EXPECT_EQ(host.GetChamberTemp(v, s), 0);
    EXPECT_EQ(v, 291.5);

    scripted->raising = "GetChamberTemp";
    // The raising call fails with -1 and the 300 fallback reading.
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(v, 300);
    scripted->raising.clear();
    const auto before = scripted->calls.size();
    // With raising cleared the call still fails and never reaches the host: the method stays off
    // for this host object's lifetime.
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(scripted->calls.size(), before) << "not called again";

    // The scripted host does not know RegisterRedirect, so the call fails and turns redirects off.
    // After that, UnregisterRedirect fails as well.
    EXPECT_EQ(host.RegisterRedirect(1, 2), -1) << "missing method";
    EXPECT_FALSE(host.RedirectsAvailable());
    EXPECT_EQ(host.UnregisterRedirect(), -1);
}

TEST(HostObject, SetpointRedirectFallsBackToTheTemperatureSource) {
    OptionContext ctx;
    ctx.hOption = 9;
    HeadlessMessageBoxes boxes;
    HostObject host(ctx, boxes);
    auto scripted = std::make_shared<ScriptedHost>();
    host.Attach(scripted);
    EXPECT_FALSE(host.ChamberTempAvailable()) << "platform 1 has none";
    scripted->raising = "RegisterTempSetpointRedir";
    // The raising redirect is followed by a call to SetOptionTempSource, and the result is still
    // 0.
    EXPECT_EQ(host.RegisterTempSetpointRedir(true), 0);
    EXPECT_EQ(scripted->calls,
              (std::vector<std::string>{"RegisterTempSetpointRedir", "SetOptionTempSource"}));
    // Switching off adds only SetOptionTempSource, three calls in all.
    host.RegisterTempSetpointRedir(false);
    EXPECT_EQ(scripted->calls.back(), "SetOptionTempSource");
    EXPECT_EQ(scripted->calls.size(), 3u);
}

}  // namespace
}  // namespace vsm
