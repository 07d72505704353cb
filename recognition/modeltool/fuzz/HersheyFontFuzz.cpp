// Stroke-font files come from outside the repository: any bytes must give a
// font or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognition/modeltool/HersheyFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto font = zoq::modeltool::HersheyFont::parse(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (font) {
        for (int c = 0; c < 256; ++c) {
            if (const auto* glyph = font->glyph(static_cast<char>(c))) {
                (void)glyph->advance();
            }
        }
    }
    return 0;
}
