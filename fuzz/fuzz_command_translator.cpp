// The translator's controller commands on the automation platforms, each
// input line one command (a data request when it starts with "?"), against a
// host whose answers come from the input too (any double, NaN included).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "controller/CommandTranslator.h"
#include "core/RunState.h"
#include "hostlink/HostObject.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace {

using namespace vsm;

// The raw 64 bits become the double, so NaN, infinities and denormals are all reachable; memcpy
// copies the bits without breaking aliasing rules.
double AnyDouble(FuzzedDataProvider& in) {
    const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A host that answers every query with the values it was given; a method
// listed in `failing` raises.
struct ScriptedHost final : IAutomation {
    double values[4] = {};
    std::int32_t result = 0;
    std::string failing;

    // Each integer argument gets `result` plus its position, wrapping through uint32; any other
    // argument gets values[i % 4]. E.g. with result 7 and arguments int, double, int it writes 7,
    // values[1] and 9.
    HResult Invoke(std::string_view method, std::span<Variant> args, Variant& out,
                   std::string& error) override {
        if (method == failing) {
            error = "raised";
            return E_Exception;
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (std::holds_alternative<std::int32_t>(args[i]))
                args[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(result) + i);
            else
                args[i] = values[i % 4];
        }
        out = result;
        return S_Ok;
    }
};

struct FixedTime final : IControllerTimeStamp {
    double VX_TimeStamp() override { return 12345.678; }
};

// Every object reads as `value` and every write is accepted.
struct BaseModule final : IBaseModuleObjects {
    double value = 0;
    int ReadObject(int, double& v) override {
        v = value;
        return 0;
    }
    int WriteObject(int, double) override { return 0; }
    int LoadTemperatureControlSets() override { return 0; }
};

struct CoilItem final : ICoilThermometerItem {
    // An item from -1 to 40, so the coil thermometer can also point at no item.
    int item = -1;
    int DataItem() const override { return item; }
    double LatestTemperature() const override { return 77; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    RunState run;
    run.platformKind = in.ConsumeBool() ? Platform::Benchex : Platform::Glacient;
    HeadlessMessageBoxes boxes;
    StatusSink status;
    auto host = std::make_shared<ScriptedHost>();
    for (double& v : host->values) v = AnyDouble(in);
    host->result = in.ConsumeIntegral<std::int32_t>();
    static const char* const methods[] = {"",         "GetField",       "GetTemperature",
                                          "SetField", "SetTemperature", "GetMacroState"};
    // The input picks which host method, if any, raises.
    host->failing = methods[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
    HostObject hostObject(run, boxes);
    hostObject.Attach(host);
    FixedTime time;
    BaseModule base;
    base.value = AnyDouble(in);
    CoilItem coil;
    coil.item = in.ConsumeIntegralInRange(-1, 40);
    const bool withBase = in.ConsumeBool();
    // Half the runs have no base module, so commands needing one see a null pointer.
    TCommandTranslator translator(run, hostObject, status, time, withBase ? &base : nullptr, &coil);

    // The rest of the input is split at '\n'. A last line without a newline is still translated,
    // and an empty line goes to TranslateCommand.
    const std::string text = in.ConsumeRemainingBytesAsString();
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Each reply starts as "unchanged", so a translation that writes nothing leaves that text.
        std::string reply = "unchanged";
        try {
            // The leading '?' is stripped before the data request is translated.
            if (!line.empty() && line[0] == '?')
                translator.TranslateDataRequest(line.substr(1), reply);
            else
                translator.TranslateCommand(line, reply);
        } catch (const ControllerCommandError&) {
            // Too few values for a set command: raised to the sender.
        }
    }
    return 0;
}
