#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/modeltool/HersheyFont.h"

namespace zoq::modeltool {

// The lexemes of a model: each character's allographs numbered one after
// the other, and which of them each training font draws the character as.
class AllographTable {
public:
    // Each named letter design its own allograph of every character:
    // `designOfFont` numbers the fonts' designs from 0 to `designs` - 1.
    static AllographTable byDesign(std::size_t characters, std::size_t designs,
                                   const std::vector<std::size_t>& designOfFont);

    // Each character's glyphs across `fonts` clustered by shape and writing
    // order into at most `most` allographs (fewer where fewer glyphs
    // differ), so that the lexemes grow with the variety of the letters,
    // not with the number of fonts. Every font must draw every character.
    // A font with a group number of 0 or more in `pinned` is not clustered:
    // each group is an allograph of its own, numbered before the clusters.
    static AllographTable clustered(const std::string& characters,
                                    const std::vector<const HersheyFont*>& fonts, std::size_t most,
                                    const std::vector<int>& pinned = {});

    std::size_t lexemeCount() const { return lexemeCount_; }
    // The lexemes of character `c` (its position in the model's characters).
    std::vector<uint16_t> lexemesOf(std::size_t c) const;
    uint16_t lexeme(std::size_t c, std::size_t font) const { return lexemeOfFont_[c][font]; }

private:
    std::vector<uint16_t> first_;  // per character, its first lexeme
    std::vector<uint16_t> count_;  // per character, its allographs
    std::vector<std::vector<uint16_t>> lexemeOfFont_;
    std::size_t lexemeCount_ = 0;
};

}  // namespace zoq::modeltool
