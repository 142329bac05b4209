// Data-file headers: the check of an existing file and the reading of its
// title, units and sample description, as the data-file choice does.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "measure/DataFileHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vsm;
    const auto file = fuzz::ScratchDir() / "header.dat";
    fuzz::WriteFile(file, fuzz::AsText(data, size));
    const int check = CheckDataFile(file, "ZEDOD,VSM,2.0,3.0");
    if (check != DataFileCheck::Good && check != DataFileCheck::NotADataFile &&
        check != DataFileCheck::Unreadable)
        __builtin_trap();
    TDataFileHeaderContents contents;
    ReadDataFileHeaderContents(file, contents);
    const double mass = SampleMassFromText(contents.sample.sMass);
    if (!(mass > 0)) __builtin_trap();
    return 0;
}
