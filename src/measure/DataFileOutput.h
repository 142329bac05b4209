#pragma once

#include "measure/ComputeResults.h"
#include "measure/DataFileFormat.h"
#include "measure/MeasureSeams.h"

namespace vsm {

class TDataFiles;

// Computed measurements through the moment computation and the data-line
// format into the current data file.
class DataFileOutput final : public IMeasurementOutput {
  public:
    DataFileOutput(TMomentContext moment, TDataLineContext line, IDataLineReadings& readings,
                   TDataFiles& files)
        : moment_(std::move(moment)), line_(line), readings_(readings), files_(files) {}

    int ComputeResults(TVsmMeasurement& measurement) override;
    std::string FormatDataLine(TVsmMeasurement& measurement) override;
    int AppendDataLine(bool interactive, const std::string& line) override;

  private:
    TMomentContext moment_;
    TDataLineContext line_;
    IDataLineReadings& readings_;
    TDataFiles& files_;
};

}  // namespace vsm
