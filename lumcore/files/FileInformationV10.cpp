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

void FileInformationV10::addFreeSpace(std::int32_t offset, std::int32_t size) {
    if (size <= 0 || offset < 0 || offset > attributeOffset) {
        return;
    }
    for (std::size_t i = 0; i < freeSpace.size(); ++i) {
        FreeBlock& block = freeSpace[i];
        if (block.offset == offset) {
            return;
        }
        if (block.offset > offset) {
            if (std::int64_t{offset} + size == block.offset) {
                block.offset = offset;
                block.length += size;
                entered(block);
            } else {
                FreeBlock added(offset, size);
                entered(added);
                freeSpace.insert(freeSpace.begin() + static_cast<std::ptrdiff_t>(i), added);
            }
            return;
        }
        if (std::int64_t{block.offset} + block.length == offset) {
            block.length += size;
            const std::size_t next = i + 1;
            if (next < freeSpace.size() &&
                std::int64_t{block.offset} + block.length == freeSpace[next].offset) {
                block.length += freeSpace[next].length;
                freeSpace.erase(freeSpace.begin() + static_cast<std::ptrdiff_t>(next));
            }
            entered(freeSpace[i]);
            return;
        }
    }
    FreeBlock added(offset, size);
    entered(added);
    freeSpace.push_back(added);
}

std::int32_t FileInformationV10::allocateSpace(std::int32_t size) {
    auto best = freeSpace.end();
    for (auto it = freeSpace.begin(); it != freeSpace.end(); ++it) {
        if (it->length < size) {
            continue;
        }
        if (best == freeSpace.end() || it->length < best->length ||
            (it->length == best->length && it->entered > best->entered)) {
            best = it;
        }
    }
    if (best == freeSpace.end()) {
        const std::int32_t at = endOfData;
        endOfData += size;
        return at;
    }
    const std::int32_t remainder = best->length - size;
    const std::int32_t at = best->offset + remainder;
    if (remainder == 0) {
        freeSpace.erase(best);
    } else {
        best->length = remainder;
        entered(*best);
    }
    return at;
}

bool FileInformationV10::reclaimFreeSpace(std::int32_t offset, std::int32_t size) {
    auto it = std::upper_bound(freeSpace.begin(), freeSpace.end(), offset,
                               [](std::int32_t at, const FreeBlock& b) { return at < b.offset; });
    if (it == freeSpace.begin()) {
        return false;
    }
    --it;
    const std::int64_t blockEnd = std::int64_t{it->offset} + it->length;
    const std::int64_t rangeEnd = std::int64_t{offset} + size;
    if (blockEnd < rangeEnd) {
        return false;
    }
    const std::int32_t head = offset - it->offset;
    const auto tail = static_cast<std::int32_t>(blockEnd - rangeEnd);
    if (head > 0) {
        it->length = head;
        entered(*it);
        if (tail > 0) {
            FreeBlock rest(static_cast<std::int32_t>(rangeEnd), tail);
            entered(rest);
            freeSpace.insert(it + 1, rest);
        }
    } else if (tail > 0) {
        it->offset = static_cast<std::int32_t>(rangeEnd);
        it->length = tail;
        entered(*it);
    } else {
        freeSpace.erase(it);
    }
    return true;
}

}  // namespace Lumora
