/*
 * Builds a centering record from one controller reading, used as the start reading and, when
 * asked, also as the end reading.
 */
#include "positioning/LocateRecord.h"

namespace vsm {

LocateRecord BuildLocateRecord(int transportAction, double position, const TFields& reading,
                               double pressure, bool endReading) {
    LocateRecord r;
    r.fCryxFields1 = reading;
    if (endReading)
        r.fCryxFields2 = reading;
    else
        r.fCryxFields2.fill(NO_VALUE);
    r.fValid = true;
    // Time is item 0 of the reading and field is item 3. Temperature stays NO_VALUE, so its
    // minimum and maximum do too.
    r.fTime = reading[0];
    r.fTemperature = NO_VALUE;
    r.fField = reading[3];
    r.fPosition = position;
    r.fMinTemperature = r.fMaxTemperature = r.fTemperature;
    r.fMinField = r.fMaxField = r.fField;
    r.fMeasureType = transportAction;
    r.fPressure = pressure;
    return r;
}

}  // namespace vsm
