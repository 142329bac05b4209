/*
 * Builds the request the measurement thread runs. FromCommand copies the measure values, and the
 * sweep builders start from it by passing the field or temperature command where a TMeasureCmd is
 * taken. They then add the sweep mode, the sweep kind and a copy of the sweep's command.
 */
#include "measure/MeasureRequest.h"

#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/MeasureCmd.h"

namespace vsm {

MeasureRequest MeasureRequest::FromCommand(const TMeasureCmd& command) {
    // The fields not copied here keep their defaults: Hysteresis and HysteresisType 0, and no
    // sweep command.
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

MeasureRequest MeasureRequest::FromFieldSweep(const THysteresisFieldCmd& command,
                                              std::int32_t hysteresis) {
    MeasureRequest r = FromCommand(command);
    r.Hysteresis = hysteresis;
    r.HysteresisType = 1;
    // A copy in shared ownership lets the thread keep the command after the caller's object
    // changes or goes away. It also keeps copying the request cheap.
    r.FieldSweep = std::make_shared<THysteresisFieldCmd>(command);
    return r;
}

MeasureRequest MeasureRequest::FromTemperatureSweep(const THysteresisTemprCmd& command,
                                                    std::int32_t hysteresis) {
    MeasureRequest r = FromCommand(command);
    r.Hysteresis = hysteresis;
    r.HysteresisType = 2;
    // Kind 2 with TemperatureSweep set is the pair StartSweep checks for.
    r.TemperatureSweep = std::make_shared<THysteresisTemprCmd>(command);
    return r;
}

}  // namespace vsm
