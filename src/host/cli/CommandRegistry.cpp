/*
 * The registry is a function-local static built on first call, so registrations made from other
 * files' static initializers always find it constructed.
 */
#include "host/cli/CommandRegistry.h"

namespace vsm::cli {

std::vector<AddCommand>& CommandRegistry() {
    static std::vector<AddCommand> registry;
    return registry;
}

}  // namespace vsm::cli
