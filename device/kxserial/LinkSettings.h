#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where the link's ports are, as the registry says.
namespace kxserial {

// The table from "COM1" … "COM9" to device paths: HKLM "Software\ZOQ\Serial
// Ports", one text value per port name. Without an entry COMn is the fixed
// device of defaultComDevicePath (SerialPorts.h).
// Nullopt for any name that is not COM1 … COM9, so no other text becomes a path.
std::optional<std::string> comDevicePath(std::string_view portName);
// The table's entry alone: empty when it has none.
std::string comDeviceSetting(std::string_view portName);
// An empty path removes the entry. False when the settings cannot be written.
bool setComDevicePath(std::string_view portName, std::string_view devicePath);

// The virtual infrared port: HKLM "Enum\INFRARED\VirtualPorts" value
// "VirtualComPortName" (key opened with create semantics). The raw text, or
// empty when missing.
std::string virtualInfraredPortValue();

// The notepad's USB device: HKLM "Software\ZOQ\Serial Ports\USB", DWORD values
// "Vendor", "Product", "Read Pipe" (default 0x82) and "Write Pipe" (default 0x03).
struct UsbSettings {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint8_t readEndpoint = 0x82;
    std::uint8_t writeEndpoint = 0x03;
};
UsbSettings usbSettings();
// Writes "Vendor" and "Product"; false when the settings cannot be written.
bool setUsbIds(std::uint16_t vendor, std::uint16_t product);

// "COMn" with n in 1 … 9: n, else 0.
int comNumber(std::string_view portName);

}  // namespace kxserial
