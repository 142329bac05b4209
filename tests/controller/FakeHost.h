/*
 * Stands in for the host's automation object in translator tests. Invoke logs each call as text,
 * fails any method named in failing, and otherwise writes the knob values into the caller's
 * argument slots by method name. One mutex serialises calls from several threads. TakeCalls hands
 * over the log and empties it, so each check sees only the calls made since the last one.
 */
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/automation/HostAutomationObject.h"
#include "option/api/Automation.h"

namespace vsm::test {

// A scripted host automation object: knobs for what it answers, a log of the
// calls it got ("Method(arg, ...)" as passed in). A method in `failing`
// raises.
struct FakeHost final : IAutomation {
    double field = 0, temperature = 300, pressure = 4.5;
    std::int32_t fieldStatus = 1, tempStatus = 1, chamberStatus = 1, pressureResult = 0;
    std::int32_t macroState = 0;
    std::array<double, 3> magnetLimits{90000, 1, 500};
    std::array<double, 4> tempLimits{1.9, 350, 0.01, 12};
    std::vector<std::string> failing;
    std::vector<std::string> calls;
    std::mutex mutex;

    HResult Invoke(std::string_view method, std::span<Variant> args, Variant& result,
                   std::string& error) override {
        std::lock_guard g(mutex);
        std::string call = std::string(method) + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            call += (i ? ", " : "") + VariantText(args[i]);
        // The call is logged before the failure check, so a failing method still appears in the
        // log.
        calls.push_back(call + ")");
        for (const auto& f : failing)
            if (f == method) {
                error = "raised";
                return E_Exception;
            }
        // A method that does not fail returns 0 unless its branch sets another result; unknown
        // methods leave their arguments as passed.
        result = std::int32_t{0};
        const auto out = [&](std::size_t i, Variant v) {
            // Writes only into slots the caller passed, so a short argument list is left as it is
            // instead of being overrun.
            if (i < args.size()) args[i] = v;
        };
        if (method == "GetField")
            out(0, field), out(1, fieldStatus);
        else if (method == "GetTemperature")
            out(0, temperature), out(1, tempStatus);
        else if (method == "GetChamber")
            out(0, chamberStatus);
        else if (method == "GetPressure")
            out(0, pressure), out(1, 0), result = pressureResult;
        else if (method == "GetMacroState")
            result = macroState;
        else if (method == "GetMagnetLimits")
            for (std::size_t i = 0; i < 3; ++i) out(i, magnetLimits[i]);
        else if (method == "GetTempLimits")
            for (std::size_t i = 0; i < 4; ++i) out(i, tempLimits[i]);
        return S_Ok;
    }

    std::vector<std::string> TakeCalls() {
        std::lock_guard g(mutex);
        return std::exchange(calls, {});
    }
};

}  // namespace vsm::test
