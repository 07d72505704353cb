// Appends arbitrary bytes as an upload to a small pad. Only IOException (a
// truncated upload) may leave the writer; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace {

struct QuietHandler : Lumora::IndexedDeviceFileWriter::AppendHandler {
    void handleStartTime(std::int64_t) override {}
    void handleLeftMenuItem(const std::string&, std::int32_t, std::int64_t) override {}
    void handleRightMenuItem(const std::string&, std::int32_t, std::int64_t) override {}
    void handleTimeEvent(std::int64_t) override {}
    void handleFormatError(Lumora::FileFormatException&, std::int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    const std::string upload(reinterpret_cast<const char*>(data), size);
    std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
    QuietHandler handler;
    try {
        // Twice, so the second run meets the tables and blocks of the first.
        for (int round = 0; round < 2; ++round) {
            IndexedDeviceFileWriter writer(pad, 21.0f, 27.0f, 0, 0);
            std::istringstream in(upload);
            writer.append(in, size % 2 == 0 ? &handler : nullptr);
        }
        IndexedDeviceFileWriter reopened(pad, 21.0f, 27.0f, 0, 0);
    } catch (const IOException&) {
    }
    return 0;
}
