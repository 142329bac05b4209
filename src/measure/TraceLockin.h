#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "can/ResultBlock.h"
#include "controller/IControllerChannel.h"

namespace vsm {

// The values of one lock-in trace line.
struct LockinTraceValues {
    double localTimeSeconds = 0;  // local date and time, days × 86400
    TFields start{};              // the window's start reading
    double frequency = 0;         // setup frequency, Hz
    TVsmResults results;          // motor channel already the motor's phasor
};

// The file's header lines, column names included.
const std::vector<std::string>& TraceLockinHeader();

// 24 values in the general format: time, temperature, field, frequency, both
// channels' means over the unit motor phasor, then the raw means and squares
// of channel 1, 2 and the motor, then the ADC extremes of both channels.
std::string TraceLockinLine(const LockinTraceValues& values);

// Appends `line` to the trace file, starting a new file with its header.
// False with the reason when the file cannot be written.
bool TraceLockin(const std::filesystem::path& file, const std::string& line, std::string* error);

}  // namespace vsm
