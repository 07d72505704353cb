/*
 * Reads a kernel device message in one pass over its fields, then judges what it collected. The
 * checks wait until the loop has ended, so the order of the fields does not matter, and a repeated
 * field counts with its last value.
 */
#include "device/kxproto/DeviceEvent.h"

#include <charconv>

namespace {

// A device number field: decimal digits only, within what the kernel gives
// (12 bits of major, 20 of minor).
std::optional<std::uint32_t> deviceNumber(std::string_view text, std::uint32_t limit) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must use up the whole text: "12x" stops at the x, and "-1" fails because the type is
    // unsigned. 4096 parses but is past a major's limit of 4095.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<DeviceEvent> parseDeviceEvent(std::string_view message) {
    std::string_view action, subsystem, majorText, minorText;
    bool haveMajor = false;
    bool haveMinor = false;
    while (!message.empty()) {
        const std::size_t end = message.find('\0');
        const std::string_view field = message.substr(0, end);
        // A last field without a closing NUL takes the rest of the message, which ends the loop.
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        if (field.starts_with("ACTION=")) {
            action = field.substr(7);
        } else if (field.starts_with("SUBSYSTEM=")) {
            subsystem = field.substr(10);
        } else if (field.starts_with("MAJOR=")) {
            majorText = field.substr(6);
            haveMajor = true;
        } else if (field.starts_with("MINOR=")) {
            minorText = field.substr(6);
            haveMinor = true;
        }
    }
    if (subsystem != "tty" || !haveMajor) {
        return std::nullopt;
    }
    const auto major = deviceNumber(majorText, 0xFFF);
    // An absent MINOR counts as 0, but one that is present and malformed rejects the event.
    const auto minor = haveMinor ? deviceNumber(minorText, 0xFFFFF) : std::optional(0u);
    if (!major || !minor) {
        return std::nullopt;
    }
    const std::uint32_t device = *major << 20 | *minor;
    if (action == "remove") {
        return DeviceEvent{DeviceEvent::Action::Remove, device};
    }
    if (action == "add") {
        return DeviceEvent{DeviceEvent::Action::Add, device};
    }
    return std::nullopt;
}
