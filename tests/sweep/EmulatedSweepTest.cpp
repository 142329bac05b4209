// Sweeps end to end on the virtual clock: the measurement thread's run over
// the emulated detection module, the option's controller channel over the
// host's cryostat (field and temperature moving at their rates), the real
// moment computation and data-line format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "config/SystemSettings.h"
#include "controller/ControllerLink.h"
#include "host/automation/HostAutomationObject.h"
#include "host/cryostat/CryostatRig.h"
#include "host/cryostat/CryostatSampleEnvironment.h"
#include "hostlink/HostObject.h"
#include "measure/SpacingFromCmd.h"
#include "platform/MessageBoxes.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "tests/measure-thread/EmulatedRig.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

// The option's channel with what the test watches: the set commands, and a
// controller whose field item fails on the set-point's own reads (those of
// the status, temperature and field alone; the measurement's readings ask
// for more items) `fieldReadFailures` times after each field command.
class WatchedChannel final : public IControllerChannel {
  public:
    explicit WatchedChannel(IControllerChannel& inner) : inner_(inner) {}

    int SendCommand(const std::string& command, std::string& reply) override {
        {
            std::lock_guard g(mutex_);
            commands.push_back(command);
            if (command.find("FIELD") != std::string::npos) failuresLeft_ = fieldReadFailures;
        }
        return inner_.SendCommand(command, reply);
    }
    int ReadSystemStatus(int& t, int& f, int& c, int& x) override {
        return inner_.ReadSystemStatus(t, f, c, x);
    }
    bool SequenceRunning(bool byDefault) override { return inner_.SequenceRunning(byDefault); }
    int ReadSystemData(std::int32_t mask, bool withTime, TFields& fields, int count) override {
        const int rc = inner_.ReadSystemData(mask, withTime, fields, count);
        std::lock_guard g(mutex_);
        if (mask == 7 && failuresLeft_ > 0) {
            --failuresLeft_;
            fields[3] = NO_VALUE;
            return 1;
        }
        return rc;
    }
    double ControllerTime() override { return inner_.ControllerTime(); }
    double ReadPressure() override { return inner_.ReadPressure(); }

    // Set commands that begin with `keyword` ("FIELD", "TEMP"), "FORCE " removed.
    std::vector<std::string> Sent(const std::string& keyword) {
        std::lock_guard g(mutex_);
        std::vector<std::string> out;
        for (auto c : commands) {
            if (c.rfind("FORCE ", 0) == 0) c = c.substr(6);
            if (c.rfind(keyword + " ", 0) == 0) out.push_back(c);
        }
        return out;
    }

    std::vector<std::string> commands;
    int fieldReadFailures = 0;

  private:
    IControllerChannel& inner_;
    std::mutex mutex_;
    int failuresLeft_ = 0;
};

class EmulatedSweep : public ::testing::Test, public VsmRig {
  protected:
    // The module asks the cryostat for its field: it goes first.
    ~EmulatedSweep() override { node.reset(); }

    static constexpr double kNoise = 1e-6;  // emu rms of a 1 s average

