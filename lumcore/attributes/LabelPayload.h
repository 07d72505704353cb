#pragma once

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"

// The display-mode byte that closes most label payloads. Older writers left
// it out, so it is optional on reading.
namespace Lumora::payload {

inline void writeDisplayModeIfSet(InkOutputStream& out, const LabelAttribute& label) {
    if (!label.isShowingDefault()) {
        out.writeByte(static_cast<char>(label.getDisplayMode()));
    }
}

// True when a byte was there to read.
inline bool readOptionalDisplayMode(InkInputStream& in, LabelAttribute& label) {
    if (in.available() == 0) {
        return false;
    }
    label.setDisplayMode(static_cast<LabelAttribute::DisplayMode>(in.readByte()));
    return true;
}

}  // namespace Lumora::payload
