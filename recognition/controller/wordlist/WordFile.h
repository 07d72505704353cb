#pragma once

// Word files of the word-list component: UTF-8 text, one word per line,
// converted to and from the engine's 8-bit codes (Latin-1).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::rec::wordlist {

// The longest word a dictionary holds, in bytes of 8-bit codes.
constexpr std::size_t kMaxWordBytes = 255;

// The words of a word file; `skipped` counts the lines that cannot be held
// (a character above U+00FF, a malformed sequence, a word too long). A
// trailing carriage return is dropped and empty lines are skipped.
struct ParsedWords {
    std::vector<std::string> words;
    uint32_t skipped = 0;
};
ParsedWords parseWordFile(std::string_view text);

// One UTF-8 word as 8-bit codes, or false when it cannot be held.
bool toLatin1(std::string_view utf8, std::string& out);
std::string toUtf8(std::string_view latin1);

}  // namespace zoq::rec::wordlist
