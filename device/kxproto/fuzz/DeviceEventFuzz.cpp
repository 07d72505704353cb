// Device event messages of any bytes (the socket takes whatever the kernel,
// or a process that got past the sender check, sends): an event names a tty
// that came or went by a device number within the kernel's ranges, or is
// ignored; never a crash or an overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "device/kxproto/DeviceEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    if (const auto event = parseDeviceEvent(message)) {
        if (message.find("SUBSYSTEM=tty") == std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
