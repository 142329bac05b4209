/*
 * Builds VSM result blocks from PDOs 1 to 9 in an accumulator only the library thread touches.
 * Bits 0 to 8 of blockFlags_ record which PDOs arrived, and PDO 9 publishes the block to latest_
 * under resultsMutex_ when all nine bits are set. Readers take a published block once through
 * TakeLatestVsmResults. Each OnPdo copies the registered pointers and folding limits under
 * registryMutex_. ClearBlocks only raises an atomic flag, and the next OnPdo then resets the
 * accumulator.
 */
#include "can/ResultBlock.h"

#include "can/CanBytes.h"
#include "platform/NumberFormat.h"

namespace vsm {

void ResultBlock::SetForcCapture(IForcCapture* capture) {
    std::lock_guard lock(registryMutex_);
    forc_ = capture;
}
void ResultBlock::SetVsmParameterCache(IVsmParameterCache* cache) {
    std::lock_guard lock(registryMutex_);
    cache_ = cache;
}
void ResultBlock::SetAdcFolding(double midCounts, double maxCounts) {
    std::lock_guard lock(registryMutex_);
    midAdcCounts_ = midCounts;
    maxAdcCounts_ = maxCounts;
}

void ResultBlock::Reset() {
    accumulator_ = TVsmResults{};
    blockFlags_ = 0;
    // Only latest_ and coil_ are shared with readers. The accumulator and flags are cleared
    // without a lock.
    std::lock_guard lock(resultsMutex_);
    latest_ = TVsmResults{};
    coil_ = TCoilReading{};
}

bool ResultBlock::TakeLatestVsmResults(TVsmResults& block) {
    std::lock_guard lock(resultsMutex_);
    // Both 0 and 2 give false. Taking a block sets 0, so each complete block goes out once.
    if (latest_.valid != 1) return false;
    block = latest_;
    latest_.valid = 0;
    return true;
}

TVsmResults ResultBlock::LatestVsmResults() const {
    std::lock_guard lock(resultsMutex_);
    return latest_;
}

TCoilReading ResultBlock::CoilReading() const {
    std::lock_guard lock(resultsMutex_);
    return coil_;
}

void ResultBlock::ClearBlocks() {
    clearRequested_ = true;
    std::lock_guard lock(resultsMutex_);
    latest_.valid = 0;
}

void ResultBlock::OnPdo(int pdo, const std::array<std::uint8_t, 8>& d, double timeStamp) {
    // exchange reads and lowers the flag in one step, so one request resets the accumulator once.
    if (clearRequested_.exchange(false)) {
        accumulator_ = TVsmResults{};
        blockFlags_ = 0;
    }
    const bool twoAxis = switches_.twoAxis.load();
    TVsmResults& a = accumulator_;
    IVsmParameterCache* cache;
    IForcCapture* forc;
    double mid, max;
    {
        std::lock_guard lock(registryMutex_);
        cache = cache_;
        forc = forc_;
        mid = midAdcCounts_;
        max = maxAdcCounts_;
    }
    // Counts above mid are mirrored: with the defaults 32767 and 65535, 40000 becomes 25536, while
    // 1000 stays 1000.
    auto fold = [mid, max](std::uint16_t count) {
        return static_cast<float>(count > mid ? max + 1 - count : count);
    };
    switch (pdo) {
        case 1:
            // PDO 9 always sets the flags to 0, so a nonzero value here means the previous block
            // never reached PDO 9.
            if (blockFlags_ != 0) {
                // A block was left incomplete. Mark it, but never over a complete
                // block its reader has not taken yet.
                std::lock_guard lock(resultsMutex_);
                if (latest_.valid != 1) latest_.valid = 2;
            }
            a = TVsmResults{};
            blockFlags_ = 1;
            a.timestamp = timeStamp;
            a.signature = d[0];
            a.status = d[1];
            a.cycles = GetU16(d, 2);
            a.AdcCount = fold(GetU16(d, 6));
            a.AdcCount2 = fold(GetU16(d, 4));
            // Cycles are cached as parameter 16 and the signature as 53.
            if (cache) cache->CacheParameter(16, a.cycles);
            break;
        case 2:
            blockFlags_ |= 1 << 1;
            a.i1mean = GetF32(d, 0);
            a.q1mean = GetF32(d, 4);
            break;
        case 3:
            blockFlags_ |= 1 << 2;
            // With a single axis, the second axis's fields are stored as 0.
            a.i2mean = twoAxis ? GetF32(d, 0) : 0;
            a.q2mean = twoAxis ? GetF32(d, 4) : 0;
            break;
        case 4:
            blockFlags_ |= 1 << 3;
            a.imotmean = GetF32(d, 0);
            a.qmotmean = GetF32(d, 4);
            break;
        case 5:
            blockFlags_ |= 1 << 4;
            a.i1sqr = GetF32(d, 0);
            a.q1sqr = GetF32(d, 4);
            break;
        case 6:
            blockFlags_ |= 1 << 5;
            a.i2sqr = twoAxis ? GetF32(d, 0) : 0;
            a.q2sqr = twoAxis ? GetF32(d, 4) : 0;
            break;
        case 7:
            blockFlags_ |= 1 << 6;
            a.imotsqr = GetF32(d, 0);
            a.qmotsqr = GetF32(d, 4);
            break;
        case 8:
            blockFlags_ |= 1 << 7;
            a.iq1sqr = GetF32(d, 0);
            a.iqmotsqr = GetF32(d, 4);
            break;
        case 9: {
            a.iq2sqr = twoAxis ? GetF32(d, 0) : 0;
            if (cache) cache->CacheParameter(53, a.signature);
            // Bytes 4 and 5 of PDO 9 must repeat the low 16 bits of PDO 1's signature for bit 8 to
            // be set.
            if (GetU16(d, 4) == static_cast<std::uint16_t>(a.signature)) blockFlags_ |= 1 << 8;
            // 0x1FF needs all of bits 0 to 8. A repeated PDO only sets its bit again, and PDO 1
            // restarts the set.
            if (blockFlags_ == 0x1FF) {
                // The capture receives the same copy with valid 1, and it is called outside
                // resultsMutex_.
                TVsmResults block = a;
                block.valid = 1;
                {
                    std::lock_guard lock(resultsMutex_);
                    latest_ = block;
                }
                if (forc) forc->AddVsmBlock(block, switches_.simPsuPdo.load());
            }
            // An incomplete block is dropped; the previous one keeps its flag.
            blockFlags_ = 0;
            if (trace_.On(CanTraceBit::Vsm)) {
                std::string line = "Data," + std::to_string(blockFlags_);
                for (float v : {a.i1mean, a.q1mean, a.i2mean, a.q2mean, a.imotmean, a.qmotmean,
                                a.i1sqr, a.q1sqr, a.i2sqr, a.q2sqr, a.imotsqr, a.qmotsqr, a.iq1sqr,
                                a.iq2sqr, a.iqmotsqr})
                    line += "," + FormatGeneral(v, 7);
                line += "," + std::to_string(a.cycles);
                trace_(line);
            }
            break;
        }
        case 10: {
            std::lock_guard lock(resultsMutex_);
            // The coil fields are written under resultsMutex_ because CoilReading reads them from
            // other threads.
            coil_.CoilTimeStamp = timeStamp;
            coil_.CoilResistance = GetF32(d, 0);
            coil_.CoilStatus = d[4];
            break;
        }
        default:  // 11 and others: not received here
            break;
    }
}

}  // namespace vsm
