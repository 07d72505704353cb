#pragma once

#include <string>
#include <string_view>

// The string `id` of the program's resource library; empty when it has none or
// no library is loaded yet.
std::string LoadResourceString(unsigned id);

// Case-insensitive order of names (-1, 0, 1): bytes taken as signed chars with
// only ASCII letters upper-cased, so bytes from 128 order before ASCII; a
// prefix orders first.
int stringCompareNoCase(std::string_view a, std::string_view b);

// UTF-8 text in lower case by the Unicode simple mappings; bytes that start no
// valid character are kept as they stand.
std::string lowerCaseText(std::string_view text);
