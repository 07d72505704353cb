#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Object.h"

// The part of the automation VARIANT the suite exchanges: integers, booleans,
// strings, object references, and integer and byte arrays. Other kinds are
// carried only as "something else", which callers refuse.
namespace zoq::platform::com {

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class Variant {
public:
    Variant() = default;  // VT_EMPTY
    // A VT_I4, so that an index or a number can be passed as it stands.
    Variant(std::int32_t value) : vt_(VT_I4), scalar_(value) {}  // converts like a number
    static Variant fromI2(std::int16_t value);
    static Variant fromUI1(std::uint8_t value);
    static Variant fromBool(bool value);
    static Variant fromBstr(Bstr text);
    static Variant fromDispatch(std::shared_ptr<Object> object);
    static Variant fromUI1Array(std::vector<std::uint8_t> values);
    static Variant fromI4(std::int32_t value);
    static Variant fromI2Array(std::vector<std::int16_t> values);
    static Variant fromI4Array(std::vector<std::int32_t> values);
    // A value of a kind this layer does not carry (a string, a double …).
    static Variant other(VARTYPE type);

    VARTYPE vt() const { return vt_; }
    bool isEmpty() const { return vt_ == VT_EMPTY; }

    // The integer of a VT_I2 or VT_I4; nullopt for any other kind.
    std::optional<std::int32_t> integer() const;
    // The elements of a VT_ARRAY|VT_I2 (sign-extended) or VT_ARRAY|VT_I4;
    // nullopt for any other kind.
    std::optional<std::vector<std::int32_t>> integerArray() const;
    // The string of a VT_BSTR.
    std::optional<Bstr> bstr() const;
    // The object of a VT_DISPATCH; null for any other kind.
    std::shared_ptr<Object> dispatch() const;
    // The bytes of a VT_ARRAY|VT_UI1.
    std::optional<std::vector<std::uint8_t>> bytes() const;

    // The value converted to VT_I4 as VariantChangeType converts it: empty
    // is 0, VARIANT_TRUE is -1, a string holding a number in range is that
    // number rounded half to even; nullopt where that conversion fails
    // (objects, arrays, other text, kinds not carried here).
    std::optional<std::int32_t> toI4() const;

    bool operator==(const Variant&) const = default;

private:
    VARTYPE vt_ = VT_EMPTY;
    std::int32_t scalar_ = 0;
    std::vector<std::int32_t> array_;
    Bstr text_;
    std::shared_ptr<Object> object_;
};

}  // namespace zoq::platform::com
