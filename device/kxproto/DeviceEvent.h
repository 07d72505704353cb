#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// One of the kernel's device event messages, as far as the link cares: a
// serial device that came or went, by its device number.
struct DeviceEvent {
    enum class Action { Add, Remove };
    Action action;
    std::uint32_t device;  // major << 20 | minor, as the link numbers devices
};

// The event that `message` ("ACTION=add\0SUBSYSTEM=tty\0MAJOR=4\0...", fields
// separated by NUL bytes, any bytes at all) tells of; nullopt when it is not
// a tty coming or going, or names no valid device number.
std::optional<DeviceEvent> parseDeviceEvent(std::string_view message);
