// Word files come from users and other programs: any bytes must parse into
// words or skipped lines, never crash or grow beyond the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recognition/controller/wordlist/WordFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = zoq::rec::wordlist::parseWordFile(text);
    std::size_t bytes = 0;
    for (const auto& word : parsed.words) {
        bytes += word.size();
        if (word.empty() || word.size() > zoq::rec::wordlist::kMaxWordBytes) {
            __builtin_trap();
        }
    }
    if (bytes > size) {
        __builtin_trap();
    }
    return 0;
}
