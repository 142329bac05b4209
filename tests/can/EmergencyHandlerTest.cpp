// The emergency poll and the motor-fault reaction, over a fake object table.

#include <gtest/gtest.h>

#include <cstring>

#include "can/CanNodeNumbers.h"
#include "can/CanTrace.h"
#include "can/EmergencyHandler.h"
#include "config/SystemSettings.h"
#include "controller/IControllerChannel.h"
#include "core/RunState.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/MessageLoop.h"
#include "platform/StatusSink.h"
#include "tests/can/FakeSdoAccess.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

using Bytes = FakeSdoAccess::Bytes;

// Answers "SEQSTAT?" with seqstat and every other command with an empty reply. It keeps each
// command in order so a test can check which ones the fault reaction sent.
class RecordingController final : public IControllerChannel {
  public:
    int SendCommand(const std::string& command, std::string& reply) override {
        commands.push_back(command);
        reply = command == "SEQSTAT?" ? seqstat : "";
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 0; }
    bool SequenceRunning(bool b) override { return b; }
    std::string seqstat = "1";
    std::vector<std::string> commands;
};

// Keeps each reaction call by name, in call order, with StopMeasurement's mode appended.
class RecordingActions final : public IMotorFaultActions {
  public:
    void MotorOff() override { calls.push_back("MotorOff"); }
    void StopMeasurement(int mode) override {
        calls.push_back("StopMeasurement " + std::to_string(mode));
    }
    void RaisePositioningStop() override { calls.push_back("RaisePositioningStop"); }
    std::vector<std::string> calls;
};

// A module whose emergency count and texts the test sets; each count read
// puts the next record in the module's emergency object.
class FakeModule final : public IEmergencyModule {
  public:
    FakeModule(FakeSdoAccess& sdo, int node) : sdo_(sdo), node_(node) {}
    int Node() const override { return node_; }
    // The count includes the record being handed over, so six records are read with counts 6 down
    // to 1 and the read after them gives 0.
    int ReadEmergencyCount(int& count) override {
        count = static_cast<int>(records.size());
        if (!records.empty()) {
            // The record lands in object 0x2008, subindex 0, the same object the stuck-module test
            // fills directly.
            sdo_.SetObject(node_, 0x2008, 0, records.front());
            records.erase(records.begin());
        }
        return 0;
    }
    std::vector<std::string> EmergencyTexts() const override { return texts; }
    std::vector<Bytes> records;
    std::vector<std::string> texts;

  private:
    FakeSdoAccess& sdo_;
    int node_;
};

class EmergencyHandlerTest : public ::testing::Test {
  protected:
    // The stop test reads the reaction's wait from this clock and expects it to move by at least
    // 500 ms during the call.
    EmergencyHandlerTest() {
        clock.SetAutoAdvance(true);
        // Node numbers come from the default settings here; the motor test changes NodeMOTOR and
        // updates again.
        nodes.Update(sd);
    }

    ManualClock clock;
    StatusSink status;
    StatusRecorder recorder{status};
    FakeSdoAccess sdo;
    TSystemData sd;
    CanNodeNumbers nodes;
    CanSwitches switches;
    CanTrace trace{switches, {}};
    // SystemReadyState starts at 0 so the motor test can see the reaction set it to 1.
    RunState run{.SystemReadyState = 0};
    RecordingController controller;
    HeadlessMessageBoxes boxes;
    // The delay gets no message loop here; only the host-loop test builds a handler with one. The
    // run fields tie the handler to run, so tests set run's values and read back what the handler
    // wrote.
    EmergencyHandler handler{{.sdo = sdo,
                              .delay = {clock, nullptr, {}},
                              .status = status,
                              .nodes = nodes,
                              .trace = trace,
                              .run = {run.MeasuringState, run.SystemReadyState, run.SampleLocation},
                              .controller = &controller,
                              .boxes = &boxes}};
};

