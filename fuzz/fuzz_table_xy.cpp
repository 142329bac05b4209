// TTableXY text ("x1,y1,x2,y2,...") with either axis transform, then the
// curve read at points taken from the table and around it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/calibration/TableXY.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Byte 0 gives both axis transforms: its value modulo 3 for x, and its value divided by 3,
    // then modulo 3, for y. Byte 7 gives utype 1 and vtype 2.
    const std::int32_t utype = data[0] % 3;
    const std::int32_t vtype = (data[0] / 3) % 3;
    vsm::TTableXY table(utype, vtype);
    std::string why;
    table.Parse(vsm::fuzz::AsText(data + 1, size - 1), &why);
    table.Validate(&why);
    // Whatever the text, after parsing and validation the point count must lie between 0 and
    // MaxPoints.
    if (table.n() < 0 || table.n() > vsm::TTableXY::MaxPoints) __builtin_trap();
    double b = 0;
    // Points are counted from 1; each is probed at its own x, just above it, and midway to the
    // next point.
    for (int i = 1; i <= table.n(); ++i) {
        const double x = table.P(i).x;
        table.Interpret(x, b);
        table.Interpret(std::nextafter(x, HUGE_VAL), b);
        if (i < table.n()) table.Interpret((x + table.P(i + 1).x) / 2, b);
    }
    // The curve is then probed outside its range, at zero, at the extremes of double, at NaN and
    // at infinity.
    for (const double x :
         {table.XMin() - 1, table.XMax() + 1, 0.0, -1e308, 1e308, std::nan(""), HUGE_VAL})
        table.Interpret(x, b);
    return 0;
}
