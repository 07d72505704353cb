#include "lumcore/files/FileInformationV10.h"

#include <algorithm>
#include <cstddef>

namespace Lumora {

FileInformationV10::~FileInformationV10() = default;

std::int32_t FileInformationV10::validate(std::int64_t fileSize) {
    const auto dataEnd =
        std::min<std::int64_t>(attributeOffset >= 0 ? attributeOffset : 0, fileSize);
    const auto inside = [&](std::int64_t offset, std::int64_t length) {
        return offset >= 0 && length >= 0 && offset + length <= dataEnd;
    };
    const std::size_t before = pages.size() + freeSpace.size();
    std::erase_if(pages, [&](const PageEntry& e) { return !inside(e.offset, e.size); });

    std::vector<FreeBlock> kept;
    for (const FreeBlock& block : freeSpace) {
        if (block.length <= 0 || !inside(block.offset, block.length)) {
            continue;
        }
        const std::int64_t end = std::int64_t{block.offset} + block.length;
        const auto overlaps = [&](std::int64_t offset, std::int64_t length) {
            return offset < end && block.offset < offset + length;
        };
        const bool clash =
            std::any_of(pages.begin(), pages.end(),
                        [&](const PageEntry& e) { return overlaps(e.offset, e.size); }) ||
            std::any_of(kept.begin(), kept.end(),
                        [&](const FreeBlock& k) { return overlaps(k.offset, k.length); });
        if (!clash) {
            kept.push_back(block);
        }
    }
    freeSpace = std::move(kept);
    return static_cast<std::int32_t>(before - pages.size() - freeSpace.size());
}

}  // namespace Lumora
