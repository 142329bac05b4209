#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "can/CanTrace.h"

namespace vsm {

// The VSM module's result block of one run of cycles, as the PDO assembly
// fills it field by field.
struct TVsmResults {
    float i1mean = 0, q1mean = 0, i2mean = 0, q2mean = 0, imotmean = 0, qmotmean = 0;
    float i1sqr = 0, q1sqr = 0, i2sqr = 0, q2sqr = 0, imotsqr = 0, qmotsqr = 0;
    float iq1sqr = 0, iq2sqr = 0, iqmotsqr = 0;
    std::uint8_t status = 0;
    float AdcSignal = 0, AdcSignal2 = 0;
    float AdcCount = 0, AdcCount2 = 0;
    std::int32_t signature = 0;
    std::int32_t cycles = 0;
    // Hand-over flag: 1 a complete block not yet taken, 0 taken or none,
    // 2 a block was dropped incomplete while no complete one was waiting.
    std::int32_t valid = 0;
    double timestamp = 0;
};

// The coil thermometer's reading by PDO 10.
struct TCoilReading {
    double CoilTimeStamp = 0;
    float CoilResistance = 0;
    std::uint8_t CoilStatus = 0;
};

// Where complete blocks and field points go during FORC acquisition; it locks
// its own buffers. Library thread; must not block.
class IForcCapture {
  public:
    virtual ~IForcCapture() = default;
    virtual void AddVsmBlock(const TVsmResults& block, bool withSimulatedPsuPoint) = 0;
    virtual void AddFieldPoint(double timeStamp, float value, std::uint16_t raw) = 0;
};

// The VSM module's parameter cache (cycles 16, signature 53). Library thread.
class IVsmParameterCache {
  public:
    virtual ~IVsmParameterCache() = default;
    virtual void CacheParameter(int number, double value) = 0;
};

// Assembles the VSM node's PDOs 1 to 9 into a result block and hands each
// complete block over whole and once; keeps the coil reading of PDO 10.
class ResultBlock {
  public:
    ResultBlock(const CanSwitches& switches, const CanTrace& trace)
        : switches_(switches), trace_(trace) {}
    ResultBlock(const ResultBlock&) = delete;
    ResultBlock& operator=(const ResultBlock&) = delete;

    // Registration, before the bus runs.
    void SetForcCapture(IForcCapture* capture);
    void SetVsmParameterCache(IVsmParameterCache* cache);
    void SetAdcFolding(double midCounts, double maxCounts);

    // Forgets the block being assembled and the one waiting; while no
    // callback runs (the card closed).
    void Reset();
    // Forgets the block being assembled (at the next PDO, on the library's
    // thread) and the one waiting. Any thread.
    void ClearBlocks();

    // Library thread: one PDO of the VSM node, zero-filled to 8 bytes.
    void OnPdo(int pdo, const std::array<std::uint8_t, 8>& data, double timeStamp);

    // The reader (measurement thread): copies the block and clears its flag,
    // all under one lock; false when none is waiting.
    bool TakeLatestVsmResults(TVsmResults& block);
    TVsmResults LatestVsmResults() const;
    TCoilReading CoilReading() const;

  private:
    const CanSwitches& switches_;
    const CanTrace& trace_;

    mutable std::mutex registryMutex_;
    IForcCapture* forc_ = nullptr;
    IVsmParameterCache* cache_ = nullptr;
    double midAdcCounts_ = 32767, maxAdcCounts_ = 65535;

    std::atomic<bool> clearRequested_{false};
    // Library thread only.
    TVsmResults accumulator_;
    int blockFlags_ = 0;

    mutable std::mutex resultsMutex_;
    TVsmResults latest_;
    TCoilReading coil_;
};

}  // namespace vsm
