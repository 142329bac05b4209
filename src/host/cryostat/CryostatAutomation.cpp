/*
 * Maps automation method names onto the cryostat model and moves values through the by-reference
 * argument array. Readings go back into the caller's slots as a value and a status. Set-points are
 * checked for count and type before the model sees them. The model's own refusal is passed on as
 * result 1 with S_Ok, so only malformed calls become E_InvalidArg, and names this platform does
 * not offer return nullopt so the caller can try other handlers.
 */
#include "host/cryostat/CryostatAutomation.h"

namespace vsm {

namespace {

// Numbers arrive as R8 or I4.
bool Number(std::span<Variant> args, std::size_t i, double& out) {
    // Out-of-range indexes fail here, so callers may probe any slot without checking the size
    // first.
    if (i >= args.size()) return false;
    if (auto* d = std::get_if<double>(&args[i])) {
        out = *d;
        return true;
    }
    if (auto* n = std::get_if<std::int32_t>(&args[i])) {
        out = *n;
        return true;
    }
    return false;
}

bool Integer(std::span<Variant> args, std::size_t i, std::int32_t& out) {
    double v = 0;
    // Whole-valued doubles count as integers: 2.0 gives 2, while 2.5 is refused as a bad argument.
    if (!Number(args, i, v) || v != static_cast<double>(static_cast<std::int32_t>(v))) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

std::optional<HResult> InvokeCryostatMethod(Cryostat& cryostat, Platform platformKind,
                                            std::string_view method, std::span<Variant> args,
                                            Variant& result, std::string& error) {
    const auto bad = [&] {
        error = "bad arguments to " + std::string(method);
        return E_InvalidArg;
    };
    // Reading methods need exactly two slots, value then status; the slots are overwritten in
    // place, and result 0 marks success.
    const auto valueStatus = [&](const Cryostat::Reading& r) -> HResult {
        if (args.size() != 2) return bad();
        args[0] = r.value;
        args[1] = r.status;
        result = std::int32_t{0};
        return S_Ok;
    };

    if (method == "GetField") return valueStatus(cryostat.Field());
    if (method == "GetTemperature") return valueStatus(cryostat.Temperature());
    // Platform-gated names fall through to nullopt on other platforms, so GetChamberTemp on
    // Glacient is reported as unknown, not as a bad call.
    if (method == "GetChamberTemp" && platformKind == Platform::Benchex)
        return valueStatus(cryostat.Temperature());
    if (method == "BaseSys_GetTemperature" && platformKind == Platform::Glacient)
        return valueStatus(cryostat.Temperature());
    // Pressure has no status in the model, so 0 fills the second slot.
    if (method == "GetPressure") return valueStatus({cryostat.Pressure(), 0});
    if (method == "GetChamber") {
        if (args.size() != 1) return bad();
        args[0] = cryostat.ChamberStatus();
        result = std::int32_t{0};
        return S_Ok;
    }
    if (method == "SetField") {
        double field = 0, rate = 0;
        std::int32_t approach = 0, mode = 0;
        if (args.size() != 4 || !Number(args, 0, field) || !Number(args, 1, rate) ||
            !Integer(args, 2, approach) || !Integer(args, 3, mode))
            return bad();
        // A refused set-point still returns S_Ok; the cryostat's 1 is the result, so callers must
        // check the result, not the HResult.
        result = std::int32_t{cryostat.SetField(field, rate, approach, mode)};
        return S_Ok;
    }
    if (method == "SetTemperature") {
        double t = 0, rate = 0;
        std::int32_t approach = 0;
        if (args.size() != 3 || !Number(args, 0, t) || !Number(args, 1, rate) ||
            !Integer(args, 2, approach))
            return bad();
        result = std::int32_t{cryostat.SetTemperature(t, rate, approach)};
        return S_Ok;
    }
    if (method == "SetChamber") {
        std::int32_t code = 0;
        if (args.size() != 1 || !Integer(args, 0, code)) return bad();
        result = std::int32_t{cryostat.SetChamber(code)};
        return S_Ok;
    }
    // The limits are reported as the model holds them now, so a temperature range changed through
    // the controller shows here too.
    if (method == "GetMagnetLimits") {
        if (args.size() != 3) return bad();
        const auto l = cryostat.GetLimits();
        args[0] = l.maxField;
        args[1] = l.minFieldRate;
        args[2] = l.maxFieldRate;
        result = std::int32_t{0};
        return S_Ok;
    }
    if (method == "GetTempLimits") {
        if (args.size() != 4) return bad();
        const auto l = cryostat.GetLimits();
        args[0] = l.minTemperature;
        args[1] = l.maxTemperature;
        args[2] = l.minTemperatureRate;
        args[3] = l.maxTemperatureRate;
        result = std::int32_t{0};
        return S_Ok;
    }
    return std::nullopt;
}

}  // namespace vsm
