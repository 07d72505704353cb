// Any bytes as a pad listing from a peer: the reader refuses them or gives
// records within its limits that pack back to bytes it reads the same, never
// a crash or a read past the end.
#include <cstdint>
#include <cstdlib>

#include "platform/bus/PadListing.h"

using namespace zoq::platform::bus;

namespace {

void check(QByteArrayView bytes) {
    const std::optional<std::vector<PadListEntry>> pads = unpackPadListing(bytes);
    if (!pads) {
        return;
    }
    std::size_t text = 0;
    for (const PadListEntry& pad : *pads) {
        if (pad.path.size() > kMaxListedTextBytes || pad.fileName.size() > kMaxListedTextBytes) {
            std::abort();
        }
        text += pad.path.size() + pad.fileName.size();
    }
    if (pads->size() > kMaxListedPads || text > kMaxListingTextBytes) {
        std::abort();
    }
    const std::optional<std::vector<PadListEntry>> again = unpackPadListing(packPadListing(*pads));
    if (!again || again->size() != pads->size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < pads->size(); ++i) {
        const PadListEntry& a = (*pads)[i];
        const PadListEntry& b = (*again)[i];
        if (a.path != b.path || a.fileName != b.fileName || a.startTime != b.startTime ||
            a.endTime != b.endTime || a.padNo != b.padNo || a.visible != b.visible ||
            a.isEmpty != b.isEmpty) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
