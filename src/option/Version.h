#pragma once

#include <string>

namespace vsm {

// The option's file version, four dot-separated numbers.
const char* OptionFileVersion();

// "Release " + the version up to its last "." + " Build " + the rest; a
// version without "." gives "Release  Build " + all but its first character.
std::string OptionVersionText(const std::string& fileVersion);

}  // namespace vsm
