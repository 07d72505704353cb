/*
 * Builds values tagged with a kind and reads them back only as the kind they hold. A factory sets
 * the tag and the one payload field that goes with it and leaves the others at their defaults, so
 * the defaulted comparison sees no leftovers. The readers check the tag first and answer nullopt
 * or null on a mismatch, without converting. Only toI4 converts between kinds, and it hands
 * strings to a parser local to this file.
 */
#include "platform/com/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zoq::platform::com {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A number written in text, as the conversion reads it: blanks around it, a
// sign, decimals; no other characters.
std::optional<std::int32_t> numberFromText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const std::string number = text.substr(begin, end - begin);
    // Checked before strtod, which would also take "1e5", "0x10", "inf" or a leading newline. Text
    // of blanks alone ends up empty and is refused here too.
    if (number.empty() || number.find_first_not_of("+-.0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    // The character check lets "1-2" through, but strtod stops at the second sign, short of the
    // end, so it is refused here. errno was cleared above because strtod sets it only on a range
    // error.
    if (stop != number.c_str() + number.size() || errno != 0 || !std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::nearbyint(value);  // half to even
    // The range is checked after rounding and before the cast, which would be undefined for a
    // value that does not fit: "2147483647.4" gives 2147483647, while "2147483647.5" rounds to
    // 2147483648 and is refused.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

Variant Variant::fromI2(std::int16_t value) {
    Variant v;
    v.vt_ = VT_I2;
    v.scalar_ = value;
    return v;
}

Variant Variant::fromUI1(std::uint8_t value) {
    Variant v;
    v.vt_ = VT_UI1;
    v.scalar_ = value;
    return v;
}

Variant Variant::fromBool(bool value) {
    Variant v;
    v.vt_ = VT_BOOL;
    v.scalar_ = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::fromBstr(Bstr text) {
    Variant v;
    v.vt_ = VT_BSTR;
    v.text_ = std::move(text);
    return v;
}

Variant Variant::fromDispatch(std::shared_ptr<Object> object) {
    Variant v;
    v.vt_ = VT_DISPATCH;
    v.object_ = std::move(object);
    return v;
}

Variant Variant::fromUI1Array(std::vector<std::uint8_t> values) {
    Variant v;
    v.vt_ = VT_ARRAY | VT_UI1;
    // Each byte is widened to a 32-bit element, since all array kinds share array_; bytes()
    // narrows them back unchanged, as they never leave 0 to 255.
    v.array_.assign(values.begin(), values.end());
    return v;
}

Variant Variant::fromI4(std::int32_t value) {
    Variant v;
    v.vt_ = VT_I4;
    v.scalar_ = value;
    return v;
}

Variant Variant::fromI2Array(std::vector<std::int16_t> values) {
    Variant v;
    v.vt_ = VT_ARRAY | VT_I2;
    v.array_.assign(values.begin(), values.end());
    return v;
}

Variant Variant::fromI4Array(std::vector<std::int32_t> values) {
    Variant v;
    v.vt_ = VT_ARRAY | VT_I4;
    v.array_ = std::move(values);
    return v;
}

// Only the tag is set, so a reader that accepts this tag would answer with the default payload.
Variant Variant::other(VARTYPE type) {
    Variant v;
    v.vt_ = type;
    return v;
}

std::optional<std::int32_t> Variant::integer() const {
    if (vt_ != VT_I2 && vt_ != VT_I4) {
        return std::nullopt;
    }
    return scalar_;
}

std::optional<std::vector<std::int32_t>> Variant::integerArray() const {
    if (vt_ != (VT_ARRAY | VT_I2) && vt_ != (VT_ARRAY | VT_I4)) {
        return std::nullopt;
    }
    return array_;
}

std::optional<Bstr> Variant::bstr() const {
    if (vt_ != VT_BSTR) {
        return std::nullopt;
    }
    return text_;
}

std::shared_ptr<Object> Variant::dispatch() const {
    // A VT_DISPATCH may itself hold null, so a null answer does not tell the kind; vt() does.
    return vt_ == VT_DISPATCH ? object_ : nullptr;
}

std::optional<std::vector<std::uint8_t>> Variant::bytes() const {
    if (vt_ != (VT_ARRAY | VT_UI1)) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(array_.begin(), array_.end());
}

std::optional<std::int32_t> Variant::toI4() const {
    switch (vt_) {
        case VT_EMPTY:
            return 0;
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_BOOL:
            return scalar_;
        case VT_BSTR:
            return numberFromText(text_.str());
        default:
            return std::nullopt;
    }
}

}  // namespace zoq::platform::com
