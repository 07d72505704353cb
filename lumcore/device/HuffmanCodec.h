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

    int maxLength() const { return maxLength_; }
    int escapeLength() const { return escapeLength_; }
    std::uint32_t escapeCode() const { return escapeCode_; }

private:
    struct Entry {
        std::uint32_t code;
        int symbol;
    };

    std::array<Code, 256> codeTable_{};
    // Index: code length; each list in ascending symbol order.
    std::vector<std::vector<Entry>> decodeTable_;
    int maxLength_ = 0;
    int escapeLength_ = 0;
    std::uint32_t escapeCode_ = 0;
};

}  // namespace Lumora
