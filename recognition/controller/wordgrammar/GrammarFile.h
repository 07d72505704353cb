#pragma once

// Grammar files of the word-grammar component: a small UTF-8 text format of
// our own describing a finite-state word grammar.
//
//     # a comment (whole lines only; empty lines are skipped too)
//     states 3
//     arc 0 1 dear hello
//     arc 1 2 world friend
//     arc 1 2 -
//
// "states n" comes first: n states, 2 to 4096; state 0 is the start and
// state n - 1 the final state. Each "arc from to word..." accepts any one of
// its words (one dictionary per arc) while going from one state to the
// other; "-" instead of the words makes a null arc. Words are UTF-8 and must
// fit the engine's 8-bit codes (Latin-1), at most 255 bytes; at most 4096
// arcs and 1 MiB of text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::rec::wordgrammar {

constexpr uint32_t kMaxStates = 4096;
constexpr uint32_t kMaxArcs = 4096;
constexpr std::size_t kMaxGrammarBytes = 1u << 20;

struct GrammarArc {
    uint16_t from = 0;
    uint16_t to = 0;
    std::vector<std::string> words;  // 8-bit codes; empty for a null arc
};

struct ParsedGrammar {
    uint16_t states = 0;
    std::vector<GrammarArc> arcs;
};

// The grammar, or nullopt for text that breaks the format or its limits.
std::optional<ParsedGrammar> parseGrammarFile(std::string_view text);

}  // namespace zoq::rec::wordgrammar
