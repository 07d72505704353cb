/*
 * Turns a twelve-entry port table into a list of port names and caches the source's active name
 * and baud rate. The constructor fills both. SetPortConfig merges its arguments into the current
 * configuration, writes that back and reads it again, so the cached values come from the source
 * and not from the caller.
 */
#include "device/lumora/PortConfig.h"

#include <strings.h>

#include <cstring>

#include "device/kxconnect/KxConnection.h"

namespace Lumora {
namespace {

class ConnectionManagerPorts final : public PortSource {
public:
    bool enumeratePorts(std::array<std::uint32_t, 12>& list) override {
        return KxEnumeratePorts(list.data()) == 0;
    }
    bool getConfig(std::string& name, std::uint32_t& baud) override {
        KxConnectionConfig config{};
        if (KxConnectionGetConfig(&config) != 0) {
            return false;
        }
        // strnlen stops at the array's end, so a name that fills it without a terminating zero is
        // not read past.
        name.assign(config.portName, strnlen(config.portName, sizeof config.portName));
        baud = config.baud;
        return true;
    }
    bool setConfig(const std::string& name, std::uint32_t baud) override {
        KxConnectionConfig config{};
        // A name as long as the array is refused, as no room would be left for the terminating
        // zero. copy() writes none itself: the zeroed config supplies it.
        if (name.size() >= sizeof config.portName) {
            return false;
        }
        name.copy(config.portName, name.size());
        config.baud = baud;
        return KxConnectionSetConfig(&config) == 0;
    }
};

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::shared_ptr<PortSource> connectionManagerPorts() {
    return std::make_shared<ConnectionManagerPorts>();
}

PortConfig::PortConfig(std::shared_ptr<PortSource> source) : source_(std::move(source)) {
    InitPortConfig();
}

void PortConfig::InitPortConfig() {
    std::array<std::uint32_t, 12> list{};
    if (!source_->enumeratePorts(list)) {
        list = {};
        list[3] = list[4] = list[5] = list[6] = 1;  // COM1 … COM4
    }
    names_.clear();
    for (int com = 1; com <= 9; ++com) {
        // COM1 sits at entry 3, hence the + 2; COM9 reads entry 11, the last.
        if (list[static_cast<std::size_t>(com) + 2] != 0) {
            names_.push_back("COM" + std::to_string(com));
        }
    }
    if (list[1] != 0) {
        names_.emplace_back(USB_PORT);
    }
    if (list[2] != 0) {
        names_.emplace_back(IR_PORT);
    }
    bauds_ = {38400, 57600, 115200, 19200};
    GetPortConfig();
}

bool PortConfig::GetPortConfig() {
    std::string name;
    std::uint32_t baud = 0;
    // On failure the cached name and baud rate keep their earlier values.
    if (!source_->getConfig(name, baud)) {
        return false;
    }
    activeName_ = name;
    activeBaud_ = baud;
    return true;
}

bool PortConfig::SetPortConfig(const std::string& name, std::uint32_t baud) {
    std::string current;
    std::uint32_t currentBaud = 0;
    if (!source_->getConfig(current, currentBaud)) {
        return false;
    }
    // A name that differs only in case keeps the source's spelling: "com3" against "COM3" sends
    // "COM3".
    if (!equalNoCase(name, current)) {
        current = name;
    }
    if (baud != 0 && baud != currentBaud) {
        currentBaud = baud;
    }
    return source_->setConfig(current, currentBaud) && GetPortConfig();
}

// Compares just the "COM" before the "%d" of SERIAL_PORT, so "com12" matches and so does "COM"
// alone.
bool PortConfig::IsSerialPort(std::string_view name) {
    return name.size() >= 3 && strncasecmp(name.data(), SERIAL_PORT, 3) == 0;
}
bool PortConfig::IsUSBPort(std::string_view name) {
    return equalNoCase(name, USB_PORT);
}
bool PortConfig::IsIRPort(std::string_view name) {
    return equalNoCase(name, IR_PORT);
}

}  // namespace Lumora
