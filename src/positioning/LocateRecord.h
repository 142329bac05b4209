#pragma once

#include <functional>
#include <string>

#include "controller/IControllerChannel.h"
#include "core/NoValue.h"

namespace vsm {

// Transport actions of the centering records.
namespace TransportAction {
constexpr int Touchdown = 2;
constexpr int Scan = 3;
constexpr int GivenCenter = 4;
}  // namespace TransportAction

// The measurement record of a centering event, with the fields such a record
// sets; the data file turns it into a line.
struct LocateRecord {
    TFields fCryxFields1{};  // the start reading
    TFields fCryxFields2{};  // the end reading; all NO_VALUE for a touchdown's record
    bool fValid = true;
    double fTime = NO_VALUE;
    double fTemperature = NO_VALUE;
    double fField = NO_VALUE;
    double fPosition = NO_VALUE;
    double fMinTemperature = NO_VALUE;
    double fMaxTemperature = NO_VALUE;
    double fMinField = NO_VALUE;
    double fMaxField = NO_VALUE;
    int fMeasureType = 0;  // the transport action
    double fPressure = NO_VALUE;
};

// Builds the record of a centering event from one reading of the controller's
// data items. `endReading`: the reading is also the end reading.
LocateRecord BuildLocateRecord(int transportAction, double position, const TFields& reading,
                               double pressure, bool endReading);

// Formats a record's data line; empty while no data file is attached.
using LocateLineFormatter = std::function<std::string(const LocateRecord&)>;

}  // namespace vsm
