#include "lumcore/device/HuffmanCodec.h"

#include <algorithm>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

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
}

HuffmanCodec::~HuffmanCodec() = default;

int HuffmanCodec::codeLength(int symbol) const {
    return symbol < 0 || symbol > 255 ? 0 : codeTable_[symbol].length;
}

std::uint32_t HuffmanCodec::codeValue(int symbol) const {
    return symbol < 0 || symbol > 255 ? 0 : codeTable_[symbol].value;
}

int HuffmanCodec::lookup(int length, std::uint32_t code) const {
    if (length < 1 || length > maxLength_) {
        return noSymbol;
    }
    for (const Entry& entry : decodeTable_[length]) {
        if (entry.code == code) {
            return entry.symbol;
        }
    }
    return noSymbol;
}

}  // namespace Lumora
