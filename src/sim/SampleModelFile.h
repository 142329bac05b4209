#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/SampleModel.h"

namespace vsm::sim {

// A sample description that cannot be used; the text names the file, the
// line and the reason.
class SampleFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a sample description in the settings syntax: ";" starts a comment,
// one section "[SAMPLE]", KEY = VALUE lines (keys in any case). Keys not given
// keep DefaultSample()'s values. Throws SampleFileError for an unknown key or
// section, a value that does not read, or a missing MODEL.
SampleDescription ParseSampleDescription(std::string_view text, const std::string& name = "sample");
SampleDescription LoadSampleDescription(const std::filesystem::path& file);

}  // namespace vsm::sim
