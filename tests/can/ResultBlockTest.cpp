// The VSM result block: assembly of PDOs 1 to 9, the hand-over, PDO 10.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "can/CanTrace.h"
#include "can/ResultBlock.h"

namespace vsm::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs two floats into 8 bytes in host layout, the form in which PDOs 2 to 9 carry two values.
Bytes Floats(float a, float b) {
    Bytes d(8);
    std::memcpy(d.data(), &a, 4);
    std::memcpy(d.data() + 4, &b, 4);
    return d;
}

class ResultBlockTest : public ::testing::Test {
  protected:
    // One PDO as the card hands it on: zero-filled to 8 bytes.
    void Pdo(int pdo, const Bytes& data, double timeStamp = 0) {
        // Shorter data is zero-padded and longer data is cut at 8 bytes, so the block sees exactly
        // 8 bytes.
        std::array<std::uint8_t, 8> d{};
        std::memcpy(d.data(), data.data(), std::min<std::size_t>(data.size(), 8));
        block.OnPdo(pdo, d, timeStamp);
    }
    // The nine PDOs of one block; pdo `skip` left out.
    void PushBlock(std::uint8_t signature, float base, int skip = 0, int trailerSignature = -1) {
        // PDO 1 carries the signature in byte 0, cycles 100 in bytes 2 and 3, and the counts in
        // bytes 4-5 and 6-7. PDOs 2 to 8 carry base+p and base+p+0.5. PDO 9 carries base+9 and a
        // trailing signature in byte 4. With base 1, PDO 2 holds 3.0 and 3.5.
        for (int p = 1; p <= 9; ++p) {
            if (p == skip) continue;
            Bytes d;
            if (p == 1) {
                d = {signature, 0, 100, 0, 10, 0, 20, 0};  // cycles 100, counts 10 and 20
            } else if (p == 9) {
                d = Floats(base + 9, 0);
                // Any trailerSignature other than -1 makes PDO 9 disagree with PDO 1.
                const int s = trailerSignature < 0 ? signature : trailerSignature;
                d[4] = static_cast<std::uint8_t>(s);
                d[5] = 0;
            } else {
                d = Floats(base + static_cast<float>(p), base + static_cast<float>(p) + 0.5f);
            }
            Pdo(p, d);
        }
    }

    CanSwitches switches;
    CanTrace trace{switches, {}};
    ResultBlock block{switches, trace};
};

// With base 1, i1mean and q1mean come from PDO 2 (3.0, 3.5), i1sqr from PDO 5 (6.0), and iq1sqr
// and iqmotsqr from PDO 8 (9.0, 9.5). AdcCount2 comes from bytes 4-5 and AdcCount from bytes 6-7.
TEST_F(ResultBlockTest, CompleteBlockIsHandedOverOnce) {
    PushBlock(7, 1.0f);
    TVsmResults r;
    ASSERT_TRUE(block.TakeLatestVsmResults(r));
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.signature, 7);
    EXPECT_EQ(r.cycles, 100);
    EXPECT_FLOAT_EQ(r.AdcCount2, 10);
    EXPECT_FLOAT_EQ(r.AdcCount, 20);
    EXPECT_FLOAT_EQ(r.i1mean, 3.0f);
    EXPECT_FLOAT_EQ(r.q1mean, 3.5f);
    EXPECT_FLOAT_EQ(r.i1sqr, 6.0f);
    EXPECT_FLOAT_EQ(r.iq1sqr, 9.0f);
    EXPECT_FLOAT_EQ(r.iqmotsqr, 9.5f);
    // Single-axis: the channel-2 values are zeros.
    EXPECT_EQ(r.i2mean, 0);
    EXPECT_EQ(r.q2sqr, 0);
    EXPECT_EQ(r.iq2sqr, 0);
    // A second take fails, because each complete block is handed over once.
    EXPECT_FALSE(block.TakeLatestVsmResults(r));
}

