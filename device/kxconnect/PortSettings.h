#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Which port the link opens: a notepad port found by its hardware id wins,
// else the port settings key.
namespace kxconnect {

inline constexpr std::uint32_t kDetectedBaud = 57600;
inline constexpr char kHardwareId[] = "ZOQ0061";

// The system's device tree, "/sys" unless a test points it elsewhere.
void setSysfsRoot(const std::filesystem::path& root);

// 1 and the port's COM name when a serial device with the hardware id, or a
// USB one with the vendor and product ids of the link's USB settings, is
// present and a COM name opens it (kxserial/SerialPorts.h), else 0; the
// baud rate is 57600 either way.
int DetectNotepadPort(std::string& name, std::uint32_t& baud);
// The detected port, else the key's "Port" and "Serial Baud", else "" and 0.
void ReadPortSettings(std::string& name, std::uint32_t& baud);
void WritePortSettings(std::uint32_t baud, const std::string& name);
// The device number of the port's device, or 0.
std::uint32_t FindPortDeviceNode(const std::string& name);

}  // namespace kxconnect
