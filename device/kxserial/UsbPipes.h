#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kxserial {

// The notepad's two bulk pipes: one read pipe, one write pipe.
class UsbPipes {
public:
    virtual ~UsbPipes() = default;
    // Blocks until bytes come; the count read, or -1 when the device is gone
    // or the pipes were closed.
    virtual int read(std::uint8_t* data, std::size_t size) = 0;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // Ends a blocked read (it then fails).
    virtual void cancel() = 0;
};

// Opens the notepad's pipes; null when no notepad is there.
using UsbPipesFactory = std::function<std::unique_ptr<UsbPipes>()>;

// Over libusb, with the vendor, product and endpoints of the registry.
// Null when libusb cannot start (USB support missing) or no device is there.
std::unique_ptr<UsbPipes> openLibusbPipes();
// Whether libusb can be started at all.
bool libusbAvailable();

}  // namespace kxserial
