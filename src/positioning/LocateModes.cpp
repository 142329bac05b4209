/*
 * Dispatches a locate command's mode to the positioning operation it names. Touchdown and a given
 * center both store the new center in the run state, show it through updateCenter and leave a
 * pending locate record. Move and quick travel hand their result straight back.
 */
#include "core/RunState.h"
#include "platform/StatusSink.h"
#include "positioning/CenteringState.h"
#include "positioning/Positioning.h"
#include "positioning/PositioningGuard.h"

namespace vsm {

int TPositioning::Locate(int mode, double center) {
    // This runs before the switch, so it happens for every mode, including 0 and unknown ones.
    in_.centering.ClearPendingLocate();
    switch (mode) {
        case 0:
            return 0;
        case 1: {
            double found = NO_VALUE;
            // On a failed touchdown the stored center stays as it was, and no record is made.
            const int result = Touchdown(found);
            if (result != 0) return result;
            in_.run.SampleLocation = found;
            if (in_.updateCenter) in_.updateCenter(found);
            MakeLocateRecord(TransportAction::Touchdown, found);
            return 0;
        }
        case 2:
            in_.status.ShowStatus(StatusLevel::Warning, "Scan locate is not available");
            return 1;
        case 3:
            in_.run.SampleLocation = center;
            if (in_.updateCenter) in_.updateCenter(center);
            MakeLocateRecord(TransportAction::GivenCenter, center);
            return 0;
        case 4:
            return MoveToPosition(center);
        case 5: {
            // Quick travel's center output is dropped, so mode 5 only moves the rod.
            double unused = NO_VALUE;
            return QuickTravel(unused);
        }
        default:
            return 1;
    }
}

}  // namespace vsm
