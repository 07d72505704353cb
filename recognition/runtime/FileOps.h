#pragma once

// File helpers shared by the model-image and set-up code.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace zoq::rec::detail {

// The size of an open file (its position is kept), or nullopt.
std::optional<uint64_t> streamSize(FILE* stream);

// Replaces the file at `path` by `size` bytes so that a crash leaves either
// the old or the new contents; false on any failure.
bool replaceFile(const std::string& path, const void* data, std::size_t size);

}  // namespace zoq::rec::detail
