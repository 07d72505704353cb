#include "recognition/modeltool/WordSets.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace zoq::modeltool {

namespace {

bool byWord(const TieredWord& a, const TieredWord& b) {
    return a.word < b.word;
}

std::vector<TieredWord> take(std::vector<TieredWord>& words, std::size_t& from, std::size_t count) {
    const std::size_t end = std::min(words.size(), from + count);
    std::vector<TieredWord> out(
        std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(from)),
        std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(end)));
    from = end;
    std::sort(out.begin(), out.end(), byWord);
    return out;
}

}  // namespace

std::optional<std::string> utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            continue;
        }
        // Latin-1 holds U+0080..U+00FF, whose UTF-8 forms are C2 or C3 and one
        // continuation byte; any other lead is either beyond Latin-1 or invalid.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size()) {
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
    }
    return out;
}

bool isDrawable(std::string_view word) {
    constexpr std::string_view PUNCTUATION = "'.,-/:()&?!";
    return !word.empty() && std::all_of(word.begin(), word.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               PUNCTUATION.find(c) != std::string_view::npos;
    });
}

std::optional<std::vector<std::string>> readWordList(const std::filesystem::path& file,
                                                     std::string* error, std::uintmax_t maxBytes) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > maxBytes) {
        if (error) {
            *error = file.string() + ": " + (ec ? ec.message() : "too large for a word list");
        }
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) {
            *error = file.string() + ": cannot be read";
        }
        return std::nullopt;
    }
    std::vector<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (auto word = utf8ToLatin1(line)) {
            words.push_back(std::move(*word));
        }
    }
    return words;
}

std::vector<TieredWord> tierWords(const std::vector<std::string>& small,
                                  const std::vector<std::string>& standard,
                                  const std::vector<std::string>& large) {
    const std::set<std::string> inSmall(small.begin(), small.end());
    const std::set<std::string> inStandard(standard.begin(), standard.end());
    // The lists nest; the union only guards against a list that does not.
    std::set<std::string> all(large.begin(), large.end());
    all.insert(standard.begin(), standard.end());
    all.insert(small.begin(), small.end());
    std::vector<TieredWord> out;
    out.reserve(all.size());
    for (const auto& word : all) {
        const WordTier tier = inSmall.count(word)      ? WordTier::Common
                              : inStandard.count(word) ? WordTier::Standard
                                                       : WordTier::Rare;
        out.push_back({word, tier});
    }
    return out;
}

WordSplit splitWords(std::vector<TieredWord> words, std::size_t train, std::size_t validation,
                     std::size_t test, Random& random) {
    // Fisher-Yates from the back, with the tool's own generator.
    for (std::size_t i = words.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>(random.below(i));
        std::swap(words[i - 1], words[j]);
    }
    WordSplit split;
    std::size_t from = 0;
    split.train = take(words, from, train);
    split.validation = take(words, from, validation);
    split.test = take(words, from, test);
    return split;
}

}  // namespace zoq::modeltool
