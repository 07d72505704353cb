/*
 * Reads one block's bytes into memory in the constructor and runs the event reader over them at
 * once, with the object itself as the handler. The handler methods set the flags, so the getters
 * are ready when construction ends.
 */
#include "lumcore/pad/BlockClassifier.h"

#include <algorithm>
#include <istream>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"

namespace Lumora {

BlockClassifier::BlockClassifier(std::iostream& stream, const IndexedDeviceFileBlock& block,
                                 bool format3)
    : format3_(format3) {
    if (block.length <= 0) {
        return;
    }
    // With a fail state left from earlier use, the seek and the read would do nothing.
    stream.clear();
    stream.seekg(block.offset);
    Bytes bytes(static_cast<std::uint32_t>(block.length));
    stream.read(bytes.data(), block.length);
    // A file that ends inside the block gives a short read; the bytes that came are still
    // replayed.
    bytes.setLength(static_cast<std::uint32_t>(std::max<std::streamsize>(0, stream.gcount())));
    stream.clear();
    try {
        InkInputStream input(bytes, 0);
        Device20EventReader reader(this, format3);
        reader.read(input);
    } catch (const Exception&) {
        // What was seen before the damage stands.
    }
}

BlockClassifier::~BlockClassifier() = default;

void BlockClassifier::handleEventPAGE(const Bytes&, const Bytes&, std::int32_t, bool longForm) {
    pageEvent_ = true;
    flaggedPageEvent_ = flaggedPageEvent_ || longForm;
}

void BlockClassifier::handleEventRIGHT_MENU_ITEM(const Bytes&, const Bytes& body, std::int32_t) {
    // The identifier follows the time, which takes 8 bytes in format 3 and 6 otherwise, so the
    // body needs at least 9 or 7 bytes.
    const std::uint32_t at = format3_ ? 8 : 6;
    if (body.length() <= at) {
        return;
    }
    rightMenuItem_ = true;
    lastRightMenuID_ = static_cast<std::int8_t>(body[at]);
}

}  // namespace Lumora
