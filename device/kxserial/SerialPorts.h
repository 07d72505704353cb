#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's serial devices and the COM names the link knows them by.
//
// A COM name opens the device its settings entry names (in HKLM
// "Software\ZOQ\Serial Ports", set with `zoqctl port set`); without one it
// opens a fixed device, the same whatever else is attached:
//
//   COM1 … COM4   /dev/ttyS0 … /dev/ttyS3     (ports on the machine itself)
//   COM5 … COM7   /dev/ttyUSB0 … /dev/ttyUSB2 (USB serial adapters)
//   COM8, COM9    /dev/ttyACM0, /dev/ttyACM1  (USB modems and notepads)
namespace kxserial {

// The device COMn opens without a settings entry; n in 1 … 9.
std::string defaultComDevicePath(int n);

// The COM name (table entry, else the fixed devices above) that opens
// `devicePath`, seen through symbolic links; empty when none does.
std::string comNameFor(const std::string& devicePath);

// One serial device present on the system.
struct SerialDevice {
    std::string name;          // "ttyUSB0"
    std::string devicePath;    // "/dev/ttyUSB0"
    std::uint16_t vendor = 0;  // the USB device's ids; 0 for a port of the machine
    std::uint16_t product = 0;
    std::string byId;  // its stable name in /dev/serial/by-id, if it has one
};

// The ttyS*, ttyUSB* and ttyACM* devices the kernel lists in sysfs
// (`sysRoot`/class/tty), in the order ttyS, ttyUSB, ttyACM and by number; a
// ttyS* only when a UART answers behind it. `devRoot` holds serial/by-id.
std::vector<SerialDevice> presentSerialDevices(const std::filesystem::path& sysRoot = "/sys",
                                               const std::filesystem::path& devRoot = "/dev");

// The ids of the USB device a tty belongs to (`sysRoot`/class/tty/<name>),
// or nullopt for one that is not on USB.
struct UsbIds {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};
std::optional<UsbIds> usbIdsOf(const std::filesystem::path& sysRoot, std::string_view ttyName);

// Why the link cannot open the port `portName` ("COM1", say): the device it
// stands for, the system's reason and what the user can do, in sentences; a
// permission refused says that the user must be in the "dialout" group.
std::string describeOpenFailure(std::string_view portName);

}  // namespace kxserial
