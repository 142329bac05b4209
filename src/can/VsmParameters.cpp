/*
 * Maps each positive parameter number of the detection module to its object index, subindex, SDO
 * type and domain write length, using a fixed table searched from the front.
 */
#include "can/VsmParameters.h"

#include <array>

namespace vsm {
namespace {

// The rows are not sorted by number and the lookup returns the first match, so a duplicated number
// would only ever reach its first row. Rows numbered 0 can never be returned. Only 17 and 25 have
// a nonzero domainLength, 41 and 16 bytes.
constexpr std::array<VsmParameter, 36> kTable = {{
    {1, 0x1008, 0, SdoType::Domain, 0}, {2, 0x1009, 0, SdoType::Domain, 0},
    {3, 0x100A, 0, SdoType::Domain, 0}, {4, 0x2000, 0, SdoType::U8, 0},
    {5, 0x2003, 0, SdoType::U8, 0},     {6, 0x5FFF, 1, SdoType::U32, 0},
    {8, 0x6000, 1, SdoType::U8, 0},     {15, 0x6000, 2, SdoType::U16, 0},
    {19, 0x6000, 3, SdoType::U16, 0},   {21, 0x6000, 4, SdoType::U16, 0},
    {22, 0x6000, 5, SdoType::U16, 0},   {13, 0x6001, 1, SdoType::U16, 0},
    {14, 0x6002, 1, SdoType::U16, 0},   {0, 0x6003, 1, SdoType::Domain, 0},
    {0, 0x6003, 2, SdoType::Domain, 0}, {17, 0x6004, 1, SdoType::Domain, 41},
    {0, 0x6004, 2, SdoType::Domain, 0}, {25, 0x6004, 3, SdoType::Domain, 16},
    {16, 0x6004, 4, SdoType::U16, 0},   {10, 0x6005, 1, SdoType::Boolean, 0},
    {12, 0x1800, 2, SdoType::U8, 0},    {11, 0x6007, 1, SdoType::U8, 0},
    {20, 0x6008, 1, SdoType::Float, 0}, {9, 0x6008, 4, SdoType::U8, 0},
    {26, 0x6010, 1, SdoType::Float, 0}, {0, 0x6010, 2, SdoType::Float, 0},
    {18, 0x6011, 1, SdoType::U8, 0},    {33, 0x6020, 0, SdoType::U8, 0},
    {28, 0x6021, 1, SdoType::Float, 0}, {29, 0x6021, 2, SdoType::Float, 0},
    {30, 0x6021, 3, SdoType::Float, 0}, {27, 0x6040, 2, SdoType::Float, 0},
    {23, 0x6080, 1, SdoType::U16, 0},   {24, 0x6080, 2, SdoType::U16, 0},
    {32, 0x6021, 4, SdoType::U8, 0},    {31, 0x6021, 5, SdoType::Float, 0},
}};

}  // namespace

// Returns a pointer into the static table, which stays valid for the whole program. For example,
// 25 gives 0x6004/3, while the cache-only result numbers from 34 up give nullptr.
const VsmParameter* FindVsmParameter(int number) {
    // Without this guard, 0 would match the first placeholder row, 0x6003/1.
    if (number <= 0) return nullptr;
    for (const VsmParameter& p : kTable)
        if (p.number == number) return &p;
    return nullptr;
}

}  // namespace vsm
