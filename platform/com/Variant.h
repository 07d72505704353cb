#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The part of the automation VARIANT the suite exchanges: integers for
// collection indexes and integer arrays for scribble lists. Other kinds are
// carried only as "something else", which callers refuse.
namespace zoq::platform::com {

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;

class Variant {
public:
    Variant() = default;
    static Variant fromI2(std::int16_t value);
    static Variant fromI4(std::int32_t value);
    static Variant fromI2Array(std::vector<std::int16_t> values);
    static Variant fromI4Array(std::vector<std::int32_t> values);
    // A value of a kind this layer does not carry (a string, a double …).
    static Variant other(VARTYPE type);

    VARTYPE vt() const { return vt_; }

    // The integer of a VT_I2 or VT_I4; nullopt for any other kind.
    std::optional<std::int32_t> integer() const;
    // The elements of a VT_ARRAY|VT_I2 (sign-extended) or VT_ARRAY|VT_I4;
    // nullopt for any other kind.
    std::optional<std::vector<std::int32_t>> integerArray() const;

    bool operator==(const Variant&) const = default;

private:
    VARTYPE vt_ = VT_EMPTY;
    std::int32_t scalar_ = 0;
    std::vector<std::int32_t> array_;
};

}  // namespace zoq::platform::com
