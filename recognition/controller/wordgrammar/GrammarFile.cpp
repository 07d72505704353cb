/*
 * Parses grammar text in one pass over its lines, splitting each into fields, checking the numbers
 * and converting the words through the word-list code. The state count has to be known before the
 * first arc, because arc ends are checked against it. The first bad line rejects the whole text,
 * so a caller never sees part of a grammar.
 */
#include "recognition/controller/wordgrammar/GrammarFile.h"

#include <charconv>

#include "recognition/controller/wordlist/WordFile.h"

namespace zoq::rec::wordgrammar {

namespace {

// The fields are views into the line, so they live no longer than the text. Runs of blanks
// separate once, and no field is ever empty.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = line.find_first_of(" \t", start);
        out.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return out;
}

// The whole field must be digits: "1x", "-1" and values too large for 32 bits fail. `below` itself
// is excluded.
std::optional<uint32_t> number(std::string_view text, uint32_t below) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value >= below) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ParsedGrammar> parseGrammarFile(std::string_view text) {
    if (text.size() > kMaxGrammarBytes) {
        return std::nullopt;
    }
    ParsedGrammar grammar;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> f = fields(line);
        // A '#' starts a comment only in the first field; further along it is part of a word.
        if (f.empty() || f[0].front() == '#') {
            continue;
        }
        // A second "states" line fails this test and is then rejected for not being an arc.
        if (f[0] == "states" && f.size() == 2 && grammar.states == 0) {
            const auto states = number(f[1], kMaxStates + 1);
            if (!states || *states < 2) {
                return std::nullopt;
            }
            grammar.states = static_cast<uint16_t>(*states);
            continue;
        }
        if (f[0] != "arc" || f.size() < 4 || grammar.states == 0 ||
            grammar.arcs.size() == kMaxArcs) {
            return std::nullopt;
        }
        const auto from = number(f[1], grammar.states);
        const auto to = number(f[2], grammar.states);
        if (!from || !to) {
            return std::nullopt;
        }
        GrammarArc arc{static_cast<uint16_t>(*from), static_cast<uint16_t>(*to), {}};
        // The dash means a null arc only when it stands alone; in "arc 0 1 - x" it is a word.
        if (!(f.size() == 4 && f[3] == "-")) {
            std::string word;
            for (std::size_t i = 3; i < f.size(); ++i) {
                if (!wordlist::toLatin1(f[i], word)) {
                    return std::nullopt;
                }
                arc.words.push_back(word);
            }
        }
        grammar.arcs.push_back(std::move(arc));
    }
    // Reached without a state count when the text is empty or all comments.
    if (grammar.states == 0) {
        return std::nullopt;
    }
    return grammar;
}

}  // namespace zoq::rec::wordgrammar