// With base 0, i2mean is PDO 3's first float (3.0), q2sqr is PDO 6's second (6.5), and iq2sqr is
// PDO 9's float (9.0).
TEST_F(ResultBlockTest, TwoAxisStoresChannelTwo) {
    switches.twoAxis = true;
    PushBlock(3, 0.0f);
    TVsmResults r;
    ASSERT_TRUE(block.TakeLatestVsmResults(r));
    EXPECT_FLOAT_EQ(r.i2mean, 3.0f);
    EXPECT_FLOAT_EQ(r.q2sqr, 6.5f);
    EXPECT_FLOAT_EQ(r.iq2sqr, 9.0f);
}

TEST_F(ResultBlockTest, IncompleteBlocksNeverReachTheReader) {
    struct Case {
        const char* what;
        int skip;
        int trailer;
    };
    // Each case spoils the second block in a different way: a gap in the middle, a trailer that
    // disagrees with PDO 1, or no PDO 1 to start the block.
    for (const Case c : {Case{"missing PDO 5", 5, -1}, Case{"bad signature", 0, 99},
                         Case{"missing PDO 1", 1, -1}}) {
        // A complete block first, taken by the reader.
        PushBlock(1, 0.0f);
        TVsmResults first;
        ASSERT_TRUE(block.TakeLatestVsmResults(first)) << c.what;
        PushBlock(2, 50.0f, c.skip, c.trailer);
        TVsmResults r;
        EXPECT_FALSE(block.TakeLatestVsmResults(r)) << c.what;
        // The stored results still show block 1, so the spoiled block never overwrote them.
        EXPECT_EQ(block.LatestVsmResults().signature, 1) << c.what;
        // An untaken complete block survives a following incomplete one.
        PushBlock(3, 0.0f);
        // Block 4 is spoiled, yet complete and untaken block 3 is still what the reader gets.
        PushBlock(4, 0.0f, c.skip, c.trailer);
        ASSERT_TRUE(block.TakeLatestVsmResults(r)) << c.what;
        EXPECT_EQ(r.signature, 3) << c.what;
    }
}

