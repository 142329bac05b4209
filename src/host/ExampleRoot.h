#pragma once

#include <filesystem>
#include <string>

namespace vsm::host {

// The examples folder of the source tree this host was built from.
std::filesystem::path ExamplesFolder();

// A root with neither a settings file nor a calibration file: a fresh
// machine's.
bool IsFreshRoot(const std::filesystem::path& root);

// Lays out the emulated instrument's root: the option's folders, the example
// settings (unless a settings file exists), calibration files (CR LF line
// ends) and the emulated modules' SROM tables. Throws std::runtime_error
// naming the file that could not be written.
void LayOutExampleRoot(const std::filesystem::path& examples, const std::filesystem::path& root);

// For a host on the emulated instrument, before the option starts: lays out a
// fresh root and says so; of a root with settings but no calibration file
// (the option would run on its defaults) says how to have it laid out.
// Nothing to say: empty.
std::string PrepareEmulatedRoot(const std::filesystem::path& root);

}  // namespace vsm::host
