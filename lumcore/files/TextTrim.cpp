/*
 * Finds the first and last characters that are not blank and copies the span between them, both
 * ends included.
 */
#include "lumcore/files/TextTrim.h"

namespace Lumora {

std::string trimWhiteSpace(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of nothing but blanks, or no text at all, ends here, before npos can enter the
    // arithmetic below.
    if (first == std::string_view::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace Lumora
