#pragma once

#include <filesystem>
#include <string_view>

// The shared objects and lock files of one link world (one user, one data root).
namespace kxserial {

inline constexpr std::string_view kLinkDataName = "ZOQ: KXC Connection Shared Data";
inline constexpr std::string_view kBuffersName = "KXC Buffers Shared Memory";
inline constexpr std::string_view kSessionName = "KXC Connection Shared Memory";

// Held by the live host for its whole life.
std::filesystem::path hostLockPath();
// Held while a process decides whether the link's objects are stale.
std::filesystem::path startLockPath();
// Removes every shared object of the link (they are stale: no host lives).
void removeLinkObjects();

}  // namespace kxserial
