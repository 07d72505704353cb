#include <cstring>

#ifndef QOLVAR32_VERSION
#define QOLVAR32_VERSION "4.0.0.0"
#endif

// The planner product's version library: only its version block is read.
extern "C" __attribute__((visibility("default"))) const char* ZoqVersionQuery(const char* query) {
    if (query != nullptr && std::strcmp(query, "\\StringFileInfo\\040904E4\\FileVersion") == 0) {
        return QOLVAR32_VERSION;
    }
    return nullptr;
}
