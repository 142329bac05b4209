#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vsm {

class Clock;

// The controller trace: one line per exchange, kind 0 written, 1 read. Every
// thread adds to it; implementations lock.
class IControllerTrace {
  public:
    virtual ~IControllerTrace() = default;
    virtual void AddTrace(int kind, const std::string& line) = 0;
};

// A bounded, locked list of trace lines, until the trace window takes them.
class ControllerTraceBuffer final : public IControllerTrace {
  public:
    struct Line {
        int kind;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    explicit ControllerTraceBuffer(std::size_t capacity = 10000) : capacity_(capacity) {}
    void AddTrace(int kind, const std::string& line) override;
    std::vector<Line> Lines() const;
    void Clear();

  private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
};

// The time stamp of controller readings and traces (the CAN library's
// VX_TimeStamp once the bus is built). Any thread.
class IControllerTimeStamp {
  public:
    virtual ~IControllerTimeStamp() = default;
    virtual double VX_TimeStamp() = 0;
};

// Seconds on the shared clock.
class ClockTimeStamp final : public IControllerTimeStamp {
  public:
    explicit ClockTimeStamp(const Clock& clock) : clock_(clock) {}
    double VX_TimeStamp() override;

  private:
    const Clock& clock_;
};

// Merges the mapped CAN channels of data-map set 0 into a "GETDAT?" reply
// (GetCanMapData then MergeCanMapData). Any thread.
class IMapDataMerge {
  public:
    virtual ~IMapDataMerge() = default;
    virtual void MergeCanMapData(std::string& reply) = 0;
};

// Until the bus manager merges map data, a reply stays as it came.
class NoMapDataMerge final : public IMapDataMerge {
  public:
    void MergeCanMapData(std::string&) override {}
};

// The platform-2 base module's objects the translation reads and writes
// (19, 37, 41 read or written as numbers; 15 the thermometer selection).
// 0 success, else the module's code.
class IBaseModuleObjects {
  public:
    virtual ~IBaseModuleObjects() = default;
    virtual int ReadObject(int object, double& value) = 0;
    virtual int WriteObject(int object, double value) = 0;
    // Loads the base module's two temperature-control parameter sets.
    virtual int LoadTemperatureControlSets() = 0;
};

// The coil thermometer's data item, when it provides one. Any thread.
class ICoilThermometerItem {
  public:
    virtual ~ICoilThermometerItem() = default;
    // The data item it stands in for (UserTempIx), -1 when none.
    virtual int DataItem() const = 0;
    virtual double LatestTemperature() const = 0;
};

// The instrument limits the dialogs check against and the simulator reports.
struct TInstrumentLimits {
    double LowestField = -160000;
    double HighestField = 160000;
    double SmallestFieldStep = 0.01;
    double LowestFieldRate = 1;
    double HighestFieldRate = 1000;
    double LowestTemperature = 1.7;
    double HighestTemperature = 400;
    double SmallestTemperatureStep = 0.001;
    double LowestTemperatureRate = 0.001;
    double HighestTemperatureRate = 20;
};

}  // namespace vsm
