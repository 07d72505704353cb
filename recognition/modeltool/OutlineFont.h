#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "recognition/modeltool/HersheyFont.h"

namespace zoq::modeltool {

// An outline (TrueType or OpenType) font read as a stroke font: each
// printable ASCII glyph rendered large, thinned to its centre line and
// traced into pen strokes in a writer's order (see traceStrokes), in the
// units of the stroke fonts (capitals 21 units tall, baseline at 9, x from
// the middle of the advance). A character the font lacks is not drawn.
// nullopt, with the reason in `error`, when the file is missing, too large
// or not a font, or draws no capital H to take the size from.
std::optional<HersheyFont> readOutlineFont(const std::filesystem::path& file, std::string* error);
// The same for a font file's bytes, the reason in `error` without a name.
std::optional<HersheyFont> parseOutlineFont(std::string_view bytes, std::string* error);

// Whether a recipe's font name names an outline font file (by its ending)
// rather than a stroke font.
bool isOutlineFontName(const std::string& name);

}  // namespace zoq::modeltool
