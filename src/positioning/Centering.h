#pragma once

#include <functional>

#include "measure/ICentering.h"

namespace vsm {

class CenteringState;
class TPositioning;
struct RunState;

// What the locate command's data-file update does: appends the record of a
// centering (locate type 1 touchdown, 2 scan, 3 given center) at `location`
// to the sequence's data file; 0 written, 1 not.
using LocateDatafileUpdate = std::function<int(int locateType, double location)>;

// Automatic centering and the pending locate, for the measurement thread.
class TCentering final : public ICentering {
  public:
    TCentering(TPositioning& positioning, CenteringState& state, RunState& run,
               LocateDatafileUpdate updateDatafile = {});

    int CenteringDue() override;
    int Recenter() override;
    int LocatePending() const override;
    int RunPendingLocate() override;
    double TakePendingTouchdownPosition() override;

    // The locate command, while a continuous measurement runs: leaves the
    // locate for the measurement thread. Any thread.
    void SetPendingLocate(int kind);

  private:
    // Locate(kind) in measuring state 3; the datafile record on success.
    int LocateInMeasurement(int kind);

    TPositioning& positioning_;
    CenteringState& state_;
    RunState& run_;
    LocateDatafileUpdate updateDatafile_;
};

}  // namespace vsm
