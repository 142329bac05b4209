/*
 * Drives the emulated detection module as node 8 through the CANopen master fixture: identity,
 * sync-counter preset, cable test, result-block production and the coil thermometer, all by SDO.
 * Make builds a module with a constant rod, a fixed sample environment and a linear sample model,
 * attaches it and starts the library. Run advances the fixture clock and pumps the bus so the
 * module's timed work happens. The library is released before the node, both in the destructor and
 * between table cases.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../canlib/MasterFixture.h"
#include "sim/EmulatedDetection.h"

namespace vsm::sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

// A constant rod, so block timing depends only on the configured cycle count.
class FixedRod final : public IRodSource {
  public:
    RodState Rod() const override { return {5.35, 2, 40}; }
};

// The module's own objects through the CANopen master; the result blocks
// through the detection module class are tested with it (tests/can).
class EmulatedDetectionTest : public test::MasterFixture {
  protected:
    void Make(bool crossover, bool cable = false) {
        EmulatedDetectionConfig c;
        c.module.nodeId = 8;
        c.crossover = crossover;
        c.syncCableFitted = cable;
        SampleDescription sample;
        sample.model = SampleDescription::Model::Linear;
        sample.chi = 1e-6;
        node = std::make_unique<EmulatedDetection>(c, rod, environment, MakeSampleModel(sample),
                                                   sample);
        node->AttachTo(bus_);
        StartLibrary();
    }
    ~EmulatedDetectionTest() override {
        lib_.reset();
        node.reset();
    }
    // Little-endian two bytes: 200 gives {200, 0}.
    static Bytes U16(int v) {
        return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    }
    int ReadU16(std::uint16_t index, std::uint8_t sub) {
        const auto r = Read(8, index, sub);
        EXPECT_EQ(r.result, 0);
        // An empty or short reply gives -1, which fails any expected count.
        return r.data.size() >= 2 ? r.data[0] | r.data[1] << 8 : -1;
    }
    void Run(Duration d) {
        clock_.Advance(d);
        bus_.Pump();
    }

    FixedRod rod;
    FixedSampleEnvironment environment{1000, 300};
    std::unique_ptr<EmulatedDetection> node;
};

TEST_F(EmulatedDetectionTest, IdentifiesItsFlavour) {
    Make(false);
    const auto r = Read(8, 0x100A, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "VSM NO X 2.02.00");
}

TEST_F(EmulatedDetectionTest, TheSyncCounterFollowsThePreset) {
    struct Case {
        bool crossover;
        int reads;
    };
    // For the same preset of 200 written at 0x6000/4, sub 3 reads 200 with crossover and 100
    // without.
    for (const Case c : {Case{true, 200}, Case{false, 100}}) {
        SCOPED_TRACE(c.crossover);
        Make(c.crossover);
        ASSERT_EQ(Write(8, 0x6000, 4, U16(200)).first, 0);
        EXPECT_EQ(ReadU16(0x6000, 3), c.reads);
        // Tear down in the destructor's order before the next case calls Make again.
        lib_.reset();
        node.reset();
    }
}

TEST_F(EmulatedDetectionTest, TheCableTestSeesAFittedCable) {
    Make(false, true);
    ASSERT_EQ(Write(8, 0x6000, 5, U16(1)).first, 0);
    // Starting the test at 0x6000/5 with a fitted cable gives a result above 1; writing 0 clears
    // it.
    EXPECT_GT(ReadU16(0x6000, 5), 1);
    ASSERT_EQ(Write(8, 0x6000, 5, U16(0)).first, 0);
    EXPECT_EQ(ReadU16(0x6000, 5), 0);
}

// A block every `cycles` vibration periods while running; none after a stop
// or a reset of the module.
TEST_F(EmulatedDetectionTest, MakesABlockEveryCyclesPeriods) {
    Make(true);
    ASSERT_EQ(Write(8, 0x6000, 2, U16(20)).first, 0);
    ASSERT_EQ(Write(8, 0x6000, 1, {1}).first, 0);
    // With 20 cycles no block exists after 400 ms, and the first one appears once 500 ms have
    // passed.
    Run(400ms);
    EXPECT_EQ(node->BlocksMade(), 0);
    Run(100ms);
    EXPECT_EQ(node->BlocksMade(), 1);
    // 0x6005/1 flags a waiting block. Reading the 61-byte block at 0x6004/1 takes it, and the flag
    // drops back to 0.
    EXPECT_EQ(Read(8, 0x6005, 1).data, Bytes{1});
    EXPECT_EQ(Read(8, 0x6004, 1).data.size(), 61u);
    EXPECT_EQ(Read(8, 0x6005, 1).data, Bytes{0});  // taken
    EXPECT_EQ(ReadU16(0x6004, 4), 20);
    Run(500ms);
    EXPECT_EQ(node->BlocksMade(), 2);

    ASSERT_EQ(Write(8, 0x6000, 1, {0}).first, 0);
    Run(2s);
    EXPECT_EQ(node->BlocksMade(), 2);
    ASSERT_EQ(Write(8, 0x6000, 1, {1}).first, 0);
    // 0xEE, 0x26 little-endian is 0x26EE = 9966; after this reset no more blocks come, though the
    // running flag was set.
    ASSERT_EQ(Write(8, 0x5FFF, 1, {0xEE, 0x26, 0, 0}).first, 0);  // 9966: reset
    Run(2s);
    EXPECT_EQ(node->BlocksMade(), 2);
}

TEST_F(EmulatedDetectionTest, TheCoilThermometerReadsOnlyWhileExcited) {
    Make(true);
    auto reading = [&] {
        const auto r = Read(8, 0x6040, 2);
        float v = 0;
        std::memcpy(&v, r.data.data(), 4);
        return v;
    };
    EXPECT_EQ(reading(), -1.0f);
    ASSERT_EQ(Write(8, 0x6020, 0, {1}).first, 0);
    // With 300 from the environment: 100 * (1 + 0.00385 * 26.85) ≈ 110.337.
    EXPECT_NEAR(reading(), 100 * (1 + 0.00385 * (300 - 273.15)), 1e-3);
}

}  // namespace
}  // namespace vsm::sim
