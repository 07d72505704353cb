#pragma once

#include <cstdint>
#include <limits>

namespace Lumora {

// The one range of page numbers. Device page numbers count from 1; pad files
// keep the page index (number minus 1) as a signed short, the narrowest store
// a page passes through. Device readers, the pad reader and writer and the
// transfer program all accept exactly this range, so that nothing one of them
// takes in is refused by the next.
namespace PageNumber {

constexpr std::int32_t maxIndex = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t max = maxIndex + 1;

}  // namespace PageNumber

}  // namespace Lumora