    void Start(sim::SampleDescription sample) {
        // An image ratio of 1 makes the image factor 1 at any conductivity.
        cal.Coil.ImageRatio = 1;
        cal.Coil.ImageMean = 1;
        cal.Coil.ImageRRR = 50;
        auto config = ExampleConfig();
        config.module.nodeId = 8;
        cryostat = std::make_unique<CryostatRig>(clock, platform);
        atSample = std::make_unique<CryostatSampleEnvironment>(cryostat->Model());
        node = std::make_unique<sim::EmulatedDetection>(config, rod, *atSample,
                                                        sim::MakeSampleModel(sample), sample);
        node->AttachTo(bus);
        log.Attach(bus, 8);
        CentreRod(0, 40);
        Open();
        ASSERT_EQ(vsm->Initialize(8), 0);
        sd.AutoReset = 1;
        sd.TraceMode = 32;  // the sweep's trace
        run.platformKind = platform;
        cryostat->Connect(*automation, services);
        host.Attach(automation);
        ControllerLinkInputs inputs;
        inputs.clock = &clock;
        inputs.loadLibrary = services.loadLibrary;
        inputs.systemData = &sd;
        link = std::make_unique<TControllerLink>(run, host, status, inputs);
        ASSERT_EQ(link->LibraryLoaded(), platform == Platform::Cryx);
        channel = std::make_unique<WatchedChannel>(*link);
        parts.controller = channel.get();
        parts.modules = &modules;
        parts.systemData = &sd;
        parts.calibration = &cal;
        parts.output = &output;
        parts.traceLine = [this](const std::string& t) { traces.push_back(t); };
        runner.Attach(parts);
    }
    static sim::SampleDescription LinearSample(double chi) {
        auto s = Linear(chi);
        s.noise = kNoise;
        return s;
    }
    template <class Cmd>
    static void Measurement(Cmd& cmd) {
        cmd.DataFlags = 15;
        cmd.Duration = 1;
        cmd.Frequency = 40;
        cmd.Amplitude = 2;
        cmd.AutorangeMode = 2;
        cmd.Interactive = 1;
    }
    // Field steps through Ho 0 -> 1000 -> 0 in 5 linear points, driven.
    static THysteresisFieldCmd StepLoop() {
        THysteresisFieldCmd cmd(SequenceDefaults{});
        Measurement(cmd);
        cmd.HysStart = 1;
        cmd.HysEnd = 3;
        cmd.HysHMin = -1000;
        cmd.HysHo = 0;
        cmd.HysHMax = 1000;
        cmd.MeasureType = 1;
        cmd.CountChecked = 1;
        cmd.FieldCount = 5;
        cmd.StepMode = 1;
        cmd.EndMode = 1;
        cmd.SweepRate = 100;
        cmd.FieldApproach = 0;
        cmd.Repetitions = 2;
        cmd.WaitTime = 2;
        return cmd;
    }
    // 300 K down to 280 K in five steps.
    static THysteresisTemprCmd StepCooling() {
        THysteresisTemprCmd cmd(SequenceDefaults{});
        Measurement(cmd);
        cmd.StartTempr = 300;
        cmd.EndTempr = 280;
        cmd.MeasureType = 1;
        cmd.CountChecked = 1;
        cmd.TemprCount = 5;
        cmd.SweepRate = 10;
        cmd.TemprApproach = 0;
        cmd.StepMode = 0;
        cmd.Repetitions = 1;
        return cmd;
    }
    void Serve(const MeasureRequest& r) {
        runner.Request(r, false);
        runner.ServeStartRequests();
    }
    bool Said(const std::string& text) const {
        const auto t = StatusTexts(recorder);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool Traced(const std::string& text) const {
        return std::any_of(traces.begin(), traces.end(),
                           [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }
    std::vector<double> Fields() const {
        std::vector<double> out;
        for (const auto& l : output.lines) out.push_back(l.field);
        return out;
    }
    static std::vector<double> SpacingOf(THysteresisFieldCmd cmd) {
        FieldSpacing spacing;
        const auto n = DeriveSpacing(cmd, spacing);
        return GetFieldList(spacing, n.Count);
    }
    static std::vector<double> SpacingOf(THysteresisTemprCmd cmd) {
        TemperatureSpacing spacing;
        const auto n = DeriveSpacing(cmd, spacing);
        return GetFieldList(spacing, n.Count);
    }
    static std::vector<double> Repeated(const std::vector<double>& values, int times) {
        std::vector<double> out;
        for (double v : values) out.insert(out.end(), static_cast<std::size_t>(times), v);
        return out;
    }

    Platform platform = Platform::Cryx;
    std::unique_ptr<CryostatRig> cryostat;
    std::unique_ptr<CryostatSampleEnvironment> atSample;
    std::shared_ptr<HostAutomationObject> automation = std::make_shared<HostAutomationObject>();
    HostServices services;
    HeadlessMessageBoxes boxes;
    HostObject host{run, boxes};
    std::unique_ptr<TControllerLink> link;
    std::unique_ptr<WatchedChannel> channel;
    FakeModules motor{clock};
    RigModules modules{*this, motor};
    ComputedOutput output{sd, cal};
    MeasureControl control;
    MeasureParts parts;
    MeasureRunner runner{clock, status, run, control, [] { return false; }};
    std::vector<std::string> traces;
};

TEST_F(EmulatedSweep, AStepLoopWritesEachFieldOfItsSpacingOncePerRepetition) {
    Start(LinearSample(1e-5));
    const auto cmd = StepLoop();
    const auto spacing = SpacingOf(cmd);
    ASSERT_EQ(spacing, (std::vector<double>{0, 500, 1000, 500, 0}));
    Serve(MeasureRequest::FromFieldSweep(cmd, 3));
    EXPECT_EQ(Fields(), Repeated(spacing, 2)) << ::testing::PrintToString(StatusTexts(recorder));
    for (const auto& l : output.lines) EXPECT_NEAR(l.moment, 1e-5 * l.field, 5 * kNoise);
    // The first target (a new mode) at the highest rate, the others at the sweep rate; the
    // end field is where the magnet already is, in the same mode: nothing more is sent.
    EXPECT_EQ(
        channel->Sent("FIELD"),
        (std::vector<std::string>{"FIELD 0 990 0 1", "FIELD 500 100 0 1", "FIELD 1000 100 0 1",
                                  "FIELD 500 100 0 1", "FIELD 0 100 0 1"}));
    EXPECT_TRUE(Traced("HysteresisState = DONE"));
    EXPECT_FALSE(Said("Measure cancelled by user"));
    EXPECT_EQ(run.MeasuringState, 0);
}

// The same loop through the host's automation on the other platforms, whose
// status word has eight bits per state.
class OnEveryPlatform : public EmulatedSweep, public ::testing::WithParamInterface<Platform> {};

TEST_P(OnEveryPlatform, AStepLoopWritesEachFieldOfItsSpacing) {
    platform = GetParam();
    Start(LinearSample(1e-5));
    auto cmd = StepLoop();
    cmd.Repetitions = 1;
    Serve(MeasureRequest::FromFieldSweep(cmd, 3));
    EXPECT_EQ(Fields(), SpacingOf(cmd)) << ::testing::PrintToString(StatusTexts(recorder));
    EXPECT_EQ(cryostat->Model().FieldTarget().field, 0);
}

std::string PlatformName(const ::testing::TestParamInfo<Platform>& info) {
    static const char* const names[] = {"Unknown", "Cryx", "Benchex", "Glacient"};
    return names[PlatformKindNumber(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Platforms, OnEveryPlatform,
                         ::testing::Values(Platform::Cryx, Platform::Benchex, Platform::Glacient),
                         PlatformName);

TEST_F(EmulatedSweep, AContinuousSweepOfALinearSampleGivesChiTimesField) {
    Start(LinearSample(2e-5));
    auto cmd = StepLoop();
    cmd.StepMode = 2;
    cmd.MeasureType = 0;  // continuous: every measurement kept
    cmd.KeepIndex = 0;
    cmd.SweepRate = 20;
    cmd.AutorangeMode = 0;  // a window discarded for a range change would end out of step
    cmd.FixedGain = 1;
    Serve(MeasureRequest::FromFieldSweep(cmd, 1));
    ASSERT_GT(output.lines.size(), 80u) << ::testing::PrintToString(StatusTexts(recorder));
    // The field readings bracket the window as the thread sees it complete, polling
    // every 25 ms: up to 50 ms of sweep on top of the noise.
    const double tolerance = 5 * kNoise + 2e-5 * 20 * 0.05;
    double highest = 0;
    for (const auto& l : output.lines) {
        EXPECT_NEAR(l.moment, 2e-5 * l.field, tolerance) << l.field;
        highest = std::max(highest, l.field);
    }
    EXPECT_NEAR(highest, 1000, 25);
    EXPECT_NEAR(output.lines.back().field, 0, 25);
    EXPECT_TRUE(Traced("Hysteresis Sending Holding Field = FIELD"));
}

TEST_F(EmulatedSweep, ATimedSweepKeepsItsShareOfTheMeasurements) {
    Start(LinearSample(1e-5));
    auto cmd = StepLoop();
    cmd.StepMode = 2;
    cmd.MeasureType = 0;
    cmd.SweepRate = 20;
    Serve(MeasureRequest::FromFieldSweep(cmd, 1));
    const std::size_t all = output.lines.size();
    const auto sweepTraces = [&] {
        return std::count_if(traces.begin(), traces.end(), [](const std::string& t) {
            return t.find("HysMeasureState = 3") != std::string::npos;
        });
    };
    const auto sweeping = sweepTraces();
    cmd.KeepIndex = 1;  // "50% of measurements": the first after each target, then every second
    Serve(MeasureRequest::FromFieldSweep(cmd, 1));
    const std::size_t half = output.lines.size() - all;
    const auto halfSweeping = sweepTraces() - sweeping;
    ASSERT_GT(all, 80u);
    // Two targets after the start: each restarts the count.
    EXPECT_NEAR(double(half), halfSweeping / 2.0 + 2 + 1, 2.5) << all << " " << halfSweeping;
}

TEST_F(EmulatedSweep, ARecordingSweepWritesEachScanFieldOnceAsItPasses) {
    Start(LinearSample(1e-5));
    auto cmd = StepLoop();  // 0, 500, 1000, 500, 0
    cmd.StepMode = 2;
    cmd.Repetitions = 1;
    cmd.SweepRate = 20;
    Serve(MeasureRequest::FromFieldSweep(cmd, 2));
    const auto f = Fields();
    ASSERT_EQ(f.size(), 5u) << ::testing::PrintToString(f);
    EXPECT_EQ(f[0], 0);    // the start, stable
    EXPECT_GE(f[1], 500);  // the first measurement past 500 going up
    EXPECT_LT(f[1], 525);
    EXPECT_NEAR(f[2], 1000, 20);  // the turning point, on arrival
    EXPECT_LE(f[3], 500);
    EXPECT_GT(f[3], 475);
    EXPECT_NEAR(f[4], 0, 20);
    EXPECT_TRUE(Traced("Passed field plus side, writing data"));
    EXPECT_TRUE(Traced("Passed field minus side, writing data"));
    EXPECT_TRUE(Traced("Hysteresis Sending Holding Field = FIELD"));
}

TEST_F(EmulatedSweep, AnEnsembleLoopOpensAtItsCoerciveField) {
    sim::SampleDescription sample;  // ENSEMBLE
    sample.ms = 1e-3;
    sample.hc = 200;
    sample.noise = kNoise;
    Start(sample);
    auto cmd = StepLoop();
    cmd.HysEnd = 6;  // Ho, HMax, HMin, HMax
    cmd.StepMode = 2;
    cmd.MeasureType = 0;
    cmd.SweepRate = 25;
    Serve(MeasureRequest::FromFieldSweep(cmd, 1));
    ASSERT_GT(output.lines.size(), 150u);
    // The zero crossings of the descending and the ascending branch.
    double down = NO_VALUE, up = NO_VALUE;
    for (std::size_t i = 1; i < output.lines.size(); ++i) {
        const auto& a = output.lines[i - 1];
        const auto& b = output.lines[i];
        if (a.moment > 0 && b.moment <= 0 && b.field < a.field) down = (a.field + b.field) / 2;
        if (a.moment < 0 && b.moment >= 0 && b.field > a.field && down != NO_VALUE)
            up = (a.field + b.field) / 2;
    }
    ASSERT_NE(down, NO_VALUE);
    ASSERT_NE(up, NO_VALUE);
    EXPECT_NEAR(down, -200, 60);
    EXPECT_NEAR(up, 200, 60);
    // Saturated at the ends.
    EXPECT_NEAR(output.lines.back().moment, 1e-3, 2e-4);
}

TEST_F(EmulatedSweep, AMagnetErrorEndsTheSweepWithItsMessage) {
    Start(LinearSample(1e-5));
    std::size_t sentBeforeFault = 0;
    output.onLine = [&](std::size_t n) {
        if (n != 3) return;
        cryostat->Model().SetMagnetFault(12);
        sentBeforeFault = channel->Sent("FIELD").size();
    };
    Serve(MeasureRequest::FromFieldSweep(StepLoop(), 3));
    EXPECT_TRUE(Said("Magnet error, unable to complete Hysteresis Measurement"));
    EXPECT_EQ(output.lines.size(), 3u);  // nothing after the fault
    EXPECT_EQ(sentBeforeFault, 2u);
    EXPECT_EQ(channel->Sent("FIELD").size(), 2u);  // no end field after an error
    EXPECT_TRUE(Traced("HysteresisState = ERROR"));
    EXPECT_TRUE(Traced("HysteresisState = DONE"));
}

TEST_F(EmulatedSweep, ARefusedSweepSaysWhyAndReleasesTheSequence) {
    Start(LinearSample(1e-5));
    auto cmd = StepLoop();
    cmd.SweepRate = 0;
    cmd.StepMode = 2;
    runner.Request(MeasureRequest::FromFieldSweep(cmd, 2), true);
    runner.ServeStartRequests();
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(channel->Sent("FIELD").empty());
    EXPECT_EQ(std::count(channel->commands.begin(), channel->commands.end(), "HOLDOFF -1"), 1);
    const auto texts = StatusTexts(recorder);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Moment vs Field") != std::string::npos;
    })) << ::testing::PrintToString(texts);
}

TEST_F(EmulatedSweep, AFieldTheMagnetRefusesEndsTheSweepUnclamped) {
    Start(LinearSample(1e-5));
    auto cmd = StepLoop();
    cmd.HysHMax = 200000;  // beyond the magnet
    cmd.HysHMin = -200000;
    cmd.FieldCount = 3;
    Serve(MeasureRequest::FromFieldSweep(cmd, 3));
    EXPECT_TRUE(Said("Unable to Set Field for Hysteresis Measurement"));
    EXPECT_EQ(channel->Sent("FIELD").back(), "FIELD 200000 100 0 1");
    EXPECT_EQ(run.MeasuringState, 0);
}

// A controller that reports the magnet stable for a while after a set-point,
// and whose field read fails when the set-point is made: the failed read must
// not make every field "near" the target.
class StaleFieldRead : public EmulatedSweep, public ::testing::WithParamInterface<int> {};

TEST_P(StaleFieldRead, AStepSweepNeverEndsEarly) {
    Start(LinearSample(1e-5));
    cryostat->Model().SetSetpointLag(std::chrono::seconds(4));
    channel->fieldReadFailures = GetParam();
    const auto cmd = StepLoop();
    Serve(MeasureRequest::FromFieldSweep(cmd, 3));
    EXPECT_EQ(Fields(), Repeated(SpacingOf(cmd), 2));
    EXPECT_EQ(channel->Sent("FIELD").size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(OnceOrEveryTime, StaleFieldRead, ::testing::Values(1, 1000));

TEST_F(EmulatedSweep, AnMTSweepVisitsItsTemperatures) {
    Start(LinearSample(1e-5));
    run.SequenceRunMode = 1;
    cryostat->Model().SetSequenceState(1);  // set commands carry "FORCE "
    const auto cmd = StepCooling();
    const auto spacing = SpacingOf(cmd);
    ASSERT_EQ(spacing, (std::vector<double>{300, 295, 290, 285, 280}));
    Serve(MeasureRequest::FromTemperatureSweep(cmd, 3));
    EXPECT_EQ(output.temperatures, spacing) << ::testing::PrintToString(StatusTexts(recorder));
    const auto sent = channel->Sent("TEMP");
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "TEMP 300 19 0");
    EXPECT_EQ(sent[4], "TEMP 280 10 0");
    EXPECT_EQ(channel->commands.front().rfind("FORCE TEMP", 0), 0u);
    EXPECT_TRUE(Said("Setting Temperature to 285K for Temperature measurement"));
}

TEST_F(EmulatedSweep, WithTheOvenActiveTheChangeIsFromTheOvensTemperature) {
    Start(LinearSample(1e-5));
    parts.ovenTemperature = [] { return std::optional<double>(310); };
    runner.Attach(parts);
    output.onLine = [&](std::size_t) { control.CancelRequest = true; };
    Serve(MeasureRequest::FromTemperatureSweep(StepCooling(), 3));
    EXPECT_TRUE(Traced("HysteresisScanFieldX = -10"));
    EXPECT_EQ(output.temperatures, (std::vector<double>{310}));
}

TEST_F(EmulatedSweep, ATemperatureSweepSkipsNoSegmentOnAControllerThatStaysStableAWhile) {
    Start(LinearSample(1e-5));
    // Longer than the set-point's own wait for the controller to leave "stable".
    cryostat->Model().SetSetpointLag(std::chrono::seconds(20));
    const auto cmd = StepCooling();
    Serve(MeasureRequest::FromTemperatureSweep(cmd, 3));
    EXPECT_EQ(output.temperatures, SpacingOf(cmd));
}

}  // namespace
}  // namespace vsm::test
