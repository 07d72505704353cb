// Decodes arbitrary stroke data. The first byte picks the codec's settings,
// the next four the point count (any int, as ink files give it); whatever the
// data, decoding must neither crash nor allocate beyond a device stroke's
// count for points the data cannot hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    if (size < 5) {
        return 0;
    }
    const std::uint8_t settings = data[0];
    const auto count = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[1]) << 24 | static_cast<std::uint32_t>(data[2]) << 16 |
        static_cast<std::uint32_t>(data[3]) << 8 | data[4]);
    const Bytes coded(reinterpret_cast<const char*>(data + 5),
                      static_cast<std::uint32_t>(size - 5));

    HuffmanDeviceCodec codec;
    codec.setOrientation(settings & 0x7);
    codec.setTransform(settings & 0x08);
    codec.setWideEscapes(settings & 0x10);
    codec.setLittleEndian(settings & 0x20);
    const auto points = codec.decode(coded, count);
    // Each further point takes at least four bits of the data; points the
    // data ends before are made up only up to a device stroke's count.
    if (points->size() > std::max<std::int64_t>(1 + 2 * static_cast<std::int64_t>(size),
                                                HuffmanDeviceCodec::longestStroke)) {
        std::abort();
    }
    codec.isDecodable(coded, count);
    codec.boundingBox(coded, count);
    if (points->size() > 0) {
        // Whatever was decoded encodes again.
        codec.encode(Stroke(0, *points));
    }
    return 0;
}
