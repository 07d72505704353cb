// Reads arbitrary bytes as a format 3 upload. Only the library's
// FileFormatException may leave the reader; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/files/DeviceFormatHandlers.h"
#include "lumcore/io/InkInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    TrivialDevice20FormatAttributeHandler attributes;
    Device30ReaderHandler handler(size % 2 == 0 ? &attributes : nullptr);
    InkInputStream input(
        Bytes(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)), 0);
    try {
        Device20EventReader(&handler, true).read(input);
    } catch (const FileFormatException&) {
    }
    return 0;
}
