#pragma once

// The emulated instrument's example root, as the host lays it out for a run
// on a fresh machine.

#include <filesystem>

#include "host/ExampleRoot.h"

namespace vsm::test {

inline void LayOutExampleRoot(const std::filesystem::path& root) {
    host::LayOutExampleRoot(host::ExamplesFolder(), root);
}

}  // namespace vsm::test
