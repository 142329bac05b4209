/*
 * Maps the motor module's parameter numbers to their CAN objects with a fixed table, and converts
 * values of scale -3 rows between millimetres and metres.
 */
#include "can/MotorParameters.h"

#include <array>

namespace vsm {
namespace {

using T = SdoType;

// Searched from the top; the first row with the number wins (17 writes the
// velocity limit, 16 reads it back from the same object).
constexpr std::array kMotorTable{
    SdoParameter{1, 0x1008, 0, T::Domain, 1, 0},   SdoParameter{2, 0x1009, 0, T::Domain, 1, 0},
    SdoParameter{3, 0x100A, 0, T::Domain, 1, 0},   SdoParameter{4, 0x2000, 0, T::U8, 1, 0},
    SdoParameter{5, 0x2003, 0, T::U8, 1, 0},       SdoParameter{6, 0x5FFF, 1, T::U32, 1, 0},
    SdoParameter{8, 0x6000, 1, T::U8, 1, 0},       SdoParameter{13, 0x6000, 2, T::Float, -3, 0},
    SdoParameter{25, 0x6000, 4, T::Float, 1, 0},   SdoParameter{20, 0x6001, 1, T::Float, -3, 0},
    SdoParameter{17, 0x6001, 2, T::Float, -3, 0},  SdoParameter{16, 0x6001, 2, T::Float, -3, 0},
    SdoParameter{15, 0x6001, 3, T::Float, -3, 0},  SdoParameter{22, 0x6001, 4, T::Float, -3, 0},
    SdoParameter{9, 0x6001, 5, T::U8, 1, 0},       SdoParameter{10, 0x6001, 6, T::U8, 1, 0},
    SdoParameter{11, 0x6002, 1, T::Float, 1, 0},   SdoParameter{18, 0x6002, 1, T::Float, 1, 0},
    SdoParameter{12, 0x6002, 2, T::Float, -3, 0},  SdoParameter{35, 0x6002, 4, T::U16, 1, 0},
    SdoParameter{28, 0x6003, 1, T::U8, 1, 0},      SdoParameter{29, 0x6003, 2, T::U16, 1, 0},
    SdoParameter{30, 0x6003, 3, T::Domain, 1, 16}, SdoParameter{31, 0x6003, 5, T::U8, 1, 0},
    SdoParameter{32, 0x6003, 6, T::U16, 1, 0},     SdoParameter{33, 0x6003, 7, T::U8, 1, 0},
    SdoParameter{34, 0x6003, 8, T::U8, 1, 0},      SdoParameter{36, 0x6005, 0, T::U16, 1, 0},
    SdoParameter{37, 0x6007, 1, T::Float, 1, 0},   SdoParameter{38, 0x6007, 2, T::Float, 1, 0},
    SdoParameter{39, 0x6007, 3, T::Float, 1, 0},   SdoParameter{40, 0x6007, 4, T::Float, 1, 0},
    SdoParameter{41, 0x6007, 5, T::Float, 1, 0},   SdoParameter{47, 0x600B, 1, T::Float, 1, 0},
    SdoParameter{24, 0x600B, 2, T::Float, 1, 0},   SdoParameter{14, 0x600E, 0, T::Boolean, 1, 0},
    SdoParameter{42, 0x6010, 1, T::Float, 1, 0},   SdoParameter{45, 0x6012, 1, T::U8, 1, 0},
    SdoParameter{46, 0x6012, 4, T::U8, 1, 0},      SdoParameter{19, 0x6013, 1, T::Float, -3, 0},
    SdoParameter{23, 0x6013, 2, T::Float, -3, 0},  SdoParameter{26, 0x6013, 3, T::Float, 1, 0},
    SdoParameter{27, 0x6013, 4, T::Float, 1, 0},   SdoParameter{44, 0x5D01, 4, T::Float, 1, 0},
    SdoParameter{43, 0x5D01, 12, T::Float, 1, 0},
};

}  // namespace

// A linear scan that returns a copy of the first matching row. Numbers 11 and 18 both resolve to
// 0x6002/1. Numbers 0, 7 and 21, and any number of 48 or more, have no row.
std::optional<SdoParameter> MotorParameter(int number) {
    for (const SdoParameter& p : kMotorTable)
        if (p.number == number) return p;
    return std::nullopt;
}

// Only scale -3 changes the value: 250 becomes 0.25. Every other scale passes it through
// unchanged.
double ToModuleUnits(const SdoParameter& p, double value) {
    return p.scale == -3 ? value * 0.001 : value;
}

// This is the inverse of ToModuleUnits: 0.25 becomes 250, within floating-point rounding.
double FromModuleUnits(const SdoParameter& p, double value) {
    return p.scale == -3 ? value / 0.001 : value;
}

}  // namespace vsm
