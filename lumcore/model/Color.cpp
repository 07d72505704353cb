/*
 * Packs a colour into one stream integer, unpacks it again and prints its channels.
 */
#include "lumcore/model/Color.h"

#include <ostream>

#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"

namespace Lumora {

void Color::marshallColor(InkOutputStream& out) const {
    // The channels widen to int before the sum, which peaks at 16777215; (255, 128, 0) gives
    // 33023.
    out.writeInt(static_cast<std::int32_t>(red_ + green_ * 256 + blue_ * 65536));
}

void Color::demarshallColor(InkInputStream& in) {
    const auto value = in.readUnsignedInt();
    setColor(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16));
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
    // Widened to unsigned because a uint8_t would print as a character.
    return os << std::hex << unsigned{c.getRedValue()} << ' ' << unsigned{c.getGreenValue()} << ' '
              << unsigned{c.getBlueValue()} << std::dec;
}

}  // namespace Lumora
