/*
 * Finds the serial port for the link and keeps the stored port choice. Detection walks the tty
 * entries under a sysfs root, matches them by hardware or USB ids and turns the match into a COM
 * name. Reading the settings tries detection first and falls back to the registry key that the
 * write function fills. The sysfs root is the one piece of shared state, guarded by a mutex.
 */
#include "device/kxconnect/PortSettings.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/SerialPorts.h"
#include "platform/registry/Registry.h"

namespace kxconnect {
namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;
namespace {

constexpr std::string_view kPortSettingsKey = "Software\\ZOQ\\ZOQ Quenby\\Port Settings";
constexpr std::size_t kPortValueMax = 100;

std::mutex rootMutex;
fs::path sysfsRoot = "/sys";

// Returns a copy, so a scan keeps one root even if another thread sets a new one meanwhile.
fs::path currentRoot() {
    std::lock_guard lock(rootMutex);
    return sysfsRoot;
}

// Reads at most 4096 bytes. A file that cannot be opened gives an empty string, so a tty without
// an "id" file just fails to match.
std::string readSmallFile(const fs::path& path) {
    std::ifstream in(path);
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

void setSysfsRoot(const fs::path& root) {
    std::lock_guard lock(rootMutex);
    sysfsRoot = root;
}

int DetectNotepadPort(std::string& name, std::uint32_t& baud) {
    baud = kDetectedBaud;
    std::error_code ec;
    std::vector<fs::path> ttys;
    const fs::path root = currentRoot();
    // With the error code, a missing directory gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(root / "class" / "tty", ec)) {
        ttys.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the first match repeatable. The order is
    // textual, so ttyS10 comes before ttyS2.
    std::sort(ttys.begin(), ttys.end());
    const kxserial::UsbSettings usb = kxserial::usbSettings();
    for (const auto& tty : ttys) {
        // A plug-and-play serial device lists its ids one a line in "id"; a
        // USB serial adapter or a USB notepad has the ids the link settings hold.
        const bool byHardwareId =
            readSmallFile(tty / "device" / "id").find(kHardwareId) != std::string::npos;
        // A vendor id of 0 turns USB matching off.
        const auto ids =
            usb.vendor != 0 ? kxserial::usbIdsOf(root, tty.filename().string()) : std::nullopt;
        const bool byUsbIds = ids && ids->vendor == usb.vendor && ids->product == usb.product;
        if (!byHardwareId && !byUsbIds) {
            continue;
        }
        // The first such device ends the search, with or without a COM name.
        const std::string com = kxserial::comNameFor("/dev/" + tty.filename().string());
        if (com.empty()) {
            return 0;
        }
        name = com;
        return 1;
    }
    return 0;
}

void ReadPortSettings(std::string& name, std::uint32_t& baud) {
    if (DetectNotepadPort(name, baud) == 1) {
        return;
    }
    // A failed detection has still set the baud to 57600, so both outputs are reset before the key
    // is read.
    name.clear();
    baud = 0;
    const auto key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kPortSettingsKey, reg::KEY_READ);
    if (!key) {
        return;
    }
    if (auto port = key.queryString("Port")) {
        name = port->substr(0, std::min(port->size(), kPortValueMax - 1));
    }
    if (auto text = key.queryString("Serial Baud")) {
        long value = 0;
        // Leading digits are enough: "9600x" gives 9600, while "x", "0" and "-5" leave the baud at
        // 0.
        if (std::sscanf(text->c_str(), "%ld", &value) == 1 && value > 0 && value <= UINT32_MAX) {
            baud = static_cast<std::uint32_t>(value);
        }
    }
}

// If the key cannot be created, nothing is stored and the caller is not told.
void WritePortSettings(std::uint32_t baud, const std::string& name) {
    auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kPortSettingsKey);
    if (!key) {
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(baud));
    key.setString("Port", name);
    key.setString("Serial Baud", text);
}

std::uint32_t FindPortDeviceNode(const std::string& name) {
    const auto path = kxserial::comDevicePath(name);
    struct stat st {};
    if (!path || stat(path->c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    // Major number above bit 20, minor in the low 20 bits: device 4:64 gives 4194368.
    return (major(st.st_rdev) << 20) | (minor(st.st_rdev) & 0xFFFFF);
}

}  // namespace kxconnect