TEST_F(EmergencyHandlerTest, PollEmergencies_SuppressesRepeats) {
    FakeModule vsm(sdo, 8);
    vsm.texts = {"Overload", "Temp %lf"};
    // Bytes 0 and 1 hold code 0xFF00 little-endian, and byte 2 holds the emergency number, which
    // picks texts[number - 1]. The 1.5 float sits in bytes 4 to 7 for "%lf".
    for (int i = 0; i < 5; ++i) vsm.records.push_back({0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    Bytes temp{0x00, 0xFF, 2, 0, 0, 0, 0, 0};
    const float f = 1.5f;
    std::memcpy(&temp[4], &f, 4);
    vsm.records.push_back(temp);
    handler.SetEmergencyModules({&vsm});
    // Six records give a return of 6. The four repeats after the first Overload fold into one
    // line, written when the different record 2 arrives.
    EXPECT_EQ(handler.PollEmergencies(0), 6);
    std::vector<std::string> lines;
    for (const auto& l : recorder.Lines())
        if (l.level == StatusLevel::LogOnly) lines.push_back(l.text);
    // Log-only lines carry the warning prefix (every mode but 0 does).
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "CAN I/O Warning, Emcy 8,1 Overload",
                         "CAN I/O Warning, Emcy 8,1 Overload. Message repeated 4 times.",
                         "CAN I/O Warning, Emcy 8,2 Temp 1.5"}));
}

