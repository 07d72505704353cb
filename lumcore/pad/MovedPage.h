#pragma once

#include <cstdint>

#include "lumcore/base/Handle.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace Lumora {

// A page whose every block moved by a page-event edit: its record follows
// the blocks to the new page number.
class MovedPage : public TakesHandle {
public:
    MovedPage(std::int32_t oldPage, std::int32_t newPage,
              Handle<IndexedDeviceFileWriter::PageInfo> record)
        : oldPage(oldPage), newPage(newPage), record(std::move(record)) {}
    ~MovedPage() override;

    std::int32_t oldPage;
    std::int32_t newPage;
    Handle<IndexedDeviceFileWriter::PageInfo> record;
};

}  // namespace Lumora
