/*
 * Turns a table of prefix codes and one escape code into two decoding structures: lists by code
 * length, which lookup() searches, and a flat array of linked step tables, which decodeStep()
 * walks. The constructor builds both in full, so decoding needs no further preparation. It first
 * puts the codes in search order; buildSteps() then writes them in reverse, so that of two
 * clashing codes the earlier one stays. Subclasses turn strokes into symbols and back.
 */
#include "lumcore/device/HuffmanCodec.h"

#include <algorithm>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

namespace {

// Wide enough that the codes pen strokes use most take one look-up, small
// enough that the table stays in the first-level cache.
constexpr int firstTableBits = 11;
constexpr int furtherTableBits = 8;
constexpr int longestTableCode = 32;

// Takes the code in 64 bits because shifting a 32-bit value by a length of 32 would be undefined.
// Length 0, the mark of a symbol without a code, fails here too.
bool fits(int length, std::uint64_t code) {
    return length >= 1 && length <= longestTableCode && code >> length == 0;
}

std::uint64_t lowBits(int count) {
    return (std::uint64_t{1} << count) - 1;
}

}  // namespace

HuffmanCodec::HuffmanCodec(const Code* table, int escapeLength, std::uint32_t escapeCode) {
    for (std::size_t symbol = 0; table && symbol < codeTable_.size() && table[symbol].length != -1;
         ++symbol) {
        codeTable_[symbol] = table[symbol];
        maxLength_ = std::max(maxLength_, table[symbol].length);
    }
    if (escapeLength < 1 || escapeLength > 32) {
        throw IOException("Huffman escape code length must be positive and at most 32");
    }
    escapeLength_ = escapeLength;
    escapeCode_ = escapeCode;
    maxLength_ = std::max(maxLength_, escapeLength_);

    decodeTable_.resize(static_cast<std::size_t>(maxLength_) + 1);
    for (int symbol = 0; symbol < static_cast<int>(codeTable_.size()); ++symbol) {
        const Code& code = codeTable_[symbol];
        if (code.length > 0) {
            decodeTable_[code.length].push_back({code.value, symbol});
        }
    }

    // In the order the bit-by-bit search finds them: shorter codes first, at
    // one length the escape before the symbols, symbols ascending. A code
    // value wider than its length can never be read.
    std::vector<Candidate> candidates;
    if (fits(escapeLength_, escapeCode_)) {
        candidates.push_back({escapeLength_, escapeCode_, DecodeStep::escape, 0});
    }
    for (int symbol = 0; symbol < static_cast<int>(codeTable_.size()); ++symbol) {
        const Code& code = codeTable_[symbol];
        if (fits(code.length, code.value)) {
            candidates.push_back({code.length, code.value, DecodeStep::symbol, symbol});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.length < b.length; });
    // Starts at 1 because decodeStep() shifts by 64 - firstIndexBits_, and a shift by 64 is
    // undefined.
    int longest = 1;
    for (const Candidate& candidate : candidates) {
        longest = std::max(longest, candidate.length);
    }
    firstIndexBits_ = std::min(firstTableBits, longest);
    buildSteps(candidates, 0, 0, firstIndexBits_);
}

// Codes that end within the index fill entries; longer ones leave a mark in `further` and get
// their own table by recursion afterwards. With the device's codes the first table has 11 index
// bits and its 12 to 15-bit codes all begin with 1711, so one further table of 16 entries serves
// them.
std::uint32_t HuffmanCodec::buildSteps(const std::vector<Candidate>& candidates,
                                       std::uint64_t prefix, int prefixLength, int indexBits) {
    const auto start = static_cast<std::uint32_t>(steps_.size());
    const int width = prefixLength + indexBits;
    const std::size_t entries = std::size_t{1} << indexBits;
    steps_.resize(start + entries, DecodeStep{0, noCode, 0, DecodeStep::invalid});
    // Per entry, the longest code that needs a further table behind it.
    std::vector<int> further(entries, 0);
    // Lowest priority first, so that the code the search finds first is
    // written last.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
        if (c->length <= prefixLength || c->code >> (c->length - prefixLength) != prefix) {
            continue;
        }
        const std::uint64_t rest = c->code & lowBits(c->length - prefixLength);
        if (c->length > width) {
            const auto index = static_cast<std::size_t>(rest >> (c->length - width));
            further[index] = std::max(further[index], c->length);
            continue;
        }
        const int spare = width - c->length;
        // With 11 index bits the 3-bit code 011 leaves 8 spare bits and fills entries 768 to 1023.
        const auto first = static_cast<std::size_t>(rest << spare);
        for (std::size_t i = first; i < first + (std::size_t{1} << spare); ++i) {
            steps_[start + i] = {static_cast<std::uint32_t>(c->symbol),
                                 static_cast<std::uint8_t>(c->length), 0, c->kind};
            // Longer codes came earlier in this reversed order, so a shorter code that begins them
            // cancels their further table.
            further[i] = 0;
        }
    }
    for (std::size_t index = 0; index < entries; ++index) {
        if (further[index] == 0) {
            continue;
        }
        const int bits = std::min(furtherTableBits, further[index] - width);
        // Kept in a local because the recursive call grows steps_ and may move its elements.
        const std::uint32_t table =
            buildSteps(candidates, (prefix << indexBits) | index, width, bits);
        steps_[start + index] = {table, static_cast<std::uint8_t>(width),
                                 static_cast<std::uint8_t>(bits), DecodeStep::table};
    }
    return start;
}

HuffmanCodec::~HuffmanCodec() = default;

int HuffmanCodec::codeLength(int symbol) const {
    return symbol < 0 || symbol > 255 ? 0 : codeTable_[symbol].length;
}

// 0 is a valid code value as well, so codeLength() has to tell whether the symbol has a code.
std::uint32_t HuffmanCodec::codeValue(int symbol) const {
    return symbol < 0 || symbol > 255 ? 0 : codeTable_[symbol].value;
}

int HuffmanCodec::lookup(int length, std::uint32_t code) const {
    if (length < 1 || length > maxLength_) {
        return noSymbol;
    }
    // Of symbols that share a code at one length, the lowest is found.
    for (const Entry& entry : decodeTable_[length]) {
        if (entry.code == code) {
            return entry.symbol;
        }
    }
    return noSymbol;
}

}  // namespace Lumora
