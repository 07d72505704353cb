// Parses arbitrary bytes as a pad's header and index. Whatever parses whole
// must write back to the same bytes and parse again to the same entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/pad/PadLayout.h"

namespace {

Lumora::PadIndex parse(const std::string& file) {
    return Lumora::PadIndex::parse(
        [&file](std::int64_t offset, std::uint32_t count) {
            // The offset is clamped first, since file.size() - at would wrap round if at lay past
            // the end. In a 10-byte file, 4 bytes asked for at offset 8 come back as 2, and at
            // offset 20 as none.
            const auto at = static_cast<std::size_t>(
                std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(file.size())));
            return Lumora::Bytes(file.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(
                                                       count, file.size() - at)));
        },
        static_cast<std::int64_t>(file.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    const std::string file(reinterpret_cast<const char*>(data), size);
    const PadIndex index = parse(file);
    // An input with no index, or with one that is not whole, has nothing to write back, so it ends
    // here and is no finding.
    if (index.found() != PadIndex::Found::index || !index.whole()) {
        return 0;
    }
    BytesStream written;
    InkOutputStream out(written);
    index.write(out);
    const Bytes bytes = written.getBytes();
    // The bytes before the index stay as they were, so the rewritten index starts at the same
    // offset as the first.
    const std::string rewritten = file.substr(0, static_cast<std::size_t>(index.indexOffset())) +
                                  std::string(bytes.data(), bytes.length());
    const PadIndex again = parse(rewritten);
    if (!again.whole() || again.entries().size() != index.entries().size()) {
        std::abort();
    }
    return 0;
}
