#include "lumcore/model/Point.h"

#include <ostream>

namespace Lumora {

PointValue::~PointValue() = default;

Point::Point(float x, float y) : value_(makeHandle<PointValue>(x, y)) {}

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << '(' << p.x() << ", " << p.y() << ')';
}

}  // namespace Lumora
