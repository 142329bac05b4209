/*
 * Holds the centering state shared between threads: plain atomics for the flags and one mutex for
 * the compound records. Every accessor copies under that lock, so callers work on snapshots and
 * never on references into the state.
 */
#include "positioning/CenteringState.h"

#include "config/SystemSettings.h"

namespace vsm {

void CenteringState::Initialize(const TSystemData& settings) {
    // The atomics are reset before the lock is taken; they need none.
    LocateCancel = false;
    PendingTouchdownPosition = NO_VALUE;
    LocatePending = 0;
    PendingLocateKind = 0;
    std::lock_guard lock(mutex_);
    // Mode 1 turns automatic centering on with Locate mode 1; the three thresholds come straight
    // from the settings.
    auto_ = AutoCentering{1, settings.DeltaTime, settings.DeltaTemp, settings.DeltaField};
    // With reference time 0 the time threshold counts from clock time 0.
    reference_ = CenteringReference{};
    pendingRecord_.reset();
    pendingLine_.clear();
}

AutoCentering CenteringState::Auto() const {
    std::lock_guard lock(mutex_);
    return auto_;
}

void CenteringState::SetAuto(const AutoCentering& a) {
    std::lock_guard lock(mutex_);
    auto_ = a;
}

void CenteringState::SetAutoMode(int mode) {
    std::lock_guard lock(mutex_);
    // Changes only the mode; the thresholds stay as they are.
    auto_.mode = mode;
}

CenteringReference CenteringState::Reference() const {
    std::lock_guard lock(mutex_);
    return reference_;
}

void CenteringState::SetReference(const CenteringReference& r) {
    std::lock_guard lock(mutex_);
    reference_ = r;
}

std::optional<LocateRecord> CenteringState::PendingLocateRecord() const {
    std::lock_guard lock(mutex_);
    return pendingRecord_;
}

std::string CenteringState::PendingLocateLine() const {
    std::lock_guard lock(mutex_);
    return pendingLine_;
}

void CenteringState::SetPendingLocate(const LocateRecord& record, std::string line) {
    std::lock_guard lock(mutex_);
    pendingRecord_ = record;
    pendingLine_ = std::move(line);
}

void CenteringState::ClearPendingLocate() {
    std::lock_guard lock(mutex_);
    pendingRecord_.reset();
    pendingLine_.clear();
}

}  // namespace vsm
