#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/InkArray.h"

namespace Lumora {

class Point;
class Stroke;

// A table-driven prefix coder of byte symbols with an escape code for values
// the table does not hold.
class HuffmanCodec {
public:
    struct Code {
        int length;
        std::uint32_t value;
    };
    static constexpr int noSymbol = 257;

    // `table` gives the codes of symbols 0, 1, 2 … and ends with a length of
    // -1 (at most 256 entries are taken). Throws IOException for an escape
    // length outside 1 to 32.
    HuffmanCodec(const Code* table, int escapeLength, std::uint32_t escapeCode);
    HuffmanCodec(const HuffmanCodec&) = default;
    HuffmanCodec& operator=(const HuffmanCodec&) = default;
    virtual ~HuffmanCodec();

    virtual Bytes encode(const Stroke& stroke) = 0;
    virtual std::unique_ptr<InkArray<Point>> decode(const Bytes& data, std::int32_t pointCount) = 0;

    // 0 for a symbol without a code or above 255.
    int codeLength(int symbol) const;
    std::uint32_t codeValue(int symbol) const;
    // The symbol of the code, or noSymbol.
    int lookup(int length, std::uint32_t code) const;

    // One step of the table-driven decoder: what the next bits of a stream
    // begin with. A code shorter than a table's index fills every entry it
    // begins, so one look-up finds it; codes longer than the first table's
    // index go through a further table.
    struct DecodeStep {
        enum Kind : std::uint8_t { symbol, escape, table, invalid };
        // The symbol; for a table, where it starts.
        std::uint32_t payload;
        // Bits the code takes (noCode when no code begins so); for a table,
        // the bits its entry is indexed behind.
        std::uint8_t length;
        // For a table, the bits it is indexed by.
        std::uint8_t indexBits;
        Kind kind;
    };
    static constexpr std::uint8_t noCode = 255;
    // The step for the bits at the top of `bits`, which must hold as many
    // bits as the longest code (zeros past the end of a stream): the code the
    // bit-by-bit search of lookup() at each length, the escape first, finds.
    const DecodeStep& decodeStep(std::uint64_t bits) const {
        const DecodeStep* step = &steps_[bits >> (64 - firstIndexBits_)];
        while (step->kind == DecodeStep::table) {
            step = &steps_[step->payload + ((bits << step->length) >> (64 - step->indexBits))];
        }
        return *step;
    }

    int maxLength() const { return maxLength_; }
    int escapeLength() const { return escapeLength_; }
    std::uint32_t escapeCode() const { return escapeCode_; }

private:
    struct Entry {
        std::uint32_t code;
        int symbol;
    };

    struct Candidate {
        int length;
        std::uint64_t code;
        DecodeStep::Kind kind;
        int symbol;
    };
    // Appends the table of the codes longer than `prefixLength` that begin
    // with `prefix`, indexed by the next `indexBits` bits; where it starts.
    std::uint32_t buildSteps(const std::vector<Candidate>& candidates, std::uint64_t prefix,
                             int prefixLength, int indexBits);

    std::array<Code, 256> codeTable_{};
    // Index: code length; each list in ascending symbol order.
    std::vector<std::vector<Entry>> decodeTable_;
    // The first table (the top firstIndexBits_ bits index it), then the
    // tables of longer codes.
    std::vector<DecodeStep> steps_;
    int firstIndexBits_ = 1;
    int maxLength_ = 0;
    int escapeLength_ = 0;
    std::uint32_t escapeCode_ = 0;
};

}  // namespace Lumora
