/*
 * Opens the notepad's USB device through libusb and moves bytes over its two bulk endpoints.
 * openLibusbPipes() takes the ids and endpoints from the settings, claims interface 0 and hands
 * context and handle to the pipes object, whose destructor gives them back. cancel() may come from
 * another thread: it sets an atomic flag that read() checks between transfers, so a waiting read
 * ends within about 200 ms.
 */
#include "device/kxserial/UsbPipes.h"

#include <libusb.h>

#include <atomic>

#include "device/kxserial/LinkSettings.h"

namespace kxserial {
namespace {

class LibusbPipes final : public UsbPipes {
public:
    LibusbPipes(libusb_context* context, libusb_device_handle* handle, const UsbSettings& settings)
        : context_(context), handle_(handle), settings_(settings) {}

    ~LibusbPipes() override {
        // The order matters: the release needs the open handle, and the handle needs the context.
        libusb_release_interface(handle_, 0);
        libusb_close(handle_);
        libusb_exit(context_);
    }

    int read(std::uint8_t* data, std::size_t size) override {
        // Short time-outs let cancel() end a read without touching libusb from two threads.
        while (!cancelled_) {
            int got = 0;
            const int rc = libusb_bulk_transfer(handle_, settings_.readEndpoint, data,
                                                static_cast<int>(size), &got, 200);
            // A time-out can still have moved bytes; they are returned now because the next
            // transfer would write over them from the start of data.
            if (rc == 0 || (rc == LIBUSB_ERROR_TIMEOUT && got > 0)) {
                return got;
            }
            if (rc != LIBUSB_ERROR_TIMEOUT) {
                return -1;
            }
        }
        return -1;
    }

    bool write(const std::uint8_t* data, std::size_t size) override {
        int sent = 0;
        // A transfer that ends short counts as failed: 5 of 8 bytes sent gives false.
        return libusb_bulk_transfer(handle_, settings_.writeEndpoint,
                                    const_cast<std::uint8_t*>(data), static_cast<int>(size), &sent,
                                    1000) == 0 &&
               static_cast<std::size_t>(sent) == size;
    }

    void cancel() override { cancelled_ = true; }

private:
    libusb_context* context_;
    libusb_device_handle* handle_;
    UsbSettings settings_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

bool libusbAvailable() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return false;
    }
    libusb_exit(context);
    return true;
}

std::unique_ptr<UsbPipes> openLibusbPipes() {
    const UsbSettings settings = usbSettings();
    if (settings.vendor == 0) {
        return nullptr;
    }
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return nullptr;
    }
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, settings.vendor, settings.product);
    if (handle == nullptr) {
        libusb_exit(context);
        return nullptr;
    }
    // Set before the claim, since the claim is what detaches a kernel driver; the release then
    // gives the interface back to it.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0) {
        libusb_close(handle);
        libusb_exit(context);
        return nullptr;
    }
    return std::make_unique<LibusbPipes>(context, handle, settings);
}

}  // namespace kxserial
