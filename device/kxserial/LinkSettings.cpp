/*
 * Reads and writes the link's port settings in the machine-wide part of the registry, opening the
 * key anew on each call, so a changed value takes effect at the next read. Missing keys or values
 * turn into defaults or empty text rather than errors; only the two setters report failure.
 */
#include "device/kxserial/LinkSettings.h"

#include "device/kxserial/SerialPorts.h"
#include "platform/registry/Registry.h"

namespace kxserial {
namespace reg = zoq::platform::registry;
namespace {

constexpr std::string_view kPortsKey = "Software\\ZOQ\\Serial Ports";
constexpr std::string_view kUsbKey = "Software\\ZOQ\\Serial Ports\\USB";
constexpr std::string_view kInfraredKey = "Enum\\INFRARED\\VirtualPorts";

}  // namespace

// Only capital letters and a single digit are accepted: "COM3" gives 3, while "COM0", "COM10" and
// "com3" give 0.
int comNumber(std::string_view portName) {
    if (portName.size() != 4 || portName.substr(0, 3) != "COM" || portName[3] < '1' ||
        portName[3] > '9') {
        return 0;
    }
    return portName[3] - '0';
}

std::optional<std::string> comDevicePath(std::string_view portName) {
    const int n = comNumber(portName);
    if (n == 0) {
        return std::nullopt;
    }
    const auto key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kPortsKey, reg::KEY_READ);
    if (key) {
        // An empty entry counts as none, so the port falls back to its default device.
        if (auto path = key.queryString(portName); path && !path->empty()) {
            return path;
        }
    }
    return defaultComDevicePath(n);
}

std::string comDeviceSetting(std::string_view portName) {
    const auto key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kPortsKey, reg::KEY_READ);
    return key ? key.queryString(portName).value_or(std::string{}) : std::string{};
}

bool setComDevicePath(std::string_view portName, std::string_view devicePath) {
    auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kPortsKey);
    return key && key.setString(portName, devicePath) == reg::ERROR_SUCCESS;
}

std::string virtualInfraredPortValue() {
    const auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kInfraredKey);
    if (!key) {
        return {};
    }
    auto value = key.queryString("VirtualComPortName").value_or(std::string{});
    if (value.size() > 99) {
        value.resize(99);  // the value is read into 100 bytes
    }
    return value;
}

bool setUsbIds(std::uint16_t vendor, std::uint16_t product) {
    auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kUsbKey);
    // Product is written only after Vendor succeeded, so false can mean that the new vendor is
    // already stored.
    return key && key.setDword("Vendor", vendor) == reg::ERROR_SUCCESS &&
           key.setDword("Product", product) == reg::ERROR_SUCCESS;
}

UsbSettings usbSettings() {
    UsbSettings settings;
    const auto key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kUsbKey, reg::KEY_READ);
    if (!key) {
        return settings;
    }
    // A missing value gets the same default as a missing key. Larger numbers keep only their low
    // 16 or 8 bits, so a pipe of 0x182 becomes 0x82.
    settings.vendor = static_cast<std::uint16_t>(key.queryDword("Vendor").value_or(0));
    settings.product = static_cast<std::uint16_t>(key.queryDword("Product").value_or(0));
    settings.readEndpoint = static_cast<std::uint8_t>(key.queryDword("Read Pipe").value_or(0x82));
    settings.writeEndpoint = static_cast<std::uint8_t>(key.queryDword("Write Pipe").value_or(0x03));
    return settings;
}

}  // namespace kxserial
