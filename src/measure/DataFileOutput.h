#pragma once

#include <functional>

#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"
#include "measure/MeasureSeams.h"

namespace vsm {

class TDataFiles;

// Computed measurements through the moment computation and the data-line
// format into the current data file.
class DataFileOutput final : public IMeasurementOutput {
  public:
    // `line` gives the line's context as it is now: the bus may fall back to
    // simulation after the output was made.
    DataFileOutput(TMomentContext moment, std::function<TDataLineContext()> line,
                   IDataLineReadings& readings, TDataFiles& files)
        : moment_(std::move(moment)), line_(std::move(line)), readings_(readings), files_(files) {}

    int ComputeResults(TVsmMeasurement& measurement) override;
    std::string FormatDataLine(TVsmMeasurement& measurement) override;
    int AppendDataLine(bool interactive, const std::string& line) override;

  private:
    TMomentContext moment_;
    std::function<TDataLineContext()> line_;
    IDataLineReadings& readings_;
    TDataFiles& files_;
};

}  // namespace vsm
