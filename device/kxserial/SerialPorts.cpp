/*
 * Finds the system's serial devices, ties them to COM names and puts into words why a port will
 * not open. Listing walks sysfs: a tty's name gives its kind and number, its device entry shows
 * that hardware is tied to it, and the folders above that entry give the USB ids, while the links
 * under serial/by-id give the stable name. The COM side goes through comDevicePath, both to name a
 * device and to explain a failure. No state is kept between calls, and a sysfs attribute that
 * cannot be read comes back as empty text, not as an error.
 */
#include "device/kxserial/SerialPorts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/SerialPort.h"

namespace kxserial {
namespace fs = std::filesystem;
namespace {

// The order here is the sort order of the device list, and presentSerialDevices takes place 0 to
// be ttyS when it checks for a UART, so ttyS must stay first.
constexpr std::string_view kKinds[] = {"ttyS", "ttyUSB", "ttyACM"};

// A missing or unreadable file gives an empty string; longer lines are cut to 64 characters.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line.substr(0, 64);
}

// The kind's place in kKinds and the number after it, for sorting; nullopt
// for a tty of another kind ("tty1", "ttyS1x").
std::optional<std::pair<std::size_t, int>> kindAndNumber(std::string_view name) {
    for (std::size_t kind = std::size(kKinds); kind-- > 0;) {
        const std::string_view prefix = kKinds[kind];
        if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size() ||
            name.size() > prefix.size() + 3) {
            continue;
        }
        const std::string_view digits = name.substr(prefix.size());
        // The length check above leaves one to three characters, so once they are known to be
        // digits std::stoi can neither throw nor overflow.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return std::pair{kind, std::stoi(std::string(digits))};
    }
    return std::nullopt;
}

// Takes one to four hex digits of either case and nothing else, so the value fits 16 bits. "12ab"
// runs 1, 18, 298, 4779, which is 0x12ab.
std::optional<std::uint16_t> hexId(const fs::path& path) {
    const std::string text = firstLine(path);
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The /dev/serial/by-id names, by the tty each leads to.
std::vector<std::pair<std::string, std::string>> byIdNames(const fs::path& devRoot) {
    std::vector<std::pair<std::string, std::string>> names;
    std::error_code error;
    // Without a by-id folder the iterator starts at its end and the list stays empty; a link that
    // cannot be read is skipped.
    for (const auto& entry : fs::directory_iterator(devRoot / "serial" / "by-id", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error) {
            names.emplace_back(target.filename().string(), entry.path().filename().string());
        }
    }
    // Where several links lead to one tty, sorting makes the search in presentSerialDevices settle
    // on the alphabetically first, whatever order the folder was read in.
    std::sort(names.begin(), names.end());
    return names;
}

// Equal text matches without touching the file system. Otherwise both paths are resolved through
// their links, which also works for a device that is not attached; a path that cannot be resolved
// matches nothing.
bool samePath(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error;
    const fs::path left = fs::weakly_canonical(a, error);
    if (error) {
        return false;
    }
    const fs::path right = fs::weakly_canonical(b, error);
    return !error && left == right;
}

}  // namespace

// Each range counts from 0 again: COM6 is 6 - 5, so /dev/ttyUSB1. Numbers outside 1 to 9 give an
// empty string.
std::string defaultComDevicePath(int n) {
    if (n >= 1 && n <= 4) {
        return "/dev/ttyS" + std::to_string(n - 1);
    }
    if (n >= 5 && n <= 7) {
        return "/dev/ttyUSB" + std::to_string(n - 5);
    }
    if (n >= 8 && n <= 9) {
        return "/dev/ttyACM" + std::to_string(n - 8);
    }
    return {};
}

// Tries the names in rising order, so when two COM names lead to the same device the lower number
// wins.
std::string comNameFor(const std::string& devicePath) {
    for (int n = 1; n <= 9; ++n) {
        std::string name = "COM" + std::to_string(n);
        const std::optional<std::string> path = comDevicePath(name);
        if (path && samePath(*path, devicePath)) {
            return name;
        }
    }
    return {};
}

