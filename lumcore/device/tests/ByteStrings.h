#pragma once

// Bytes to and from std::string, so tests can compare byte runs as text.
#include <cstdint>
#include <string>

#include "lumcore/base/Bytes.h"

namespace Lumora::test {

inline std::string asString(const Bytes& bytes) {
    return bytes.length() == 0 ? std::string() : std::string(bytes.data(), bytes.length());
}

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.data(), static_cast<std::uint32_t>(s.size()));
}

}  // namespace Lumora::test
