#include "platform/com/Variant.h"

namespace zoq::platform::com {

Variant Variant::fromI2(std::int16_t value) {
    Variant v;
    v.vt_ = VT_I2;
    v.scalar_ = value;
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

}  // namespace zoq::platform::com
