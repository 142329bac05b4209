#pragma once

#include <string>
#include <string_view>

namespace vsm {

// Data files are written in the system's 8-bit code page (Windows-1252):
// "µ" and "°" take one byte each. Text inside the option is UTF-8.

// UTF-8 to the 8-bit code page; a character the code page lacks, or a byte
// that is no UTF-8, becomes "?".
std::string ToFileCodePage(std::string_view utf8);

// The 8-bit code page to UTF-8.
std::string FromFileCodePage(std::string_view bytes);

}  // namespace vsm
