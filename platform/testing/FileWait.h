#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace zoq::test {

// Waits for another process to write `file` and returns its text once it has
// some, or "" when `limit` (grown by slowdown()) passes first. The wait wakes
// on the file system's notices of files written or moved into the file's
// folder, not on a polling clock.
std::string waitForFileText(const std::filesystem::path& file,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace zoq::test
