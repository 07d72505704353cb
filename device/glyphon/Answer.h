#pragma once

#include <utility>

#include "platform/com/HResult.h"

namespace glyphon {

// Fills an out parameter: E_POINTER for a null one, else S_OK.
template <typename T, typename Value>
zoq::platform::com::HRESULT answer(T* out, Value&& value) {
    if (out == nullptr) {
        return zoq::platform::com::E_POINTER;
    }
    // The device's signed byte fields widen with their sign.
    *out = static_cast<T>(std::forward<Value>(value));  // NOLINT(bugprone-signed-char-misuse)
    return zoq::platform::com::S_OK;
}

}  // namespace glyphon
