// The motor module against the emulated motor: start-up, firmware versions,
// amplitude changes, the oven cap and the motor-fault reaction.

#include <gtest/gtest.h>

#include "can/TMotor.h"
#include "canlib/VxResult.h"
#include "core/SimBit.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "tests/can/MotorOnVirtualBus.h"

namespace vsm::test {
namespace {

using namespace std::chrono_literals;

// Reduces the transfers to their trace text, dropping the timestamps, so a whole sequence can be
// compared with one vector equality.
std::vector<std::string> Lines(const std::vector<Transfer>& transfers) {
    std::vector<std::string> lines;
    for (const auto& t : transfers) lines.push_back(t.line);
    return lines;
}

// Matches by substring, so a case can name just part of a status line, such as a prefix ending in
// "(NotInitialized".
bool Reported(const StatusRecorder& recorder, const std::string& part) {
    for (const auto& l : recorder.Lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

// Each test calls Start itself, so a case can change the run flags or the emulated motor's
// configuration first.
class TMotorTest : public MotorOnVirtualBus {};

TEST_F(TMotorTest, Initialize_FromOff_WritesTheMotorInOrderAndWaitsOnTheClock) {
    Start();
    const Duration start = clock.Now();
    ASSERT_EQ(module->Initialize(10), 0);
    const Duration elapsed = clock.Now() - start;

    // The offsets in the gaps table below are indices into this vector.
    const std::vector<Transfer> writes = MotorWrites();
    const std::vector<std::string> expected = {
        "SdoWr:  10 6001 6 1 U8: 1",   // newer firmware
        "SdoWr:  10 6005 0 2 U16: 0",  // the controller settings, in one stored write
        "SdoWr:  10 6007 1 4 S32: 5.2",    "SdoWr:  10 6007 2 4 S32: 0.1",
        "SdoWr:  10 6007 3 4 S32: 0.1655", "SdoWr:  10 6007 4 4 S32: 0.03",
        "SdoWr:  10 6007 5 4 S32: 0.5",    "SdoWr:  10 6005 0 2 U16: 24583",
        "SdoWr:  10 6012 1 1 U8: 1",       "SdoWr:  10 6012 4 1 U8: 5",
        "SdoWr:  10 600B 1 4 S32: 30",      // follow-error limit
        "SdoWr:  10 6001 1 4 S32: 0.095",   // acceleration, m/s^2
        "SdoWr:  10 6001 2 4 S32: 0.0075",  // touchdown velocity, m/s
        "SdoWr:  10 600B 2 4 S32: 0.5",
        "SdoWr:  10 600B 2 4 S32: 0",  // no current: the rod stays down
        "SdoWr:  10 6000 1 1 U8: 1",
        "SdoWr:  10 6001 3 4 S32: 0.008",  // hold where it rests
        "SdoWr:  10 6000 2 4 S32: 0",      // the origin
        "SdoWr:  10 600B 2 4 S32: 0.5",    "SdoWr:  10 6001 2 4 S32: 0.1",
        "SdoWr:  10 600B 1 4 S32: 30",  // oscillation set-up at the measure frequency
        "SdoWr:  10 6000 1 1 U8: 1",       "SdoWr:  10 6000 1 1 U8: 255",
        "SdoWr:  10 6002 1 4 S32: 40",     "SdoWr:  10 6000 1 1 U8: 1",
        "SdoWr:  10 600B 2 4 S32: 0.5",    "SdoWr:  10 6001 3 4 S32: 0.005",
        "SdoWr:  10 6000 1 1 U8: 2",       "SdoWr:  10 600B 1 4 S32: 30",
        "SdoWr:  10 6001 3 4 S32: 0",
    };
    // ASSERT rather than EXPECT: the gaps loop reads up to index 29, the last of the 30 expected
    // writes, so a shorter vector must stop the test here.
    ASSERT_EQ(Lines(writes), expected);

    // The waits between writes, taken on the clock.
    const std::pair<std::size_t, double> gaps[] = {
        {15, 100}, {17, 1000}, {21, 1000}, {22, 400}, {23, 100}, {27, 500}, {28, 100}, {29, 2000},
    };
    // Each listed write must follow the one before it by at least ms and by less than ms + 50. For
    // example, {29, 2000} puts the last write, "6001 3 0", 2000 to 2050 ms after the "600B 1 30"
    // write before it.
    for (auto [at, ms] : gaps) {
        const Duration gap = writes[at].at - writes[at - 1].at;
        EXPECT_GE(gap, Milliseconds(ms)) << writes[at].line;
        EXPECT_LT(gap, Milliseconds(ms + 50)) << writes[at].line;
    }
    // The listed gaps add up to 5200 ms, so this 5700 ms floor also needs time spent outside them.
    EXPECT_GE(elapsed, 5700ms);

    // What the module took from its start-up.
    EXPECT_EQ(module->DeviceName, "Veltrix Motor Module");
    // The emulated motor's default version text, so the crossover flag below is set.
    EXPECT_EQ(module->SoftwareVersion, sim::kMotorVersionCrossover);
    EXPECT_EQ(module->CounterResolution, 10000);
    EXPECT_TRUE(sd.MotorCrossover);
    EXPECT_TRUE(module->NewerFirmware());
    // Emergency codes 1 to 4 are the ones this module treats as motor faults.
    EXPECT_EQ(module->MotorFaultEmergencies(), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(module->EmergencyTexts(), sim::EmulatedMotorTexts());
    EXPECT_EQ(module->SromDataModule, sromSeen);
    EXPECT_NE(std::find(sromSeen.begin(), sromSeen.end(), "HEADER:SERIAL_NUMBER=3305"),
              sromSeen.end());
    EXPECT_EQ(cal.MaxTravel, 65);
    EXPECT_EQ(motor->ControllerSettings(),
              (std::array<float, 5>{5.2f, 0.1f, 0.1655f, 0.03f, 0.5f}));

    // Back where it lay, now the origin, once the last move has ended; the
    // drive vibrating at 0 mm.
    Wait(1000);
    // The hold position written during start-up became the origin, so the motor reports 0 mm once
    // it has settled there.
    EXPECT_NEAR(motor->MotorPositionMm(), 0, 1e-3);
    EXPECT_EQ(motor->MotorState(), 2);
    EXPECT_EQ(motor->FrequencyHz(), 40);
}

TEST_F(TMotorTest, Initialize_FromOn_DrivesTheRodDownAndMakesItsLowestPointTheOrigin) {
    Start();
    // Left running high up by an earlier session.
    motor->WithDictionary([](sim::ObjectDictionary& od) {
        // The dictionary is written directly, with no transfer by the module: current, velocity,
        // state on and a target, so that the rod is already moving up before Initialize runs.
        od.Write(0x600B, 2, sim::ObjectDictionary::Encode(sim::DataType::F32, 0.5));
        od.Write(0x6001, 2, sim::ObjectDictionary::Encode(sim::DataType::F32, 0.05));
        od.Write(0x6000, 1, sim::Bytes{1});
        od.Write(0x6001, 3, sim::ObjectDictionary::Encode(sim::DataType::F32, 0.045));
    });
    Wait(2000);
    // The precondition for the test: the rod is well above the bottom when Initialize starts.
    ASSERT_GT(motor->ArmatureMm(), 40);

    ASSERT_EQ(module->Initialize(10), 0);
    Wait(1000);
    // The bottom of travel, reached by driving down, is where the rod ends up.
    EXPECT_DOUBLE_EQ(motor->ArmatureMm(), motor->Geometry().LowestArmatureMm());
    EXPECT_NEAR(motor->MotorPositionMm(), 0, 1e-3);
    // The motor was found running, so the stored controller-settings write that the from-off
    // start-up makes is skipped.
    EXPECT_EQ(motor->SettingsStores(), 0) << "settings are written only from off";
    EXPECT_FALSE(Reported(recorder, "Cannot redefine motor origin"));
}

TEST_F(TMotorTest, Initialize_ReportsTheStepThatFailed) {
    struct Case {
        const char* what;
        std::function<void(sim::EmulatedMotor&, RunState&)> arrange;
        const char* line;
        int result;
    };
    // A result of -1 means any non-zero result is accepted, because the value is not checked.
    const Case cases[] = {
        {"node lost", [](sim::EmulatedMotor& m, RunState&) { m.LoseNode(); },
         "CAN I/O Error, Unable to initialize Motor module (SearchNode)", -1},
        {"no card", [](sim::EmulatedMotor&, RunState& r) { r.SimulationFlags = SimBit::CanBus; },
         "CAN I/O Error, Unable to initialize Motor module (NotInitialized", TMotor::kNoCard},
        {"device name refused",
         [](sim::EmulatedMotor& m, RunState&) {
             // Aborts the read of object 0x1008 sub-index 0; the status line names this step
             // DeviceName.
             m.InjectSdoFault({sim::SdoFault::Kind::Abort, 0x06020000, 0x1008, 0, 0, 0, -1});
         },
         "CAN I/O Error, Unable to initialize Motor module (DeviceName)",
         can::VxResult::SdoAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        recorder.Clear();
        c.arrange(*motor, run);
        const int r = module->Initialize(10);
        // -1 is the sentinel for "any failure", so only non-zero is checked for that case.
        if (c.result != -1) {
            EXPECT_EQ(r, c.result);
        }
        EXPECT_NE(r, 0);
        EXPECT_TRUE(Reported(recorder, c.line));
        // The fixture is torn down and rebuilt by hand for each case. SimulationFlags is reset
        // because the "no card" case changed it.
        TearDown();
        run.SimulationFlags = 0;
        module.reset();
        can.reset();
        library.reset();
        motor.reset();
    }
}

// The firmware's version text decides the follow-error supervision, the
// feature switch and the crossover pairing.
TEST_F(TMotorTest, Initialize_FirmwareVersionTable) {
    // The expected effects of one version text: whether the follow-error setting survives, whether
    // the feature-switch write is sent, the crossover flag and the unparsable-version report.
    struct Case {
        const char* version;
        bool followErrorKept;
        bool featureSwitch;
        bool crossover;
        bool unparsable;
    };
    // An unparsable text is read as 00.00.00 and then acts like the old firmware: follow-error
    // supervision is cleared and no feature switch is written.
    const Case cases[] = {
        {"Motor V01.01.10", false, false, true, false},  // old
        {"Motor V01.01.11", true, false, true, false},   // a patch newer
        {"Motor V02.03.04", true, true, true, false},    // newer
        {sim::kMotorVersionNoCrossover, true, true, false, false},
        {"zorn 01.02.00", true, true, false, false},  // the marker in any case
        {"Motor V2.3.4", false, false, true, true},   // non-digits before a "."
        {"Motor 020304", false, false, true, true},   // no "." at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        sim::EmulatedMotorConfig config;
        config.softwareVersion = c.version;
        Start(config);
        recorder.Clear();
        ClearTrace();
        // A non-zero value is set before each Initialize, so that the check below shows whether
        // Initialize cleared it.
        cal.EnableFollowError = 2;
        ASSERT_EQ(module->Initialize(10), 0);
        EXPECT_EQ(cal.EnableFollowError != 0, c.followErrorKept);
        const std::vector<std::string> writes = Lines(MotorWrites());
        // The "6001 6 U8 1" write is the feature switch. It must appear exactly once for newer
        // firmware and never otherwise.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "SdoWr:  10 6001 6 1 U8: 1"),
                  c.featureSwitch ? 1 : 0);
        EXPECT_EQ(module->NewerFirmware(), c.featureSwitch);
        EXPECT_EQ(sd.MotorCrossover, c.crossover);
        EXPECT_EQ(Reported(recorder, "carries no version numbers: read as 00.00.00"), c.unparsable);
        TearDown();
        module.reset();
        can.reset();
        library.reset();
        motor.reset();
    }
}

// Starts each test with the motor initialized, a 4.5 current limit and the rod moved to 30. The
// trace and the recorder are then cleared, so that each test sees only its own transfers and
// reports.
class TMotorStarted : public MotorOnVirtualBus {
  protected:
    void SetUp() override {
        Start();
        ASSERT_EQ(module->Initialize(10), 0);
        ASSERT_EQ(module->SendSDO(MotorParam::CurrentLimit, 4.5), 0);
        ASSERT_EQ(module->SendSDO(MotorParam::TargetPosition, 30.0), 0);
        Wait(1000);
        ClearTrace();
        recorder.Clear();
    }
    // The amplitude writes (mm) since the trace was cleared, with the time
    // since the first.
    std::vector<std::pair<double, double>> AmplitudeWrites() {
        // The value text starts 25 characters in, just after "S32: ". It is multiplied by 1000, so
        // a write of 0.0025 becomes 2.5 mm. The times are taken from the first motor write since
        // the clear, whether or not it was an amplitude write.
        std::vector<std::pair<double, double>> out;
        const std::vector<Transfer> writes = MotorWrites();
        for (const Transfer& t : writes)
            if (t.line.starts_with("SdoWr:  10 6002 2 4 S32: "))
                out.emplace_back(std::stod(t.line.substr(25)) * 1000,
                                 ToMilliseconds(t.at - writes.front().at));
        return out;
    }
};

TEST_F(TMotorStarted, SetAmplitude_RampsInHalfMillimetreStepsAtTheRate) {
    cal.EnableFollowError = 0;
    ASSERT_EQ(module->SendSDO(MotorParam::Amplitude, 3.0), 0);
    ClearTrace();
    struct Case {
        double rate;
        double stepMs;
    };
    // Stepping from 3 to 1 mm in 0.5 mm steps gives 4 writes. A rate of 1 spaces them 500 ms apart
    // and a rate of 0.5 spaces them 1000 ms apart. A rate of 2 still spaces them 500 ms apart, so
    // 500 ms is the shortest step.
    for (const Case c : {Case{1, 500}, Case{0.5, 1000}, Case{2, 500}}) {
        SCOPED_TRACE(c.rate);
        // Puts the amplitude back at 3 mm before each case, so every ramp starts from the same
        // place.
        ASSERT_EQ(module->SendSDO(MotorParam::Amplitude, 3.0), 0);
        ClearTrace();
        const Duration start = clock.Now();
        ASSERT_EQ(module->SetAmplitude(1, c.rate), 0);
        const auto writes = AmplitudeWrites();
        ASSERT_EQ(writes.size(), 4u);
        const double values[] = {2.5, 2.0, 1.5, 1.0};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(writes[k].first, values[k], 1e-4);
            EXPECT_NEAR(writes[k].second, c.stepMs * static_cast<double>(k), 1);
        }
        EXPECT_GE(clock.Now() - start, Milliseconds(4 * c.stepMs)) << "one step more at the end";
    }
    // Rate 0 writes the target at once; the amplitude the module holds (as a
    // single) writes nothing.
    ClearTrace();
    // The second call asks for the same 2.2, so it sends nothing, and only one amplitude write is
    // left.
    ASSERT_EQ(module->SetAmplitude(2.2, 0), 0);
    ASSERT_EQ(module->SetAmplitude(2.2, 1), 0);
    ASSERT_EQ(AmplitudeWrites().size(), 1u);
    EXPECT_NEAR(AmplitudeWrites()[0].first, 2.2, 1e-4);
}

TEST_F(TMotorStarted, SetOscillation_TheRodVibratesAtTheAmplitudeAndReturns) {
    const double before = motor->MotorPositionMm();
    ASSERT_EQ(module->SetOscillation(1.5, 40, false), 0);
    Wait(500);
    EXPECT_NEAR(motor->AmplitudeMm(), 1.5, 1e-3);
    EXPECT_NEAR(motor->MotorPositionMm(), before, 1e-3);
    double measured = 0;
    ASSERT_EQ(module->ReadSDO(MotorParam::MeasuredAmplitude, measured), 0);
    // The emulated motor's reading agrees with the 1.5 mm amplitude that was set.
    EXPECT_NEAR(measured, 1.5, 1e-3) << "the module's peak-to-peak value, halved";
    TMotorResults results;
    ASSERT_EQ(module->ReadSDO(MotorParam::ResultBlock, results), 0);
    EXPECT_NEAR(results.Ampl_i, 1.5, 1e-3);
    // The mean square of a 1.5 mm amplitude: 1.5 squared is 2.25.
    EXPECT_NEAR(results.Ampl_i2, 2.25, 1e-2);
    EXPECT_EQ(results.Cycles, 16);
    EXPECT_NE(results.Signature, 0);
}

TEST_F(TMotorStarted, SetOscillation_FrequencyZeroNeverReachesTheModule) {
    // Setting 20 Hz first makes the later switch to 40 Hz visible on the motor.
    ASSERT_EQ(module->SetOscillation(0, 20, true), 0);
    ASSERT_EQ(motor->FrequencyHz(), 20);
    ClearTrace();
    // A frequency of 0 is replaced by 40 Hz, the measure frequency that start-up also writes, so 0
    // is never sent.
    ASSERT_EQ(module->SetOscillation(0, 0, true), 0);
    const std::vector<std::string> writes = Lines(MotorWrites());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "SdoWr:  10 6002 1 4 S32: 40"), writes.end());
    EXPECT_EQ(motor->FrequencyHz(), 40);
}

TEST_F(TMotorStarted, SetAmplitude_TheOvenCapsItAt2mm) {
    cal.EnableFollowError = 0;
    ovenActive = true;
    ASSERT_EQ(module->SetOscillation(3, 40, false), 0);
    EXPECT_TRUE(Reported(recorder, "Amplitude = 3 exceeds maximum (2mm) for Oven, using 2mm."));
    Wait(500);
    EXPECT_NEAR(motor->AmplitudeMm(), 2, 1e-3);
    ovenActive = false;
    recorder.Clear();
    // With the oven off, 2.5 mm passes without the cap's message.
    ASSERT_EQ(module->SetAmplitude(2.5, 0), 0);
    EXPECT_FALSE(Reported(recorder, "exceeds maximum"));
}

TEST_F(TMotorStarted, SetAmplitude_FollowErrorLimitFollowsTheAmplitudeOnlyWhileMeasuring) {
    struct Case {
        double amplitude;
        bool measuring;
        double limit;
    };
    // While measuring, the limit is the amplitude but never below 2, the MinFollowError these rows
    // show. Stopping at 0, or not measuring, gives 30, the MaxFollowError.
    const Case cases[] = {
        {3, true, 3},    // the amplitude
        {1, true, 2},    // at least MinFollowError
        {0, true, 30},   // stopping: MaxFollowError
        {3, false, 30},  // nothing measuring: MaxFollowError
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        measuring = c.measuring;
        ClearTrace();
        ASSERT_EQ(module->SetAmplitude(c.amplitude, 0), 0);
        const std::vector<Transfer> writes = MotorWrites();
        ASSERT_FALSE(writes.empty());
        // The follow-error limit is the first write of SetAmplitude. FormatGeneral gives it the
        // trace's text form, for example "3".
        EXPECT_EQ(writes.front().line, "SdoWr:  10 600B 1 4 S32: " + FormatGeneral(c.limit, 7));
    }
}

// Records what the other subsystems are asked to do in a motor fault.
class FaultActions : public IMotorFaultActions {
  public:
    // Keeps the last stop mode and whether a positioning stop was raised, for the fault test to
    // check.
    void StopMeasurement(int mode) override { stopped = mode; }
    void RaisePositioningStop() override { positioningStop = true; }
    int stopped = 0;
    bool positioningStop = false;
};

TEST_F(TMotorStarted, MotorFault_TheReactionSwitchesTheMotorOff) {
    FaultActions others;
    module->SetOtherFaultActions(&others);
    // Registers the module with the emergency handler, both as an emergency source and as the
    // motor-fault reaction, before the fault is raised.
    can->Emergencies().SetEmergencyModules({module.get()});
    can->Emergencies().SetMotorFaultActions(module.get());
    ASSERT_EQ(module->SetOscillation(1, 40, false), 0);
    ClearTrace();

    motor->RaiseMotorFault(3);
    // Exactly one emergency is taken from the bus, and its fault code is 3.
    EXPECT_EQ(can->Emergencies().PollEmergencies(0), 1);
    EXPECT_EQ(can->Emergencies().MotorFault(), 3);
    const std::vector<std::string> writes = Lines(MotorWrites());
    // The reaction's off write goes out even though the fault blocks other state changes.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "SdoWr:  10 6000 1 1 U8: 0"), 1)
        << "switched off by the reaction, past the fault's block";
    EXPECT_TRUE(others.positioningStop);
    EXPECT_EQ(run.SystemReadyState, 1);
    EXPECT_TRUE(Reported(recorder, "Emcy 10,1 {8,0} Motor amplifier fault 3"));
    EXPECT_TRUE(Reported(recorder, "Motor fault detected! Option must be restarted."));

    // Any other state is refused without a transfer.
    ClearTrace();
    // Once a fault is recorded, any state other than Off is refused before a transfer is made. Off
    // is still accepted below.
    EXPECT_EQ(module->SendSDO(MotorParam::State, MotorState::On), TMotor::kRefusedByMotorFault);
    EXPECT_TRUE(MotorWrites().empty());
    EXPECT_EQ(module->SendSDO(MotorParam::State, MotorState::Off), 0);
    EXPECT_EQ(motor->MotorState(), 0);
}

TEST_F(TMotorStarted, ResultBlock_AShortAnswerIsAFailureAndLeavesNoStaleBytes) {
    ASSERT_EQ(module->SetOscillation(1, 40, false), 0);
    TMotorResults results;
    ASSERT_EQ(module->ReadSDO(MotorParam::ResultBlock, results), 0);
    ASSERT_NE(results.Ampl_i, 0);
    motor->WithDictionary([](sim::ObjectDictionary& od) {
        od.OnRead(0x6003, 3, [](sim::Bytes& v) {
            // Answers with 12 bytes of 0x11, fewer than the result block holds.
            v.assign(12, 0x11);
            return sim::SdoAbort::None;
        });
    });
    EXPECT_EQ(module->ReadSDO(MotorParam::ResultBlock, results), TMotor::kShortAnswer);
    // The fields read zero after the short answer, so none of the earlier or the partial bytes are
    // left in them.
    EXPECT_EQ(results.Ampl_i, 0);
    EXPECT_EQ(results.Cycles, 0);
    EXPECT_EQ(results.Signature, 0);
    EXPECT_TRUE(Reported(recorder, "Motor result block of 12 bytes ignored"));
}

// The controller's status word and pressure as MonitorMotorSystem reads them.
class PressureController : public IControllerChannel {
  public:
    int SendCommand(const std::string&, std::string& reply) override {
        reply.clear();
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 1; }
    bool SequenceRunning(bool byDefault) override { return byDefault; }
    // Answers only mask 0x80001 and returns 1 for any other mask. Field 1 carries the chamber
    // state shifted left by 8 and field 20 the pressure, and every other field is NO_VALUE.
    int ReadSystemData(std::int32_t mask, bool, TFields& fields, int) override {
        fields.fill(NO_VALUE);
        if (mask != 0x80001) return 1;
        fields[1] = chamber << 8;
        fields[20] = pressure;
        return 0;
    }
    int chamber = 6;
    double pressure = 0.001;  // between LowestPressure and CutoffPressure
};

class TMotorMonitor : public TMotorStarted {
  protected:
    // The controller is set before the base SetUp runs, so the module's start-up already sees this
    // channel.
    void SetUp() override {
        controller = &pressure;
        TMotorStarted::SetUp();
    }
    PressureController pressure;
};

TEST_F(TMotorMonitor, LowersA3mmAmplitudeAfterMoreThan10LowPressureCalls) {
    cal.EnableFollowError = 0;
    ASSERT_EQ(module->SetOscillation(3, 40, false), 0);
    // Ten low-pressure calls in a row still return 0. One call above the cut-off then sets the
    // count back to zero.
    for (int call = 1; call <= 10; ++call) ASSERT_EQ(module->MonitorMotorSystem(), 0) << call;
    pressure.pressure = 0.5;  // above the cut-off: the count starts again
    ASSERT_EQ(module->MonitorMotorSystem(), 0);
    EXPECT_EQ(module->PressureTooLowCount, 0);
    pressure.pressure = 0.001;
    for (int call = 1; call <= 10; ++call) ASSERT_EQ(module->MonitorMotorSystem(), 0) << call;
    // The eleventh low-pressure call in a row returns 1 and lowers the amplitude to 2 mm.
    EXPECT_EQ(module->MonitorMotorSystem(), 1);
    Wait(500);
    EXPECT_NEAR(motor->AmplitudeMm(), 2, 1e-3);
    EXPECT_EQ(module->MonitorMotorSystem(), 0) << "at 2 mm nothing more to do";

    // With chamber state 3, even a count of 50 at 3 mm leaves the amplitude alone.
    pressure.chamber = 3;  // not a chamber state the motor overheats in
    module->PressureTooLowCount = 50;
    ASSERT_EQ(module->SendSDO(MotorParam::Amplitude, 3.0), 0);
    EXPECT_EQ(module->MonitorMotorSystem(), 0);
}

}  // namespace
}  // namespace vsm::test
