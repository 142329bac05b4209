/*
 * Exports the plugin's three entry points but reports version 999, so the loader must refuse it by
 * version.
 */
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t VsmOptionInterfaceVersion() {
    return 999;
}
__attribute__((visibility("default"))) void* VsmCreateOption(const void*) {
    return nullptr;
}
__attribute__((visibility("default"))) void VsmDestroyOption(void*) {}
}
