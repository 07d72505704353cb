#pragma once

#include <cstdint>

#include "lumcore/base/Handle.h"

namespace Lumora {

// One index entry of a pad file: a run of copied device events that belongs
// to one page. A page's blocks are chained in file order through `next`.
class IndexedDeviceFileBlock : public TakesHandle {
public:
    IndexedDeviceFileBlock(std::int32_t page, std::int32_t rightMenuID, std::int64_t time,
                           std::int32_t offset, std::int32_t length)
        : page(page), rightMenuID(rightMenuID), time(time), offset(offset), length(length) {}
    ~IndexedDeviceFileBlock() override;

    std::int32_t page;
    // A signed byte in the file.
    std::int32_t rightMenuID;
    // Seconds.
    std::int64_t time;
    std::int32_t offset;
    std::int32_t length;
    Handle<IndexedDeviceFileBlock> next;
};

}  // namespace Lumora
