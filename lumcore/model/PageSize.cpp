/*
 * Builds page sizes and refuses sides that are negative or not a number.
 */
#include "lumcore/model/PageSize.h"

#include <cmath>
#include <sstream>

#include "lumcore/base/Exception.h"

namespace Lumora {

PageSize::PageSize(float width, float height) : height_(height), width_(width) {
    validateSize(width, height);
}

void PageSize::validateSize(float width, float height) {
    // Comparisons with NaN are false, so the tests against 0 alone would let it through.
    if (width < 0 || height < 0 || std::isnan(width) || std::isnan(height)) {
        std::ostringstream message;
        message << "Attempt to create PageSize with negative dimension: " << width << ", "
                << height;
        throw InkException(message.str());
    }
}

}  // namespace Lumora
