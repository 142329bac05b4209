#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vsm {

// The items of a comma list as the option's files and lines write them: commas and
// blanks (any character up to the space) separate items, double quotes group
// an item ("" inside quotes is one quote), and an empty place between two
// commas or after a final comma is an empty item.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace vsm
