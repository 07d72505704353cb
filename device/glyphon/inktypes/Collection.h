#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "device/glyphon/GlyphonClient.h"
#include "platform/com/Variant.h"

// What the ink types and the ink type share as collections.
namespace glyphon::collection {

// The item at a position counted from 1: an Index of 1 or less is the first
// item. Only a VT_I4 Index is taken.
template <typename Own, typename Interface>
HRESULT item(const std::vector<std::shared_ptr<Own>>& items, const Variant& index,
             std::shared_ptr<Interface>* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (index.vt() != zoq::platform::com::VT_I4) {
        return zoq::platform::com::E_INVALIDARG;
    }
    const std::int32_t position = *index.integer();
    const std::size_t at = position <= 1 ? 0 : static_cast<std::size_t>(position) - 1;
    if (at >= items.size()) {
        return E_FAIL;
    }
    *out = items[at];
    return S_OK;
}

// The position of `object` in `items` (the same object), or npos.
template <typename Own, typename Interface>
std::size_t find(const std::vector<std::shared_ptr<Own>>& items, const Interface* object) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (static_cast<const Interface*>(items[i].get()) == object) {
            return i;
        }
    }
    return static_cast<std::size_t>(-1);
}

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

}  // namespace glyphon::collection
