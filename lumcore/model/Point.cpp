/*
 * Writes points to a stream, either as a status line or as a bare pair of coordinates.
 */
#include "lumcore/model/Point.h"

#include <ostream>

#include "lumcore/base/Handle.h"

namespace Lumora {

void Point::status(const char* prefix, std::ostream& os) const {
    detail::writeHandleStatus(prefix, os, this, 1);
}

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << '(' << p.x() << ", " << p.y() << ')';
}

}  // namespace Lumora
