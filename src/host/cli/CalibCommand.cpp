#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/TCAN.h"
#include "canlib/CanOpenLibrary.h"
#include "canlib/CanSelection.h"
#include "config/SystemSettings.h"
#include "config/calibration/Calibration.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "host/ReportLog.h"
#include "host/can/DefaultCanBus.h"
#include "host/can/EmulatorFolder.h"
#include "host/cli/CommandRegistry.h"
#include "host/cli/StartupSettings.h"
#include "host/cryostat/CryostatRig.h"
#include "platform/NumberFormat.h"

namespace vsm::cli {
namespace {

// The bus manager on the chosen bus, with the emulated modules' SROM tables
// when the bus is virtual: the SROM source of a start-up with a live bus.
class BusSromSource {
  public:
    BusSromSource(HostRuntime& runtime, SystemSettings& settings) {
        const can::CanSelection selection = can::ResolveCanSelection(runtime.Options().can);
        if (selection.kind == can::CanSelection::Kind::Virtual)
            bus_ = host::MakeEmulatedBus(runtime, nullptr);
        library_ = std::make_unique<can::CanOpenLibrary>(
            runtime.GetClock(), runtime.Status(),
            can::MakeCanTransport(selection, bus_ ? &bus_->Bus() : nullptr, runtime.GetClock()));
        run_.SystemReadyState = 1;  // SDOs go out while the modules come up
        run_.SimulationFlags = settings.SimulationFlags;
        tcan_ = std::make_unique<TCAN>(TCanInputs{
            .library = *library_,
            .clock = runtime.GetClock(),
            .status = runtime.Status(),
            .systemData = settings.SystemData,
            .systemReadyState = run_.SystemReadyState,
            .simulationFlags = run_.SimulationFlags,
            .optionState = run_.OptionState,
            .motorFault = {run_.MeasuringState, run_.SystemReadyState, run_.SampleLocation}});
        tcan_->UpdateSettings();
        open_ = tcan_->InitComm() == 0 && tcan_->SetOperational() == 0;
    }
    ~BusSromSource() {
        if (tcan_) tcan_->Free();
    }
    BusSromSource(const BusSromSource&) = delete;
    BusSromSource& operator=(const BusSromSource&) = delete;

    // nullptr when the bus could not be opened (already reported).
    ISromSource* Source() { return open_ ? &tcan_->Srom() : nullptr; }

  private:
    std::unique_ptr<host::DefaultCanBus> bus_;
    std::unique_ptr<can::CanOpenLibrary> library_;
    RunState run_;
    std::unique_ptr<TCAN> tcan_;
    bool open_ = false;
};

int RunCalib(HostOptions& options) {
    HostRuntime runtime(options);
    ReportLog log(runtime.Status(), runtime.Boxes());
    SystemSettings settings;
    if (!ReadStartupSettings(runtime, log, settings)) {
        // The start-up's reports as on success; the reason on stderr.
        for (const std::string& line : log.Lines()) std::cout << line << "\n";
        std::cerr << "tessaly: " << runtime.RootProblem().value_or("the settings could not be read")
                  << "\n";
        return 1;
    }

    // The calibration loads of the module bring-up.
    const Platform kind = PlatformKindOf(options.platform);
    const CalibrationEnvironment env{kind, settings.SimulationFlags, runtime.Status(), log};
    std::unique_ptr<BusSromSource> bus;
    if (!(settings.SimulationFlags & SimBit::CanBus))
        bus = std::make_unique<BusSromSource>(runtime, settings);
    TCalibrationRecords cal;
    LoadStartupCalibration(env, bus ? bus->Source() : nullptr, settings, cal);
    bus.reset();

    for (const std::string& line : ListCalibration(cal)) std::cout << line << "\n";
    // What the loads set outside the records.
    const TSystemData& d = settings.SystemData;
    std::cout << "SystemData.InUseVSM = " << d.InUseVSM << "\n"
              << "SystemData.InUsePreamp = " << d.InUsePreamp << "\n"
              << "SystemData.InUseMOTOR = " << d.InUseMOTOR << "\n"
              << "SystemData.InUseMOTORHEAD = " << d.InUseMOTORHEAD << "\n"
              << "SystemData.InUseOVEN = " << d.InUseOVEN << "\n"
              << "SystemData.TwoAxis = " << FormatGeneral(d.TwoAxis) << "\n"
              << "Settings.LockCryxPosition = " << (settings.LockCryxPosition ? 1 : 0) << "\n";
    for (const std::string& line : log.Lines()) std::cout << line << "\n";
    return 0;
}

void AddCalibCommand(CLI::App& app, HostOptions& options, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "calib", "Load the calibration as the option's start-up does and print the records");
    cmd->callback([&options, &exitCode] {
        // A fault of the host's own set-up (an emulator file that does not
        // read) ends the command with its reason, never with an abort.
        try {
            exitCode = RunCalib(options);
        } catch (const std::exception& e) {
            std::cerr << "tessaly: calib: " << e.what() << "\n";
            exitCode = 1;
        }
    });
}

const RegisterCommand registered(AddCalibCommand);

}  // namespace
}  // namespace vsm::cli