std::optional<UsbIds> usbIdsOf(const fs::path& sysRoot, std::string_view ttyName) {
    std::error_code error;
    // The entry under class/tty is a link; only its resolved path has the USB interface and device
    // folders as parents to climb through.
    fs::path at = fs::canonical(sysRoot / "class" / "tty" / std::string(ttyName) / "device", error);
    const fs::path top = fs::weakly_canonical(sysRoot, error);
    // The USB device is a few folders up: the interface, then the device.
    for (int up = 0; up < 6 && !error && at.has_parent_path() && at != top; ++up) {
        const auto vendor = hexId(at / "idVendor");
        const auto product = hexId(at / "idProduct");
        // Both ids must be readable in the same folder, so a vendor is never paired with a product
        // from another level.
        if (vendor && product) {
            return UsbIds{*vendor, *product};
        }
        at = at.parent_path();
    }
    return std::nullopt;
}

std::vector<SerialDevice> presentSerialDevices(const fs::path& sysRoot, const fs::path& devRoot) {
    std::vector<std::pair<std::pair<std::size_t, int>, SerialDevice>> found;
    const auto byId = byIdNames(devRoot);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sysRoot / "class" / "tty", error)) {
        const std::string name = entry.path().filename().string();
        const auto order = kindAndNumber(name);
        // Terminals that no hardware backs have no "device" entry and are left out here.
        if (!order || !fs::exists(entry.path() / "device", error)) {
            continue;
        }
        // The kernel keeps ttyS0 … ttyS31 whether or not a UART is there;
        // "type" 0 says none is.
        if (order->first == 0 && firstLine(entry.path() / "type") == "0") {
            continue;
        }
        SerialDevice device;
        device.name = name;
        device.devicePath = "/dev/" + name;
        // A port that is not on USB keeps the ids 0 that SerialDevice starts with.
        if (const auto ids = usbIdsOf(sysRoot, name)) {
            device.vendor = ids->vendor;
            device.product = ids->product;
        }
        const auto link = std::find_if(byId.begin(), byId.end(),
                                       [&](const auto& pair) { return pair.first == name; });
        if (link != byId.end()) {
            device.byId = (devRoot / "serial" / "by-id" / link->second).string();
        }
        found.emplace_back(*order, std::move(device));
    }
    // Sorts by kind, then by the number as a number, so ttyUSB2 comes before ttyUSB10, which
    // sorting by name would turn round.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SerialDevice> devices;
    devices.reserve(found.size());
    for (auto& [order, device] : found) {
        devices.push_back(std::move(device));
    }
    return devices;
}

// Goes from the general to the particular: an unknown name, a missing device, refused permission,
// then a real attempt to open it. The first that applies is reported, each with the same remedy at
// its end.
std::string describeOpenFailure(std::string_view portName) {
    const std::string name = portName.empty() ? std::string("COM1") : std::string(portName);
    const std::string remedy =
        " To use another port, \"zoqctl port list\" shows the serial ports and \"zoqctl port "
        "set COM1 /dev/ttyUSB0\" (say) chooses one; then switch the receiver off and on in "
        "Quenby's tray menu.";
    const std::optional<std::string> path = comDevicePath(name);
    if (!path) {
        return "\"" + name + "\" is not a port the link knows (COM1 to COM9, USB or IR)." + remedy;
    }
    const std::string start = name + " is " + *path + ", which ";
    struct stat status {};
    if (::stat(path->c_str(), &status) != 0) {
        // Saved at once, since building the strings below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            return start + "does not exist: no such device is attached." + remedy;
        }
        return start + "cannot be looked at: " + std::strerror(error) + "." + remedy;
    }
    if (::access(path->c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        return start + "you may not open: " + std::strerror(EACCES) +
               ". Serial ports belong to the \"dialout\" group: add yourself with \"sudo "
               "usermod -aG dialout $USER\", then log out and in again." +
               remedy;
    }
    // This opens the device for a moment, so it sees a lock held by another program, which stat
    // and access cannot show.
    const std::string reason = SerialPort::openProblem(*path);
    if (reason.empty()) {
        return start + "opens now: it may have been in use a moment ago." + remedy;
    }
    return start + "cannot be opened: " + reason + "." + remedy;
}

}  // namespace kxserial
