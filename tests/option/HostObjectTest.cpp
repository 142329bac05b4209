#include <gtest/gtest.h>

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
        calls.emplace_back(method);
        if (method == raising) {
            error = "raised";
            return E_Exception;
        }
        if (method == "GetChamberTemp") {
            args[0] = 291.5;
            args[1] = std::int32_t{2};
        }
        if (method == "SetOptionTempSource" || method == "RegisterTempSetpointRedir" ||
            method == "GetChamberTemp" || method == "GetDiagTemp") {
            result = std::int32_t{0};
            return S_Ok;
        }
        error = "no such method";
        return E_UnknownName;
    }
    std::vector<std::string> calls;
    std::string raising;
};

TEST(HostObject, DefaultsWithoutAHostObject) {
    OptionContext ctx;
    HeadlessMessageBoxes boxes;
    HostObject host(ctx, boxes);
    double v = 1;
    std::int32_t s = 5;
    EXPECT_EQ(host.GetTemperature(v, s), 1);
    EXPECT_EQ(host.GetPressure(v, s), 0);
    EXPECT_EQ(host.GetField(v, s), -1);
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(v, 300);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(host.GetDiagTemp(v), 1);
    EXPECT_EQ(v, NO_VALUE);
    EXPECT_EQ(host.GetMacroState(), -1);
    EXPECT_EQ(ctx.MacroRunning, 0);
    host.LogError(3, "Motor fault");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Motor fault");
    EXPECT_THROW(host.AddMenuItem("&View,x"), HostCallError);
}

TEST(HostObject, ARaisingMethodIsSwitchedOffForGood) {
    OptionContext ctx;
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
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(v, 300);
    scripted->raising.clear();
    const auto before = scripted->calls.size();
    EXPECT_EQ(host.GetChamberTemp(v, s), -1);
    EXPECT_EQ(scripted->calls.size(), before) << "not called again";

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
    EXPECT_EQ(host.RegisterTempSetpointRedir(true), 0);
    EXPECT_EQ(scripted->calls,
              (std::vector<std::string>{"RegisterTempSetpointRedir", "SetOptionTempSource"}));
    host.RegisterTempSetpointRedir(false);
    EXPECT_EQ(scripted->calls.back(), "SetOptionTempSource");
    EXPECT_EQ(scripted->calls.size(), 3u);
}

}  // namespace
}  // namespace vsm