TEST_F(EmergencyHandlerTest, PollEmergencies_FinalPollReportsThePendingRepeat) {
    FakeModule vsm(sdo, 8);
    vsm.texts = {"Overload"};
    for (int i = 0; i < 3; ++i) vsm.records.push_back({0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    handler.SetEmergencyModules({&vsm});
    // With mode 2 the poll ends by writing the repeat still pending. Three Overload records give
    // the first line and then "repeated 2 times".
    handler.PollEmergencies(2);
    EXPECT_EQ(recorder.Lines().back().text,
              "CAN I/O Warning, Emcy 8,1 Overload. Message repeated 2 times.");
}

// A record the poll cannot use is reported and never reacted to, even with a
// number among the motor-fault emergencies.
TEST_F(EmergencyHandlerTest, PollEmergencies_ReportsUnusableRecords) {
    struct Case {
        const char* what;
        Bytes record;
        const char* line;
    };
    for (const Case& c : {Case{"short read",
                               {0x00, 0xFF, 1, 0, 0, 0},
                               "Emcy 10: emergency record of 6 bytes ignored"},
                          Case{"number 0",
                               {0x00, 0xFF, 0, 0, 0, 0, 0, 0},
                               "Emcy 10,0 ignored: the module describes emergencies 1 to 2"},
                          Case{"number beyond the texts",
                               {0x00, 0xFF, 3, 0, 0, 0, 0, 0},
                               "Emcy 10,3 ignored: the module describes emergencies 1 to 2"}}) {
        RecordingActions actions;
        handler.SetMotorFaultActions(&actions);
        // Numbers 1 to 3 are motor faults and 0 fills the unused entry, so each record would fault
        // node 10 if the poll acted on it.
        handler.SetMotorFaultEmergencies({1, 2, 3, 0});
        // Each case starts with no fault and an empty recorder, so the single warning and the
        // fault value belong to that case alone.
        handler.ResetMotorFault();
        recorder.Clear();
        FakeModule motor(sdo, 10);
        motor.texts = {"{8,0} Motor current too high", "{8,1} Motor stopped"};
        motor.records.push_back(c.record);
        handler.SetEmergencyModules({&motor});
        // The poll still counts the one unusable record it handled.
        EXPECT_EQ(handler.PollEmergencies(0), 1) << c.what;
        EXPECT_EQ(StatusTexts(recorder),
                  (std::vector<std::string>{std::string("CAN I/O Warning, ") + c.line}))
            << c.what;
        EXPECT_TRUE(actions.calls.empty()) << c.what;
        EXPECT_EQ(handler.MotorFault(), 0) << c.what;
    }
}

// A module that always says it has an emergency.
class StuckModule final : public IEmergencyModule {
  public:
    int Node() const override { return 8; }
    // The count never drops, so only the pass limit ends the poll; the record itself was placed in
    // object 0x2008 by the test.
    int ReadEmergencyCount(int& count) override {
        count = 1;
        return 0;
    }
    std::vector<std::string> EmergencyTexts() const override { return {"Stuck"}; }
};

TEST_F(EmergencyHandlerTest, PollEmergencies_EndsAfterABoundedNumberOfPasses) {
    sdo.SetObject(8, 0x2008, 0, {0x00, 0xFF, 1, 0, 0, 0, 0, 0});
    StuckModule stuck;
    handler.SetEmergencyModules({&stuck});
    // The return equals the pass limit, 64 as the final warning states.
    EXPECT_EQ(handler.PollEmergencies(0), EmergencyHandler::kMaxEmergencyPasses);
    EXPECT_EQ(recorder.Lines().back().text,
              "CAN I/O Warning, Emergency poll stopped after 64 passes with emergencies still "
              "pending");
}

TEST_F(EmergencyHandlerTest, MotorFault_ReactsOnTheConfiguredMotorNode) {
    struct Case {
        const char* seqstat;
        std::vector<std::string> commands;
    };
    // SEQCTRL 0 is sent only when SEQSTAT? answers 1; with 0 the controller is asked but not told
    // to stop.
    for (const Case& c : {Case{"1", {"SEQSTAT?", "SEQCTRL 0"}}, Case{"0", {"SEQSTAT?"}}}) {
        sd.NodeMOTOR = 11;
        handler.ResetMotorFault();
        run.SystemReadyState = 0;
        run.SampleLocation = 1.5;
        // Update reads NodeMOTOR again, so node 11 becomes the motor node for this case.
        nodes.Update(sd);
        handler.SetMotorFaultEmergencies({5, 6, 7, 8});
        controller.commands.clear();
        controller.seqstat = c.seqstat;
        // The fixed motor node 10 is not the motor here.
        handler.OnEmergencyObject(10, 0xFF00, 6);
        EXPECT_EQ(handler.MotorFault(), 0);
        handler.OnEmergencyObject(11, 0xFF00, 6);
        // An emergency object with a listed number on the motor node only marks the fault as 2;
        // the reaction runs later, in the poll.
        EXPECT_EQ(handler.MotorFault(), 2);

        FakeModule motor(sdo, 11);
        motor.texts = {"a", "b", "c", "d", "e", "{8,1} Motor stopped"};
        motor.records.push_back({0x00, 0xFF, 6, 0, 0, 0, 0, 0});
        handler.SetEmergencyModules({&motor});
        handler.PollEmergencies(0);
        // The poll reacts to the marked fault. The value becomes 3, SystemReadyState becomes 1,
        // the sample location is cleared to NO_VALUE and an error line is written.
        EXPECT_EQ(handler.MotorFault(), 3);
        EXPECT_EQ(run.SystemReadyState.load(), 1);
        EXPECT_EQ(run.SampleLocation.load(), NO_VALUE);
        EXPECT_EQ(controller.commands, c.commands);
        EXPECT_EQ(recorder.Lines().back(),
                  (StatusRecorder::Line{StatusLevel::Error,
                                        "Motor fault detected! Option must be restarted."}));
        // Handled once only.
        controller.commands.clear();
        // With the fault already at 3, a second call sends nothing to the controller.
        handler.HandleMotorFault(false, 11, "x", {0x00, 0xFF, 6, 0, 0, 0, 0, 0});
        EXPECT_TRUE(controller.commands.empty());
    }
}

TEST_F(EmergencyHandlerTest, MotorFault_OnlyTheListedEmergenciesOfTheMotorCount) {
    struct Case {
        const char* what;
        int node;
        std::uint16_t code;
        std::uint8_t number;
        int fault;
    };
    // Numbers 5 and 6 are listed; the zeros fill the unused entries.
    handler.SetMotorFaultEmergencies({5, 6, 0, 0});
    for (const Case c :
         {Case{"listed", 10, 0xFF00, 5, 2}, Case{"not listed", 10, 0xFF00, 7, 0},
          Case{"0 means none", 10, 0xFF00, 0, 0}, Case{"not a module code", 10, 0x1000, 5, 0},
          Case{"another node", 8, 0xFF00, 5, 0}}) {
        handler.ResetMotorFault();
        // A fault is marked only when the node, code 0xFF00 and a listed non-zero number all
        // match. Node 8 is not the motor, and 0x1000 is not the module code.
        handler.OnEmergencyObject(c.node, c.code, c.number);
        EXPECT_EQ(handler.MotorFault(), c.fault) << c.what;
    }
    // A fault already handled is not marked again.
    handler.HandleMotorFault(true, 10, "x", {0x00, 0xFF, 5, 0, 0, 0, 0, 0});
    ASSERT_EQ(handler.MotorFault(), 3);
    // After handling, the value stays 3 rather than falling back to 2.
    handler.OnEmergencyObject(10, 0xFF00, 5);
    EXPECT_EQ(handler.MotorFault(), 3);
}

TEST_F(EmergencyHandlerTest, MotorFault_StopsARunningMeasurementOrThePositioning) {
    struct Case {
        const char* what;
        int measuring;
        bool quiet;
        std::vector<std::string> calls;
        const char* message;  // nullptr: no line, no box
    };
    // Measuring states 1 and 3 stop the measurement in mode 3; states 0 and 2 raise the
    // positioning stop instead. Quiet drops the line and box only when nothing was stopped: the
    // quiet measuring case still reports.
    for (const Case& c :
         {Case{"measuring",
               1,
               true,
               {"MotorOff", "StopMeasurement 3"},
               "Motor fault detected! Measuring stopped!. Option must be restarted."},
          Case{"idle",
               0,
               false,
               {"MotorOff", "RaisePositioningStop"},
               "Motor fault detected! Option must be restarted."},
          Case{"idle, quiet", 0, true, {"MotorOff", "RaisePositioningStop"}, nullptr},
          Case{"measurement already stopped",
               2,
               false,
               {"MotorOff", "RaisePositioningStop"},
               "Motor fault detected! Option must be restarted."},
          Case{"re-centering",
               3,
               false,
               {"MotorOff", "StopMeasurement 3"},
               "Motor fault detected! Measuring stopped!. Option must be restarted."}}) {
        RecordingActions actions;
        handler.SetMotorFaultActions(&actions);
        handler.SetMotorFaultEmergencies({5, 0, 0, 0});
        handler.ResetMotorFault();
        run.MeasuringState = c.measuring;
        recorder.Clear();
        boxes.Clear();
        const Duration before = clock.Now();
        handler.HandleMotorFault(c.quiet, 10, "x", {0x00, 0xFF, 5, 0, 0, 0, 0, 0});
        // MotorOff comes first in every case, before the stop call.
        EXPECT_EQ(actions.calls, c.calls) << c.what;
        EXPECT_EQ(handler.MotorFault(), 3) << c.what;
        // The stopped subsystem gets time to settle before the line.
        EXPECT_GE(clock.Now() - before, Milliseconds(500)) << c.what;
        if (c.message) {
            EXPECT_EQ(recorder.Lines(),
                      (std::vector<StatusRecorder::Line>{{StatusLevel::Error, c.message}}))
                << c.what;
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
            EXPECT_EQ(boxes.Boxes()[0].level, BoxLevel::Error) << c.what;
            EXPECT_EQ(boxes.Boxes()[0].text, c.message) << c.what;
        } else {
            EXPECT_TRUE(recorder.Lines().empty()) << c.what;
            EXPECT_TRUE(boxes.Boxes().empty()) << c.what;
        }
    }
}

// The reaction's wait on the host thread keeps the host's loop running.
TEST_F(EmergencyHandlerTest, MotorFault_TheWaitPumpsTheHostLoop) {
    MessageLoop loop(clock);
    int ticks = 0;
    // A repeating timer with period 100 counts how often the loop runs while the reaction waits.
    Timer timer(
        loop, [&](Timer&) { ++ticks; }, 100, true);
    EmergencyHandler onHost{{.sdo = sdo,
                             .delay = {clock, &loop, {}},
                             .status = status,
                             .nodes = nodes,
                             .trace = trace,
                             .run = {run.MeasuringState, run.SystemReadyState, run.SampleLocation},
                             .controller = &controller,
                             .boxes = &boxes}};
    onHost.SetMotorFaultEmergencies({5, 0, 0, 0});
    onHost.HandleMotorFault(false, 10, "x", {0x00, 0xFF, 5, 0, 0, 0, 0, 0});
    // Five ticks match a 500 wait at period 100, so the loop kept running for the whole wait.
    EXPECT_EQ(ticks, 5);
}

}  // namespace
}  // namespace vsm::test
