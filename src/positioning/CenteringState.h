#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/NoValue.h"
#include "positioning/LocateRecord.h"

namespace vsm {

struct TSystemData;

// Where automatic centering measures from: the millisecond clock, the
// temperature (K) and the field (Oe) at the last centering.
struct CenteringReference {
    double time = 0;
    double temperature = 0;
    double field = 0;
};

// The thresholds and method of automatic centering.
struct AutoCentering {
    int mode = 1;                     // 0 off, else the Locate mode used
    double timeThreshold = 0;         // min; not used when <= 0
    double temperatureThreshold = 0;  // K
    double fieldThreshold = 0;        // Oe
};

// The process-wide positioning and centering state, one per option instance.
// Any thread: the flags are atomic, the records are copied under a lock.
class CenteringState {
  public:
    // Sets the values the control center starts with: automatic touchdown,
    // thresholds from the settings, reference and pending values cleared.
    void Initialize(const TSystemData& settings);

    // Set by a caller to abort a running move; cleared as each operation starts.
    std::atomic<bool> LocateCancel{false};
    // Bottom of the last touchdown, NO_VALUE when none; the next computed
    // measurement takes it into its comment.
    std::atomic<double> PendingTouchdownPosition{NO_VALUE};
    // A locate left for the measurement thread: kind (1 touchdown ... 5 home)
    // while above 0.
    std::atomic<int> LocatePending{0};
    std::atomic<int> PendingLocateKind{0};

    AutoCentering Auto() const;
    void SetAuto(const AutoCentering& a);
    void SetAutoMode(int mode);

    CenteringReference Reference() const;
    void SetReference(const CenteringReference& r);

    // The record of the last centering event and its data line (empty until
    // the data-file formatter is attached); nullopt when cleared.
    std::optional<LocateRecord> PendingLocateRecord() const;
    std::string PendingLocateLine() const;
    void SetPendingLocate(const LocateRecord& record, std::string line);
    void ClearPendingLocate();

  private:
    mutable std::mutex mutex_;
    AutoCentering auto_;
    CenteringReference reference_;
    std::optional<LocateRecord> pendingRecord_;
    std::string pendingLine_;
};

}  // namespace vsm
