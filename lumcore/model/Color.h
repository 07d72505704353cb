#pragma once

#include <cstdint>
#include <iosfwd>

namespace Lumora {

class InkInputStream;
class InkOutputStream;

// An RGB colour of 8 bits a channel; black by default.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : red_(red), green_(green), blue_(blue) {}

    constexpr std::uint8_t getRedValue() const { return red_; }
    constexpr std::uint8_t getGreenValue() const { return green_; }
    constexpr std::uint8_t getBlueValue() const { return blue_; }
    void setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        red_ = red;
        green_ = green;
        blue_ = blue;
    }

    // One int, red + green * 256 + blue * 65536, in the stream's byte order.
    void marshallColor(InkOutputStream& out) const;
    // Takes the three low bytes of the int read; the top byte is ignored.
    void demarshallColor(InkInputStream& in);

    static const Color black;
    static const Color white;
    static const Color red;
    static const Color yellow;
    static const Color green;
    static const Color cyan;
    static const Color blue;
    static const Color magenta;
    static const Color grey;

    friend constexpr bool operator==(const Color&, const Color&) = default;

private:
    std::uint8_t red_ = 0;
    std::uint8_t green_ = 0;
    std::uint8_t blue_ = 0;
};

inline constexpr Color Color::black{0, 0, 0};
inline constexpr Color Color::white{255, 255, 255};
inline constexpr Color Color::red{255, 0, 0};
inline constexpr Color Color::yellow{255, 255, 0};
inline constexpr Color Color::green{0, 255, 0};
inline constexpr Color Color::cyan{0, 255, 255};
inline constexpr Color Color::blue{0, 0, 255};
inline constexpr Color Color::magenta{255, 0, 255};
inline constexpr Color Color::grey{128, 128, 128};

// Writes red, green and blue as lower-case hex without padding ("ff 80 0"),
// then leaves the stream in decimal.
std::ostream& operator<<(std::ostream& os, const Color& c);

}  // namespace Lumora
