#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Random bytes from the kernel and version-4 UUIDs made of them.
namespace zoq::platform {

using Uuid = std::array<std::uint8_t, 16>;

// Fills `size` bytes from the kernel's random source, waiting for it to be
// seeded; false (errno set) when the source fails.
bool randomBytes(void* data, std::size_t size) noexcept;

// A new version-4 UUID in the standard byte order (most significant first);
// nullopt when the random source fails.
std::optional<Uuid> newUuid() noexcept;

// The same UUID as Windows lays it out in memory: the first three fields
// (4, 2 and 2 bytes) least significant byte first.
Uuid guidLayout(const Uuid& uuid) noexcept;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal.
std::string uuidText(const Uuid& uuid);

// The text of a new version-4 UUID; throws std::system_error when the random
// source fails.
std::string newUuidText();

}  // namespace zoq::platform