// A second PDO 1 arrives before block 5 is finished. The stored results then read valid 2, and
// nothing can be taken.
TEST_F(ResultBlockTest, ANewStartMarksTheDroppedBlock) {
    Pdo(1, {5, 0, 1, 0, 0, 0, 0, 0});
    Pdo(2, Floats(1, 2));
    Pdo(1, {6, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(block.LatestVsmResults().valid, 2);
    TVsmResults r;
    EXPECT_FALSE(block.TakeLatestVsmResults(r));
}

class RecordingForc final : public IForcCapture {
  public:
    void AddVsmBlock(const TVsmResults& b, bool withSimulatedPsuPoint) override {
        blocks.push_back({b.signature, withSimulatedPsuPoint});
    }
    void AddFieldPoint(double, float, std::uint16_t) override {}
    std::vector<std::pair<int, bool>> blocks;
};

class RecordingCache final : public IVsmParameterCache {
  public:
    void CacheParameter(int number, double value) override { cached.push_back({number, value}); }
    std::vector<std::pair<int, double>> cached;
};

// Block 7 is complete and block 8 lacks PDO 5. Only block 7 reaches the FORC capture, with the
// flag set by simPsuPdo. The cache receives parameters 16 and 53 with the cycles (100) and the
// signature for both blocks.
TEST_F(ResultBlockTest, CompleteBlocksReachTheForcCaptureAndTheParameterCache) {
    RecordingForc forc;
    RecordingCache cache;
    block.SetForcCapture(&forc);
    block.SetVsmParameterCache(&cache);
    switches.simPsuPdo = true;
    PushBlock(7, 0.0f);
    PushBlock(8, 0.0f, 5);
    EXPECT_EQ(forc.blocks, (std::vector<std::pair<int, bool>>{{7, true}}));
    EXPECT_EQ(cache.cached,
              (std::vector<std::pair<int, double>>{{16, 100}, {53, 7}, {16, 100}, {53, 8}}));
}

// With mid 1000 and maximum 1999, counts up to the mid pass through unchanged. Counts above it
// fold back: 1001 becomes 999 and 1999 becomes 1.
TEST_F(ResultBlockTest, AdcCountsAboveTheMidFoldBack) {
    struct Case {
        std::uint16_t count;
        float folded;
    };
    block.SetAdcFolding(1000, 1999);
    for (const Case c : {Case{10, 10}, Case{1000, 1000}, Case{1001, 999}, Case{1999, 1}}) {
        Pdo(1, {1, 0, 1, 0, static_cast<std::uint8_t>(c.count & 0xFF),
                static_cast<std::uint8_t>(c.count >> 8), static_cast<std::uint8_t>(c.count & 0xFF),
                static_cast<std::uint8_t>(c.count >> 8)});
        for (int p = 2; p <= 8; ++p) Pdo(p, Floats(0, 0));
        // Byte 4 holds 1, matching signature 1 in byte 0 of PDO 1, so each pass completes a block.
        Pdo(9, {0, 0, 0, 0, 1, 0, 0, 0});
        TVsmResults r;
        ASSERT_TRUE(block.TakeLatestVsmResults(r)) << c.count;
        EXPECT_FLOAT_EQ(r.AdcCount, c.folded) << c.count;
        EXPECT_FLOAT_EQ(r.AdcCount2, c.folded) << c.count;
    }
}

// PDO 10 stands apart from the block: the resistance float is in bytes 0-3, the status in byte 4,
// and the time stamp is the one passed with the PDO.
TEST_F(ResultBlockTest, Pdo10_IsTheCoilThermometerReading) {
    Bytes d = Floats(123.25f, 0);
    d[4] = 3;
    Pdo(10, d, 42.5);
    const TCoilReading c = block.CoilReading();
    EXPECT_DOUBLE_EQ(c.CoilTimeStamp, 42.5);
    EXPECT_FLOAT_EQ(c.CoilResistance, 123.25f);
    EXPECT_EQ(c.CoilStatus, 3);
}

TEST_F(ResultBlockTest, HandOver_ConcurrentReaderSeesEveryBlockWholeAndOnce) {
    constexpr int kBlocks = 300;
    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::thread reader([&] {
        TVsmResults r;
        // After done, the reader keeps going while a block is still marked valid 1, so the last
        // block is not missed.
        while (!done.load() || block.LatestVsmResults().valid == 1) {
            if (block.TakeLatestVsmResults(r)) {
                // Torn block: its fields come from one block.
                EXPECT_FLOAT_EQ(r.i1mean, static_cast<float>(r.cycles) + 2);
                EXPECT_FLOAT_EQ(r.iq1sqr, static_cast<float>(r.cycles) + 8);
                seen.push_back(r.cycles);
            } else {
                std::this_thread::yield();
            }
        }
    });
    int handed = 0;
    for (int b = 1; b <= kBlocks; ++b) {
        // The signature byte wraps past 255 in PDO 1 and in PDO 9 alike, so the two still match.
        // Cycles carry the full b in bytes 2 and 3.
        Pdo(1, {static_cast<std::uint8_t>(b), 0, static_cast<std::uint8_t>(b & 0xFF),
                static_cast<std::uint8_t>(b >> 8), 0, 0, 0, 0});
        for (int p = 2; p <= 8; ++p)
            Pdo(p, Floats(static_cast<float>(b + p), static_cast<float>(b + p)));
        Bytes nine = Floats(0, 0);
        nine[4] = static_cast<std::uint8_t>(b);
        Pdo(9, nine);
        // The writer spins until valid leaves 1, so a block is never overwritten before it is
        // taken. The reader must therefore see 1 to 300 in order.
        ++handed;
        // The next block only after this one was taken: nothing may be lost.
        while (block.LatestVsmResults().valid == 1) std::this_thread::yield();
    }
    done = true;
    reader.join();
    ASSERT_EQ(static_cast<int>(seen.size()), handed);
    for (int b = 1; b <= kBlocks; ++b) EXPECT_EQ(seen[static_cast<std::size_t>(b - 1)], b);
}

}  // namespace
}  // namespace vsm::test
