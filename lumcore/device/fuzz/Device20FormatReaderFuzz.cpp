// Reads arbitrary bytes as a format 2 upload. Only the library's
// FileFormatException may leave the reader; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20FormatReader.h"
#include "lumcore/files/DeviceFormatHandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    static const char formatNumber[4] = {0, 0, 0, 2};
    TrivialDevice20FormatAttributeHandler attributes;
    std::istringstream source(std::string(reinterpret_cast<const char*>(data), size));
    Device20FormatReader reader(source, formatNumber, 4, nullptr);
    try {
        reader.readPageSet(size % 2 == 0 ? &attributes : nullptr);
    } catch (const FileFormatException&) {
    }
    return 0;
}
