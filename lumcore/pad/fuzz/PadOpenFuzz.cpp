// Opens arbitrary bytes as a pad, rewrites its index and edits its pages.
// Only IOException may leave the writer; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    std::stringstream pad(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::out | std::ios::binary);
    try {
        IndexedDeviceFileWriter writer(pad, 21.0f, 27.0f, 0, 0);
        std::istringstream empty;
        writer.append(empty, nullptr);
        IndexedDeviceFileWriter reopened(pad, 21.0f, 27.0f, 0, 0);
        if (reopened.pageRecords().size() > 0) {
            reopened.insertPageEvent(0, 1, 2, true);
            reopened.movePageEvent(0, 0);
            reopened.insertPageEvent(2, 0, 0, false);
            reopened.hideInk(0, {0, 1});
        }
        // Whatever the edits wrote must open again.
        IndexedDeviceFileWriter edited(pad, 21.0f, 27.0f, 0, 0);
    } catch (const IOException&) {
    }
    return 0;
}
