/*
 * Encodes each stroke's points with a Huffman codec, which both constructors prepare through
 * initEncoder().
 */
#include "lumcore/files/WriterV8.h"

#include "lumcore/model/Stroke.h"

namespace Lumora {

WriterV8::WriterV8(std::ostream& stream, IOListener* listener) : WriterBase(stream, listener) {
    initEncoder();
}

WriterV8::WriterV8(InkOutputStream& stream, IOListener* listener) : WriterBase(stream, listener) {
    initEncoder();
}

WriterV8::~WriterV8() = default;

void WriterV8::initEncoder() {
    codec_ = HuffmanDeviceCodec();
    codec_.setWideEscapes(true);
}

void WriterV8::writePoints(const Stroke& stroke) {
    // A stroke without points bypasses the codec and is stored as an empty byte array.
    writeByteArray(stroke.pointCount() > 0 ? codec_.encode(stroke) : Bytes());
}

}  // namespace Lumora
