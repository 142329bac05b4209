#include "measure/MeasureRequest.h"

#include "sequence/MeasureCmd.h"

namespace vsm {

MeasureRequest MeasureRequest::FromCommand(const TMeasureCmd& command) {
    MeasureRequest r;
    r.DataFlags = command.DataFlags;
    r.VmapFlags = command.VmapFlags;
    r.MeasureType = command.MeasureType;
    r.Duration = command.Duration;
    r.Interval = command.Interval;
    r.Frequency = command.Frequency;
    r.Amplitude = command.Amplitude;
    r.AutorangeMode = command.AutorangeMode;
    r.FixedGain = command.FixedGain;
    r.Interactive = command.Interactive;
    r.TestModeData = command.TestModeData;
    return r;
}

}  // namespace vsm
