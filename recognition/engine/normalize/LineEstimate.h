#pragma once

// Line-space and baseline estimation: the four reference lines of a word
// (descender, baseline, core top, ascender) from the distribution of its ink
// along y, steadied by the lines of the previous words of the text line,
// and the magnification that brings the core to a standard height. The word
// is then moved to its baseline and scaled, and its delayed strokes marked.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recognition/engine/EngineRecords.h"

// Prune-mask bits: the delayed strokes of a normalised word.
constexpr uint32_t PRUNE_CROSSBAR = 0x1;
constexpr uint32_t PRUNE_CROSSBARS = 0x2;
constexpr uint32_t PRUNE_DOT = 0x8;
constexpr uint32_t PRUNE_DOTS = 0x10;
constexpr uint32_t PRUNE_TWO_DELAYED = 0x08000000;
constexpr uint32_t PRUNE_MANY_DELAYED = 0x10000000;

// A word wider or taller than this is refused.
constexpr int64_t LSBL_MAX_EXTENT = 65535;

struct LsblArgs {
    StrokeInfo* word;
    const char* label;
    LineMemory* memory;  // the earlier words of the text
    StrokeRecord* strokes;
    int32_t count;
    FILE* stream;  // training output of the pieces, or null
    uint8_t upperCaseOnly;
    char marrinMode;
    char engineMode;
    int32_t ordinal;  // not used
    uint32_t* pruneMask;
    int16_t* realStrokes;  // 1 real, 0 delayed; per stroke
    int32_t* magnification;
};

REC_API int32_t NewEstimateLSBL(const LsblArgs* args);

REC_API int32_t SetPruneMask(const StrokeRecord* strokes, int32_t count, int16_t* realStrokes,
                             uint32_t* mask);

namespace marrin {

// 100 x tall weight / size weight of a label; 200 when empty or sizeless.
int32_t tallLetterScore(const char* label);

// The reference lines as offsets from the word's lowest point, before the
// line memory and the magnification.
struct LineSearch {
    int32_t lines[4];
    bool split;                     // the core was widened: its top is halved back later
    std::vector<int64_t> xProfile;  // the smoothed ink along x
};

// Training pieces (recognition mode "s"): the word cut at the gaps of its x
// profile, one piece per label token, written as stroke cards when the
// pieces and tokens agree. Nothing is written otherwise.
int32_t writePieces(const LsblArgs& args, const LineSearch& found, int64_t xmin, int64_t ymin,
                    int64_t magnification);

// Splits a label into training tokens: blanks separate, a symbol after a
// non-blank starts a token, and a single token is split into characters.
std::vector<std::string> labelTokens(const char* label);

// The line search on the word's smoothed ink profile along y (handed back in
// `profile` when not null). May throw std::bad_alloc.
LineSearch searchLines(const StrokeRecord* strokes, int32_t count, uint8_t upperCaseOnly,
                       char marrinMode, char engineMode, const char* label,
                       std::vector<int64_t>* profile);

}  // namespace marrin
