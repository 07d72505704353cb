#pragma once

// The C entry points a resource library (QVResources, QuenbyRes, …) exports.
// A resource library is a shared object that defines both functions; the
// program loads it by name (see ResourceLibrary).

#include <stddef.h>

#define ZOQ_RESOURCE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The string of `id` as NUL-terminated UTF-8, or null when the table has none.
// The text lives as long as the library stays loaded.
ZOQ_RESOURCE_EXPORT const char* ZoqResourceString(unsigned id);

// The picture of `id` (the bytes of a PNG, BMP or ICO file): sets *data and
// *size and returns 1, or returns 0 when there is none.
ZOQ_RESOURCE_EXPORT int ZoqResourcePicture(unsigned id, const unsigned char** data, size_t* size);

// Optional: the root of the library's Qt resources (":/QVLabels") for a
// library whose templates must not meet a host's templates of the same ids.
ZOQ_RESOURCE_EXPORT const char* ZoqResourceRoot(void);

#ifdef __cplusplus
}  // extern "C"

namespace zoq::platform {

// One row of a string table, for resource libraries that keep theirs as an array.
struct ResourceStringEntry {
    unsigned id;
    const char* text;
};

// The text of `id` in `table`, or null: the usual body of ZoqResourceString.
template <size_t N>
const char* findResourceString(const ResourceStringEntry (&table)[N], unsigned id) {
    for (const ResourceStringEntry& entry : table) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

}  // namespace zoq::platform
#endif
