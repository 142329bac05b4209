#pragma once

#include <string>

namespace vsm {

class StatusSink;

// A status line of the bus manager: an error level (above 1) reads "CAN I/O
// Error, ...", any other non-zero level "CAN I/O Warning, ..." (log-only lines
// included), level 0 the text alone.
void ShowCanStatus(StatusSink& status, int level, const std::string& text);

}  // namespace vsm
