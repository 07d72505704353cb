/*
 * Holds TakesHandle's virtual destructor, through which the last handle deletes an object of a
 * derived class, and the stream output behind Handle::status.
 */
#include "lumcore/base/Handle.h"

#include <ostream>

namespace Lumora {

TakesHandle::~TakesHandle() = default;

namespace detail {

void writeHandleStatus(const char* prefix, std::ostream& os, const void* object,
                       std::int32_t refs) {
    os << (prefix ? prefix : "") << "  &data: " << object;
    // An empty handle has no count; status passes -1 for it, which is not printed.
    if (object) {
        os << ", Refs: " << refs;
    }
    os << '\n';
}

}  // namespace detail
}  // namespace Lumora
