/*
 * Brings the option up end to end on an emulated instrument and checks the status lines, ready
 * state, simulation flags and caption it ends with. SetUp lays out an example root in a fresh
 * directory, and a test may rewrite settings keys in it. Start then builds the host runtime on a
 * virtual clock, a cryostat rig connected to a host automation object, a sample environment and an
 * emulated CAN bus, and makes the option last, on those services. InstallAndBringUp installs the
 * option and pumps the runtime loop until the control center reports that the bring-up ended.
 * TearDown uninstalls and destroys the parts in reverse order of creation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "can/CanModules.h"
#include "canlib/CanSelection.h"
#include "config/SettingsFile.h"
#include "core/SimBit.h"
#include "host/HostRuntime.h"
#include "host/automation/HostAutomationObject.h"
#include "host/can/DefaultCanBus.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cryostat/CryostatSampleEnvironment.h"
#include "option/OptionHardware.h"
#include "option/TOption.h"
#include "platform/NumberFormat.h"
#include "tests/support/ExampleRoot.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

using namespace std::chrono_literals;

// The option on the emulated instrument as the host runs it, on the virtual
// clock: the example root, the host's cryostat and its virtual CAN bus.
class BringUp : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = FreshTestDir("bringup");
        LayOutExampleRoot(root_);
    }
    void TearDown() override {
        // Only an option that was made is uninstalled; the value it writes back is ignored.
        if (option_) {
            std::int32_t value = 0;
            option_->Uninstall(value);
        }
        // What subscribes to or points into the runtime goes before it.
        option_.reset();
        bus_.reset();
        environment_.reset();
        cryostat_.reset();
        host_.reset();
        recorder_.reset();
        runtime_.reset();
        // The directory is removed only after every object that may hold files in it is gone.
        std::filesystem::remove_all(root_);
    }

    // Sets a key of the settings file, in place when it is there (before the
    // option starts).
    void SetSetting(const std::string& key, const std::string& value) {
        // Works on the raw text: getline strips only the \n, so each kept line still ends in its
        // \r and gets \n back, which keeps CRLF endings.
        const auto file = root_ / "VSM/System/Vsm.ini";
        std::istringstream in(ReadFileText(file));
        std::string text, line;
        bool replaced = false;
        while (std::getline(in, line)) {
            // A line matches when it begins with the key, ignoring case. Only the first match is
            // replaced, and a line whose key merely starts with the same text also matches.
            if (!replaced && ToLower(line).rfind(ToLower(key), 0) == 0) {
                line = key + " = " + value + "\r";
                replaced = true;
            }
            text += line + "\n";
        }
        // With no line for the key, a new CRLF-terminated line is appended at the end.
        if (!replaced) text += key + " = " + value + "\r\n";
        WriteFileText(file, text);
    }

    // Order matters here: the status recorder subscribes before anything reports, the cryostat
    // runs on the runtime's clock, and the bus is built from the environment, so everything exists
    // before the option that reaches it through services_.
    void Start(const std::string& platform = "glacient") {
        HostOptions o;
        o.platform = platform;
        o.root = root_.string();
        o.clock = "virtual";
        o.simulate = 0;
        runtime_ = std::make_unique<HostRuntime>(o);
        recorder_ = std::make_unique<StatusRecorder>(runtime_->Status());
        host_ = std::make_shared<HostAutomationObject>();
        cryostat_ = std::make_unique<CryostatRig>(runtime_->GetClock(), PlatformKindOf(platform));
        services_ = runtime_->Services(root_.string());
        // Every object the option asks the host for, whatever its name, is the same shared host
        // automation object the cryostat connects to.
        services_.createObject = [host = host_](const std::string&) {
            return std::shared_ptr<IAutomation>(host);
        };
        cryostat_->Connect(*host_, services_);
        environment_ = std::make_unique<CryostatSampleEnvironment>(cryostat_->Model());
        bus_ = host::MakeEmulatedBus(*runtime_, environment_.get(), detectionCrossover_);
        // The lambda reads canInterface_ when it is called, not when it is set up; returning null
        // is what the no-interface test relies on.
        services_.openCanTransport = [this]() -> std::unique_ptr<can::ICanTransport> {
            if (!canInterface_) return nullptr;
            return can::MakeCanTransport(can::CanSelection{}, &bus_->Bus(), runtime_->GetClock());
        };
        option_ = std::make_unique<TOption>(services_);
    }

    // Installs and runs the host loop until the bring-up has ended.
    void InstallAndBringUp(std::int32_t simulate = 0) {
        std::int32_t value = 1;
        // Install gets 1 and 0 as its first arguments and the test's simulate bits; a written-back
        // value of 0 is taken as a successful install.
        ASSERT_TRUE(option_->Install(1, 0, simulate, value).Succeeded())
            << option_->LastErrorText();
        ASSERT_EQ(value, 0);
        Clock& clock = runtime_->GetClock();
        // Up to 600 s of virtual time are allowed. Each WaitAndProcess runs due work up to the
        // deadline, and the loop ends as soon as the center reports the bring-up ended.
        const Duration deadline = clock.DeadlineIn(600s);
        while (!Center().BroughtUp() && clock.Now() < deadline)
            runtime_->Loop().WaitAndProcess(deadline);
        ASSERT_TRUE(Center().BroughtUp()) << "the bring-up did not end";
    }

    // The hardware must be an OptionHardware; the reference dynamic_cast throws std::bad_cast
    // otherwise.
    ControlCenter& Center() { return dynamic_cast<OptionHardware&>(option_->Hardware()).Center(); }
    std::vector<std::string> Lines() const { return StatusTexts(*recorder_); }
    bool Shown(const std::string& text) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // `expected` appear in this order among the status lines.
    void ExpectInOrder(const std::vector<std::string>& expected) const {
        const auto lines = Lines();
        // The search resumes at the last match, not past it, so each expected line must come at or
        // after the previous one. Two equal consecutive entries can match the same line.
        auto at = lines.begin();
        for (const std::string& e : expected) {
            at = std::find(at, lines.end(), e);
            ASSERT_NE(at, lines.end()) << "missing or out of order: " << e;
        }
    }
    int SimulationFlags() { return option_->Context().SimulationFlags; }

    std::filesystem::path root_;
    // Read by the transport lambda; false makes opening the CAN transport return null.
    bool canInterface_ = true;
    // Empty unless a test sets it; handed to MakeEmulatedBus when the bus is built.
    std::optional<bool> detectionCrossover_;
    std::unique_ptr<HostRuntime> runtime_;
    std::unique_ptr<StatusRecorder> recorder_;
    std::shared_ptr<HostAutomationObject> host_;
    std::unique_ptr<CryostatRig> cryostat_;
    HostServices services_;
    std::unique_ptr<CryostatSampleEnvironment> environment_;
    std::unique_ptr<host::DefaultCanBus> bus_;
    std::unique_ptr<TOption> option_;
};

TEST_F(BringUp, TheEmulatedInstrumentComesUpReady) {
    Start();
    InstallAndBringUp();
    // The full run of a healthy bring-up: CAN reset, the motor module with its reported name and
    // firmware, the detection module, homing, the coil thermometer, ready.
    ExpectInOrder({"Resetting CAN controller board", "Initializing Motor module",
                   "  Module name : Veltrix Motor Module", "  SW Version  : Motor V02.03.04",
                   "Initializing VSM module", "Checking motor limits and homing motor",
                   "Initializing coil thermometer", "VSM Ready"});
    EXPECT_FALSE(Shown("VSM Not Ready"));
    EXPECT_EQ(option_->Context().SystemReadyState, 0);
    EXPECT_EQ(SimulationFlags(), 0);
    EXPECT_EQ(Center().Caption(), "VSM [No Datafile]");
    ASSERT_NE(Center().Modules(), nullptr);
}

TEST_F(BringUp, WithoutACanInterfaceItFallsBackToSimulation) {
    canInterface_ = false;
    Start();
    InstallAndBringUp();
    ExpectInOrder({"Resetting CAN controller board", "Unable to initialize CAN controller board",
                   "VSM Running in Simulation mode", "VSM Not Ready"});
    EXPECT_FALSE(Shown("Initializing Motor module"));
    // Without a transport, the CAN bus and every module behind it are flagged as simulated. Other
    // bits may be set as well, so only these are masked in.
    const int hardware =
        SimBit::CanBus | SimBit::VsmModule | SimBit::MotorModule | SimBit::OvenModule;
    EXPECT_EQ(SimulationFlags() & hardware, hardware);
    EXPECT_EQ(option_->Context().SystemReadyState, 2);
    EXPECT_EQ(Center().Caption(), "VSM SIM[No Datafile]");
    ASSERT_NE(Center().Modules(), nullptr);
    // A board handle of 0: no CAN board was opened.
    EXPECT_EQ(Center().Modules()->can->BoardHandle(), 0);
}

TEST_F(BringUp, AModuleThatDoesNotAnswerLeavesItNotReady) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        const char* failure;
    };
    // Each case rewrites one CAN key so that, as its expected failure line shows, the named module
    // does not initialize.
    for (const Case& c : {Case{"motor", "MOTOR CAN", "11", "Unable to initialize Motor module"},
                          Case{"detection", "VSM CAN", "9", "Unable to initialize VSM module"}}) {
        SCOPED_TRACE(c.name);
        // TearDown and SetUp are called by hand to give each case a fresh root, runtime and
        // option; the framework still runs TearDown once at the end.
        TearDown();
        SetUp();
        SetSetting(c.key, c.value);
        Start();
        InstallAndBringUp();
        ExpectInOrder({c.failure, "VSM Not Ready"});
        EXPECT_EQ(option_->Context().SystemReadyState, 2);
        // The CAN bus itself stays flagged as simulated after a module fails.
        EXPECT_NE(SimulationFlags() & SimBit::CanBus, 0);
    }
}

TEST_F(BringUp, FirmwareThatDisagreesOnTheCrossoverIsNotReady) {
    // The emulated detection module is built without the crossover, so it and the motor disagree,
    // and bring-up reports incompatible firmware.
    detectionCrossover_ = false;  // the motor has it
    Start();
    InstallAndBringUp();
    ExpectInOrder({"Initializing VSM module",
                   "VSM unable to measure. VSM and Motor firware versions incompatible.",
                   "VSM Not Ready"});
    EXPECT_EQ(option_->Context().SystemReadyState, 2);
}

TEST_F(BringUp, AMotorThatFailsWithAHealthyDetectionModuleIsNotReady) {
    Start();
    // The fault is raised after the bus exists but before install. The motor fails while the
    // detection module still initializes and reports its preamp.
    bus_->Motor().RaiseMotorFault();
    InstallAndBringUp();
    ExpectInOrder({"Unable to initialize Motor module", "Initializing VSM module",
                   "  VSM Preamp  : 2210", "VSM Not Ready"});
    EXPECT_FALSE(Shown("Unable to initialize VSM module"));
    // Homing is skipped when the motor did not initialize.
    EXPECT_FALSE(Shown("Checking motor limits and homing motor"));
    EXPECT_EQ(option_->Context().SystemReadyState, 2);
}

TEST_F(BringUp, ReleasedAndConnectedAgainItComesBackWithTheOvenSearchedAgain) {
    SetSetting("OVEN TYPE", "1");  // no oven answers: searched, not found
    Start();
    InstallAndBringUp();
    // Counts how often the oven search line has been shown so far in the whole run.
    auto searches = [this] {
        const auto lines = Lines();
        return std::count(lines.begin(), lines.end(), "Searching for Oven module...");
    };
    EXPECT_EQ(searches(), 1);
    // Disconnecting drops the modules and clears ModulesConnected. Connecting again returns 0 and
    // repeats the oven search.
    Center().DisconnectVsm(true);
    EXPECT_EQ(Center().Modules(), nullptr);
    EXPECT_FALSE(option_->Context().ModulesConnected);
    EXPECT_EQ(Center().ConnectVsm(), 0);
    EXPECT_EQ(searches(), 2);
    EXPECT_TRUE(option_->Context().ModulesConnected);
    ASSERT_NE(Center().Modules(), nullptr);
}

// The option's own simulation stands in for the whole instrument: a sequence's
// single measurement still runs through the thread into the data file.
TEST_F(BringUp, TheOptionsOwnSimulationMeasuresIntoTheDataFile) {
    // The cryx platform with simulate bits 31 sets every SimBit, so the option's own simulation
    // answers in place of the emulated hardware.
    Start("cryx");
    InstallAndBringUp(31);
    EXPECT_EQ(SimulationFlags() & SimBit::All, SimBit::All);
    option_->Context().SampleLocation = 30;  // centred by the operator
    std::int32_t value = 1;
    // An empty name with action 0 takes the default data file, VsmDefault.dat under Data.
    ASSERT_TRUE(option_->SubmitDatafile("", 0, value).Succeeded());
    ASSERT_EQ(value, 0) << "the default data file is taken";
    // The handle in slot 1 is the one the measurement line is run under.
    const std::int32_t measure = option_->Context().MeasurementHandles[1];
    ASSERT_TRUE(option_
                    ->RunSequenceMeasurement(
                        measure, R"(1 2129927 0 1 0 2 40 1 0 2 0 "A/C,0,10,10,0" "V/M,0," )", value)
                    .Succeeded());
    Clock& clock = runtime_->GetClock();
    const Duration deadline = clock.DeadlineIn(120s);
    // Two waits in 100 ms slices share the 120 s deadline. The first waits until the measurement
    // has started, because MeasuringState can still be 0 before it does; the second waits until it
    // is back at 0.
    while (!Shown("Single Measure") && clock.Now() < deadline)
        runtime_->Loop().WaitAndProcess(clock.DeadlineIn(100ms));
    while (option_->Context().MeasuringState != 0 && clock.Now() < deadline)
        runtime_->Loop().WaitAndProcess(clock.DeadlineIn(100ms));
    std::optional<std::vector<std::string>> record;
    // GetResults hands out the written record once. Field 6 is the transport action, and field 1
    // is the time stamp that is searched for in the file.
    ASSERT_TRUE(option_->GetResults(measure, record).Succeeded());
    ASSERT_TRUE(record.has_value()) << "no line was written";
    EXPECT_EQ(record->at(6), "1") << "a moment measurement's transport action";
    const std::string file = ReadFileText(root_ / "Data" / "VsmDefault.dat");
    EXPECT_NE(file.find(record->at(1)), std::string::npos)
        << "the record's time stamp is in the file";
    ASSERT_TRUE(option_->GetResults(measure, record).Succeeded());
    EXPECT_FALSE(record.has_value()) << "a record is returned once";
}

}  // namespace
}  // namespace vsm::test
