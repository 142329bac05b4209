/*
 * Exercises TControllerLink, the object that carries controller commands and status reads, across
 * platforms, simulation flags and scripted libraries. ChannelFixture wires a RunState, system
 * data, a FakeHost behind a HostObject, a trace buffer and a fixed time stamp into
 * ControllerLinkInputs, and builds the link only on the first Link() call. Tests therefore change
 * ctx, data or inputs first and then send. Library-backed cases hand the link either a
 * ScriptedLibrary whose C functions come from the test, or a HostCommLibrary over a simulated
 * Cryostat.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "FakeHost.h"
#include "config/SystemSettings.h"
#include "controller/ControllerLink.h"
#include "core/RunState.h"
#include "core/SimBit.h"
#include "host/cryostat/HostCommLibrary.h"
#include "hostlink/HostObject.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

using test::FakeHost;

// Every trace line and local time stamp in these tests reads 12345.678, so expected strings can be
// written literally.
struct FixedTime final : IControllerTimeStamp {
    double VX_TimeStamp() override { return 12345.678; }
};

// A library whose functions come from the test: captureless, so they stay C
// function pointers.
struct ScriptedLibrary final : IHostLibrary {
    // Returned for "GpibSend"; when it is null the link finds no send function.
    GpibSendFn send = nullptr;
    // When false, both redirect symbols come back null; this is the shape of a library missing
    // functions.
    bool withRedirects = true;
    // Unary plus turns each captureless lambda into a plain function pointer, which can then be
    // cast to void* like a real exported symbol.
    void* Symbol(const char* name) override {
        const std::string n = name;
        if (n == "GpibSend") return reinterpret_cast<void*>(send);
        if (!withRedirects) return nullptr;
        // The registration handle is always 7, with no state behind it.
        if (n == "RegisterForRedirects")
            return reinterpret_cast<void*>(
                +[](std::int32_t, std::uint32_t, std::int32_t) -> std::int32_t { return 7; });
        if (n == "UnregisterFromRedirects") return reinterpret_cast<void*>(+[](std::int32_t) {});
        return nullptr;
    }
};

// Members are built in declaration order, so ctx and boxes exist before host, and status before
// recorder. The constructor body then attaches the fake and fills inputs.
struct ChannelFixture {
    ChannelFixture(Platform platform, int simulationFlags,
                   TCryxCommLibrary::Loader loader = nullptr) {
        ctx.platformKind = platform;
        ctx.SimulationFlags = simulationFlags;
        host.Attach(fake);
        inputs.clock = &clock;
        inputs.loadLibrary = std::move(loader);
        inputs.systemData = &data;
        inputs.trace = trace;
        inputs.timeStamp = std::make_shared<FixedTime>();
        inputs.simulator = std::make_shared<TControllerSimulator>(TControllerSimulator::Environment{
            [] { return 35801.25; }, [] { return 0.75; }, [] { return TInstrumentLimits{}; },
            [] { return std::optional<double>(); }});
    }
    // Lazy construction lets a test adjust ctx, data and inputs before the link first reads them;
    // the oven and map-merge tests rely on this.
    TControllerLink& Link() {
        if (!link) link = std::make_unique<TControllerLink>(ctx, host, status, inputs);
        return *link;
    }
    // Pairs the return code with the reply so one EXPECT_EQ checks both.
    std::pair<int, std::string> Send(const std::string& cmd) {
        std::string reply;
        const int r = Link().SendCommand(cmd, reply);
        return {r, reply};
    }

    ManualClock clock;
    RunState ctx;
    TSystemData data;
    HeadlessMessageBoxes boxes;
    StatusSink status;
    // Records every status line posted to status, so tests can count levels or read texts.
    StatusRecorder recorder{status};
    std::shared_ptr<FakeHost> fake = std::make_shared<FakeHost>();
    HostObject host{ctx, boxes};
    std::shared_ptr<ControllerTraceBuffer> trace = std::make_shared<ControllerTraceBuffer>();
    ControllerLinkInputs inputs;
    std::unique_ptr<TControllerLink> link;
};

// With SequenceRunMode 2, a hold-off is sent to the host as SetHoldoffState rather than to the
// controller.
TEST(SendCommand, HostRunSequenceHoldoffsGoToTheHost) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    f.data.TraceMode = 1;
    f.ctx.SequenceRunMode = 2;
    EXPECT_EQ(f.Send("HOLDOFF 1 10080"), std::make_pair(0, std::string()));
    // Lower case is accepted, and a negative argument becomes state 0.
    EXPECT_EQ(f.Send("holdoff -1").first, 0);
    EXPECT_EQ(f.fake->TakeCalls(),
              (std::vector<std::string>{"SetHoldoffState(1)", "SetHoldoffState(0)"}));
    // Although TraceMode is 1, a hold-off handled by the host writes no trace line.
    EXPECT_TRUE(f.trace->Lines().empty());
    // Outside a host-run sequence the hold-off goes to the controller.
    f.ctx.SequenceRunMode = 1;
    EXPECT_EQ(f.Send("HOLDOFF 1 10080").first, 0);
    EXPECT_TRUE(f.fake->TakeCalls().empty());
}

// On Benchex with no simulation flag, commands are answered through the host and traced as a W
// line and an R line, both stamped with the local time.
TEST(SendCommand, AutomationPlatformTranslatesAndTraces) {
    ChannelFixture f(Platform::Benchex, 0);
    f.data.TraceMode = 1;
    f.fake->chamberStatus = 3;
    EXPECT_EQ(f.Send("CHAMBER?"), std::make_pair(0, std::string("3")));
    EXPECT_EQ(f.trace->Lines(), (std::vector<ControllerTraceBuffer::Line>{
                                    {0, "12345.678 W: CHAMBER?"}, {1, "12345.678 R: 3"}}));
    // A command no rule knows still succeeds, its reply untouched.
    std::string reply = "as passed";
    // The reply is seeded so the test can show it is left as it was.
    EXPECT_EQ(f.Link().SendCommand("LINE?", reply), 0);
    EXPECT_EQ(reply, "as passed");
}

// The simulated controller answers "60" to LINE?, refuses an unknown command with 1, writes no
// trace and never loads the library.
TEST(SendCommand, SimulatedControllerIsNotTraced) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    f.data.TraceMode = 1;
    EXPECT_EQ(f.Send("LINE?"), std::make_pair(0, std::string("60")));
    EXPECT_EQ(f.Send("NOPE").first, 1);
    EXPECT_TRUE(f.trace->Lines().empty());
    EXPECT_FALSE(f.Link().LibraryLoaded());
}

// The loader returns null, so every send fails with an empty reply.
TEST(SendCommand, MissingLibraryIsAFailureSaidOnce) {
    ChannelFixture f(Platform::Cryx, 0, [](const std::string&) { return nullptr; });
    EXPECT_EQ(f.Send("LINE?"), std::make_pair(1, std::string()));
    EXPECT_EQ(f.Send("LINE?").first, 1);
    int errors = 0, logOnly = 0;
    for (const auto& l : f.recorder.Lines()) {
        errors += l.level == StatusLevel::Error;
        logOnly += l.level == StatusLevel::LogOnly;
    }
    // Two sends yield only two error lines, so the second refused command adds no further
    // error-level line.
    EXPECT_EQ(errors, 2);  // "Unable to load" and the first refused command
    EXPECT_EQ(logOnly, 1);
}

// The library offers GpibSend but no redirect functions; the link rejects it and reports not
// loaded.
TEST(SendCommand, LibraryWithoutAllFunctionsIsReleased) {
    auto lib = std::make_shared<ScriptedLibrary>();
    lib->send = +[](std::int32_t, const char*, std::int32_t, char*, std::int32_t, std::int32_t* n,
                    std::int32_t* e, char*, std::int32_t, std::int32_t, std::int32_t) {
        *n = 0;
        *e = 0;
        return std::int32_t{0};
    };
    lib->withRedirects = false;
    ChannelFixture f(Platform::Cryx, 0, [lib](const std::string& name) {
        // The loader is asked for this exact file name.
        EXPECT_EQ(name, "CRYXCOMM.DLL");
        return std::shared_ptr<IHostLibrary>(lib);
    });
    EXPECT_FALSE(f.Link().LibraryLoaded());
    EXPECT_EQ(f.Send("LINE?").first, 1);
    // The first status line names the missing function.
    EXPECT_NE(f.recorder.Lines().at(0).text.find("lacks RegisterForRedirects"), std::string::npos);
}

// The library fills the whole buffer it is given and then claims a length of 1000000. The link
// still returns only 4095 characters.
TEST(SendCommand, OverlongReplyLengthStaysInTheBuffer) {
    auto lib = std::make_shared<ScriptedLibrary>();
    lib->send =
        +[](std::int32_t, const char*, std::int32_t, char* reply, std::int32_t size,
            std::int32_t* n, std::int32_t* e, char*, std::int32_t, std::int32_t, std::int32_t) {
            std::memset(reply, 'A', static_cast<std::size_t>(size));
            *n = 1000000;
            *e = 0;
            return std::int32_t{0};
        };
    ChannelFixture f(Platform::Cryx, 0, [lib](const std::string&) { return lib; });
    const auto [r, reply] = f.Send("LINE?");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(reply, std::string(4095, 'A'));
}

// A nonzero error code turns a send that returned 0 into failure 1. The reply is ";" and the
// library's error text goes into the status line.
TEST(SendCommand, ErrorCodeIsAFailureWithTheLibraryText) {
    auto lib = std::make_shared<ScriptedLibrary>();
    lib->send =
        +[](std::int32_t, const char*, std::int32_t, char*, std::int32_t, std::int32_t* n,
            std::int32_t* e, char* text, std::int32_t textSize, std::int32_t, std::int32_t) {
            *n = 0;
            *e = 5;
            std::strncpy(text, "bus timeout", static_cast<std::size_t>(textSize));
            return std::int32_t{0};
        };
    ChannelFixture f(Platform::Cryx, 0, [lib](const std::string&) { return lib; });
    EXPECT_EQ(f.Send("LINE?"), std::make_pair(1, std::string(";")));
    EXPECT_EQ(f.recorder.Lines().back().text, "Controller command \"LINE?\" failed: bus timeout");
}

// The loader lambda captures this and reads lib only when Link() first calls it. By then lib,
// which is built after the base, is set.
struct CryxFixture : ChannelFixture {
    CryxFixture()
        : ChannelFixture(Platform::Cryx, 0, [this](const std::string&) { return lib; }),
          cryostat(std::make_shared<Cryostat>(clock, Platform::Cryx)),
          lib(std::make_shared<HostCommLibrary>(cryostat)) {}
    std::shared_ptr<Cryostat> cryostat;
    std::shared_ptr<HostCommLibrary> lib;
};

// A 2500 ms clock advance shows up as "2.500", so on Cryx the trace stamp comes from the
// cryostat's time rather than FixedTime.
TEST(SendCommand, Platform1TraceTakesTheControllerTime) {
    CryxFixture f;
    f.data.TraceMode = 1;
    f.clock.Advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(f.Send("CHAMBER?"), std::make_pair(0, std::string("1;")));
    EXPECT_EQ(f.trace->Lines(), (std::vector<ControllerTraceBuffer::Line>{{0, "2.500 W: CHAMBER?"},
                                                                          {1, "2.500 R: 1;"}}));
    // An unknown command reaches the controller and fails, with reply ";".
    EXPECT_EQ(f.Send("BOGUS"), std::make_pair(1, std::string(";")));
}

// Redirect registration is passed through to the HostCommLibrary, which records the message;
// unregistering empties its table.
TEST(SendCommand, RedirectsThroughTheLibrary) {
    CryxFixture f;
    const auto reg = f.Link().RegisterForRedirects(42, 0x406);
    EXPECT_NE(reg, 0);
    EXPECT_EQ(f.lib->Redirects().at(reg).message, 0x406u);
    f.Link().UnregisterFromRedirects(reg);
    EXPECT_TRUE(f.lib->Redirects().empty());
}

// With HostHasGetField set, one GetField call serves the status word, and a later read fills the
// field entry itself.
TEST(ReadSystemData, FieldReadWheneverItsStatusIsUsed) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    f.ctx.HostHasGetField = true;
    f.fake->field = 2500;
    f.fake->fieldStatus = 4;
    TFields fields{};
    EXPECT_EQ(f.Link().ReadSystemData(3, true, fields, 30), 0);
    EXPECT_EQ(f.fake->TakeCalls(), (std::vector<std::string>{"GetField(0, 0)"}));
    // fields[0] holds the local time stamp.
    EXPECT_DOUBLE_EQ(fields[0], 12345.678);                // the local time stamp
    EXPECT_DOUBLE_EQ(fields[1], 4096 + 1 + 16 * 4 + 256);  // host's field status
    EXPECT_DOUBLE_EQ(fields[2], 1.9);
    // Entry 3 was not asked for and stays NO_VALUE.
    EXPECT_EQ(fields[3], NO_VALUE);  // not asked for
    // Mask 4 asks for fields[3], which takes the host's 2500.
    EXPECT_EQ(f.Link().ReadSystemData(4, true, fields, 30), 0);
    EXPECT_DOUBLE_EQ(fields[3], 2500);
}

// The scripted controller answers every command with "ERR,1,2;", which the link cannot read as a
// status.
TEST(ReadSystemStatus, UnparsableReplyIsNoStatus) {
    auto lib = std::make_shared<ScriptedLibrary>();
    lib->send =
        +[](std::int32_t, const char*, std::int32_t, char* reply, std::int32_t, std::int32_t* n,
            std::int32_t* e, char*, std::int32_t, std::int32_t, std::int32_t) {
            std::strcpy(reply, "ERR,1,2;");
            *n = 9;
            *e = 0;
            return std::int32_t{0};
        };
    ChannelFixture f(Platform::Cryx, 0, [lib](const std::string&) { return lib; });
    f.ctx.HostHasGetField = true;
    TFields fields{};
    // The data read returns 0, but the status entry is NO_VALUE.
    EXPECT_EQ(f.Link().ReadSystemData(1, true, fields, 30), 0);  // the reading itself succeeds
    EXPECT_EQ(fields[1], NO_VALUE);
    int t = -5, h = -5, c = -5, x = -5;
    // ReadSystemStatus fails with 1 and leaves all four outputs at their -5 seed.
    EXPECT_EQ(f.Link().ReadSystemStatus(t, h, c, x), 1);
    EXPECT_EQ(std::vector<int>({t, h, c, x}), std::vector<int>(4, -5));
}

// On Benchex the status word packs three 8-bit values: 10 + 4·256 + 3·65536 = 197642.
TEST(ReadSystemStatus, Platform2EightBitFields) {
    ChannelFixture f(Platform::Benchex, 0);
    f.fake->tempStatus = 10;
    f.fake->fieldStatus = 4;
    f.fake->chamberStatus = 3;
    TFields fields{};
    EXPECT_EQ(f.Link().ReadSystemData(1, true, fields, 30), 0);
    EXPECT_DOUBLE_EQ(fields[1], 10 + 4 * 256 + 3 * 65536);
    EXPECT_DOUBLE_EQ(fields[5], 4.5);  // pressure
    int t = 0, h = 0, c = 0, x = 9;
    EXPECT_EQ(f.Link().ReadSystemStatus(t, h, c, x), 0);
    // Unpacking gives back 10, 4 and 3, and the fourth output is set to 0 over its seed of 9.
    EXPECT_EQ(std::vector<int>({t, h, c, x}), std::vector<int>({10, 4, 3, 0}));
}

// A failing GetField makes the read return 1 and leaves entries 1 and 3 at NO_VALUE. Entry 2 still
// gets 300.
TEST(ReadSystemData, FailedHostReadGivesNoStatusWord) {
    ChannelFixture f(Platform::Glacient, 0);
    f.fake->failing = {"GetField"};
    TFields fields{};
    EXPECT_EQ(f.Link().ReadSystemData(7, true, fields, 30), 1);
    EXPECT_EQ(fields[1], NO_VALUE);
    EXPECT_EQ(fields[3], NO_VALUE);
    EXPECT_DOUBLE_EQ(fields[2], 300);
}

// With an oven installed, fields[2] takes the simulator's data entry 1 (812.5) in place of the
// usual value.
TEST(ReadSystemData, OvenTemperatureReplacesEntry2) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    f.inputs.ovenInstalled = [] { return true; };
    f.inputs.simulator->SetDataEntry(1, 812.5);
    TFields fields{};
    EXPECT_EQ(f.Link().ReadSystemData(7, true, fields, 30), 0);
    EXPECT_DOUBLE_EQ(fields[2], 812.5);
}

// The merge hook runs only when DataMapping[0] is set and only on a GETDAT? reply; LINE? stays
// "60".
TEST(SendCommand, MapDataMergedIntoDataReplies) {
    struct Merge final : IMapDataMerge {
        void MergeCanMapData(std::string& reply) override { reply += "+map"; }
    };
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    f.inputs.mapMerge = std::make_shared<Merge>();
    EXPECT_EQ(f.Send("GETDAT? 0").second, "0,108000.00");
    f.data.DataMapping[0] = true;
    EXPECT_EQ(f.Send("GETDAT? 0").second, "0,108000.00+map");
    EXPECT_EQ(f.Send("LINE?").second, "60");
}

// SimulationFlags is the controller bit in each case. Mode 2 reads the host's macro state, while
// the other modes shown report running.
TEST(SequenceRunning, ByRunMode) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    EXPECT_TRUE(f.Link().SequenceRunning(true));
    // A submitted sequence runs for the simulated controller until it ends.
    f.ctx.SequenceRunMode = 1;
    EXPECT_TRUE(f.Link().SequenceRunning(false));
    f.ctx.SequenceRunMode = 2;
    f.fake->macroState = 0;
    // Mode 2 asks the host; macro state 0 means not running.
    EXPECT_FALSE(f.Link().SequenceRunning(true));
    f.fake->macroState = 3;
    EXPECT_TRUE(f.Link().SequenceRunning(false));
    // The host's macro state is also stored in ctx.MacroRunning.
    EXPECT_EQ(f.ctx.MacroRunning, 3);
}

// Expected pressures: simulated Cryx 11.5, Benchex host 4.5. Host result 1 still gives 4.5, host
// result 2 gives NO_VALUE, and an unloadable library gives NO_VALUE.
TEST(ReadPressure, ByPlatform) {
    ChannelFixture p1(Platform::Cryx, SimBit::Controller);
    EXPECT_DOUBLE_EQ(p1.Link().ReadPressure(), 11.5);
    ChannelFixture p2(Platform::Benchex, 0);
    EXPECT_DOUBLE_EQ(p2.Link().ReadPressure(), 4.5);
    p2.fake->pressureResult = 1;
    EXPECT_DOUBLE_EQ(p2.Link().ReadPressure(), 4.5);
    p2.fake->pressureResult = 2;
    EXPECT_EQ(p2.Link().ReadPressure(), NO_VALUE);
    ChannelFixture p3(Platform::Cryx, 0, [](const std::string&) { return nullptr; });
    EXPECT_EQ(p3.Link().ReadPressure(), NO_VALUE);
}

// The local stamp is kept as a double and formatted with exactly three decimals.
TEST(ControllerTime, LocalStampWithThreeDecimals) {
    ChannelFixture f(Platform::Cryx, SimBit::Controller);
    EXPECT_DOUBLE_EQ(f.Link().ControllerTime(), 12345.678);
    EXPECT_EQ(f.Link().ControllerTimeText(), "12345.678");
}

// Host, measurement, locate and thermometer threads send at once.
TEST(SendCommand, SerializedAcrossThreads) {
    // Cryx runs the simulated controller; Benchex goes through the fake host.
    for (Platform platform : {Platform::Cryx, Platform::Benchex}) {
        ChannelFixture f(platform, platform == Platform::Cryx ? SimBit::Controller : 0);
        f.data.TraceMode = 1;
        // Builds the link before the threads start so the lazy creation in Link() is not raced;
        // the threads then use f.link directly.
        f.Link();
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&f, &failures, i] {
                for (int n = 0; n < 200; ++n) {
                    std::string reply;
                    // Odd threads set the chamber, using values 0 to 5, while even threads query
                    // it.
                    const std::string cmd = i % 2 ? "CHAMBER " + std::to_string(n % 6) : "CHAMBER?";
                    if (f.link->SendCommand(cmd, reply) != 0) ++failures;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures, 0);
        if (platform == Platform::Benchex) {
            // 4 threads × 200 commands × 2 trace lines = 1600, so no line is lost or merged.
            EXPECT_EQ(f.trace->Lines().size(), 1600u);
        }
    }
}

}  // namespace
}  // namespace vsm
