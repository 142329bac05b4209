/*
 * Forwards each measurement output step to the shared free functions, with the stored moment
 * context, a freshly fetched line context and the current data file.
 */
#include "measure/DataFileOutput.h"

#include "measure/DataFiles.h"

namespace vsm {

int DataFileOutput::ComputeResults(TVsmMeasurement& measurement) {
    return vsm::ComputeResults(measurement, moment_);
}

std::string DataFileOutput::FormatDataLine(TVsmMeasurement& measurement) {
    return vsm::FormatDataLine(measurement, line_(), readings_);
}

int DataFileOutput::AppendDataLine(bool interactive, const std::string& line) {
    return files_.AppendDataLine(interactive, files_.CurrentDataFile(), AppendKind::Data, line);
}

}  // namespace vsm
