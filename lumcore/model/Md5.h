#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Lumora {

// The MD5 message digest (RFC 1321) of n bytes, in the digest's standard
// byte order. Used only to make page IDs, never for security.
std::array<std::uint8_t, 16> md5Digest(const std::uint8_t* data, std::size_t n);

}  // namespace Lumora
