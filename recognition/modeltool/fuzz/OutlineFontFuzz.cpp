// Outline font files come from outside the repository: any bytes must give
// a font or an error, never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognition/modeltool/OutlineFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto font = zoq::modeltool::parseOutlineFont(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (font) {
        for (int c = 0; c < 128; ++c) {
            if (const auto* glyph = font->glyph(static_cast<char>(c))) {
                (void)glyph->advance();
            }
        }
    }
    return 0;
}
