#pragma once

#include <cstddef>
#include <string>

namespace almapi {

// A list of terminated names, ended by an empty name, as one text with ", "
// between the names. Reads at most `bytes` bytes and keeps the text below
// `limit` characters (limit - 1 at most).
std::string commaList(const char* list, std::size_t bytes, std::size_t limit);

}  // namespace almapi
