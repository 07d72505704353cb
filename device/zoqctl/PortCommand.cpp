/*
 * Shows and changes which serial device each COM name stands for, which port the link opens and
 * which USB ids the notepad is looked for by. The entry point picks a subcommand by its verb and
 * argument count, and the subcommand checks its arguments before it writes a setting. Results go
 * to one stream and complaints to the other. The settings themselves are read and written by the
 * serial and connection libraries, so nothing is kept here between calls.
 */
#include "device/zoqctl/PortCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <vector>

#include "device/kxconnect/PortSettings.h"
#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/SerialPort.h"
#include "device/kxserial/SerialPorts.h"

namespace zoqctl {
namespace {

// Exit code for arguments that are refused; a failed write of the settings gives 1 and success 0.
constexpr int kUsage = 2;

std::string usbText(std::uint16_t vendor, std::uint16_t product) {
    char text[32];
    // Both ids are padded to four digits, as in "USB 067b:2303".
    std::snprintf(text, sizeof text, "USB %04" PRIx16 ":%04" PRIx16, vendor, product);
    return text;
}

// What a device path is like now: "not present", "opens", or why it does not.
std::string stateOf(const std::string& path) {
    struct stat status {};
    // This follows symbolic links, so a link whose device is unplugged counts as not present.
    if (::stat(path.c_str(), &status) != 0) {
        return "not present";
    }
    const std::string problem = kxserial::SerialPort::openProblem(path);
    return problem.empty() ? "present, opens" : "present, cannot be opened: " + problem;
}

const kxserial::SerialDevice* deviceAt(const std::vector<kxserial::SerialDevice>& devices,
                                       const std::string& path) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
        // A COM name may be set to either path of a device, so both are compared.
        return device.devicePath == path || device.byId == path;
    });
    // The pointer leads into the caller's vector and holds only while that vector lives unchanged.
    return found != devices.end() ? &*found : nullptr;
}

void sayWhatTheLinkOpens(std::ostream& out) {
    std::string name;
    std::uint32_t baud = 0;
    std::string detected;
    std::uint32_t detectedBaud = 0;
    // A detected notepad comes before the stored settings, which are then not read at all.
    if (kxconnect::DetectNotepadPort(detected, detectedBaud) == 1) {
        out << "The notepad was found on " << detected << "; the link opens it at " << detectedBaud
            << " baud.\n";
        return;
    }
    // The fallbacks are applied only to the printed text: with no name stored and a baud rate of 0
    // it says COM1 at 115200, and that no port is chosen. Nothing is written back.
    kxconnect::ReadPortSettings(name, baud);
    out << "The link opens " << (name.empty() ? "COM1" : name) << " at "
        << (baud < 1200 ? 115200 : baud) << " baud" << (name.empty() ? " (no port is chosen)" : "")
        << ".\n";
}

int list(std::ostream& out, const SystemRoots& roots) {
    // The devices are looked up once, so both parts of the listing work from the same set.
    const std::vector<kxserial::SerialDevice> devices =
        kxserial::presentSerialDevices(roots.sys, roots.dev);
    sayWhatTheLinkOpens(out);
    out << "\nPort  Device          Set by    State\n";
    std::vector<std::string> reached;
    for (int n = 1; n <= 9; ++n) {
        const std::string name = "COM" + std::to_string(n);
        // The setting only decides between "setting" and "default" in the table; the path shown is
        // the one the name resolves to.
        const std::string setting = kxserial::comDeviceSetting(name);
        const std::string path = kxserial::comDevicePath(name).value_or("");
        out << std::left << std::setw(6) << name << std::setw(16) << path << std::setw(10)
            << (setting.empty() ? "default" : "setting") << stateOf(path);
        if (const kxserial::SerialDevice* device = deviceAt(devices, path)) {
            // The device's own path is stored, not the one the COM name used, which may be the
            // other path of the same device. The second list compares by this one.
            reached.push_back(device->devicePath);
            if (device->vendor != 0) {
                out << " (" << usbText(device->vendor, device->product) << ")";
            }
        }
        out << "\n";
    }
    bool heading = false;
    for (const kxserial::SerialDevice& device : devices) {
        // A device is left out if a row above already showed it or if some COM name is known for
        // it.
        if (std::find(reached.begin(), reached.end(), device.devicePath) != reached.end() ||
            !kxserial::comNameFor(device.devicePath).empty()) {
            continue;
        }
        // The heading waits for the first device that needs it, so it does not stand over an empty
        // list.
        if (!heading) {
            out << "\nSerial devices that no COM name opens (\"zoqctl port set COMn DEVICE\" "
                   "gives one):\n";
            heading = true;
        }
        out << "  " << device.devicePath;
        if (device.vendor != 0) {
            out << "  " << usbText(device.vendor, device.product);
        }
        if (!device.byId.empty()) {
            out << "  " << device.byId;
        }
        out << "\n";
    }
    return 0;
}

bool isComName(const std::string& name) {
    return kxserial::comNumber(name) != 0;
}

std::optional<std::uint32_t> readBaud(const std::string& text) {
    // Seven digits at most keep the value at 9999999 or less, so the conversion cannot overflow or
    // throw. The digit test also refuses signs and blanks, which std::stoul would accept.
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(text));
}

// Makes `name` the port the link opens, keeping the baud rate chosen before.
void usePort(const std::string& name, std::optional<std::uint32_t> baud) {
    std::string current;
    std::uint32_t currentBaud = 0;
    std::string detected;
    std::uint32_t detectedBaud = 0;
    if (kxconnect::DetectNotepadPort(detected, detectedBaud) != 1) {
        kxconnect::ReadPortSettings(current, currentBaud);
    }
    // A baud rate given by the caller wins over the current one, and it is stored together with
    // the name.
    kxconnect::WritePortSettings(baud.value_or(currentBaud), name);
}

constexpr const char* kRestart =
    "Quenby opens it when its receiver starts: switch the receiver off and on in its tray "
    "menu, or start Quenby again.\n";

int set(const std::string& name, const std::string& device, std::ostream& out, std::ostream& err) {
    if (!isComName(name)) {
        err << "zoqctl: \"" << name << "\" is no COM name (COM1 to COM9)\n";
        return kUsage;
    }
    // Only the form of the path is checked here. A device that is not plugged in may still be set,
    // and gets a note further down.
    if (device.empty() || device.front() != '/') {
        err << "zoqctl: \"" << device << "\" is not a device path (say /dev/ttyUSB0)\n";
        return kUsage;
    }
    // The device is stored before the port is chosen, so if this write fails the link's port stays
    // as it was.
    if (!kxserial::setComDevicePath(name, device)) {
        err << "zoqctl: the settings could not be written\n";
        return 1;
    }
    usePort(name, std::nullopt);
    out << name << " is now " << device << ", and the link opens " << name << ".\n";
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        out << "Note: " << device << " does not exist now.\n";
    }
    out << kRestart;
    return 0;
}

int unset(const std::string& name, std::ostream& out, std::ostream& err) {
    if (!isComName(name)) {
        err << "zoqctl: \"" << name << "\" is no COM name (COM1 to COM9)\n";
        return kUsage;
    }
    if (!kxserial::setComDevicePath(name, "")) {
        err << "zoqctl: the settings could not be written\n";
        return 1;
    }
    // The path is read again after the write, so the message shows what the name resolves to now.
    // The port the link opens is not changed.
    out << name << " is " << kxserial::comDevicePath(name).value_or("") << " again.\n";
    return 0;
}

int use(const std::string& name, const std::string& baudText, std::ostream& out,
        std::ostream& err) {
    // USB and IR can be chosen as the link's port, but setting or unsetting a device path takes
    // COM names only.
    if (!isComName(name) && name != "USB" && name != "IR") {
        err << "zoqctl: \"" << name << "\" is no port the link opens (COM1 to COM9, USB, IR)\n";
        return kUsage;
    }
    // A missing baud rate and an unreadable one both give no value; the test below tells them
    // apart by the text.
    const std::optional<std::uint32_t> baud = baudText.empty() ? std::nullopt : readBaud(baudText);
    if (!baudText.empty() && !baud) {
        err << "zoqctl: \"" << baudText << "\" is no baud rate\n";
        return kUsage;
    }
    usePort(name, baud);
    out << "The link opens " << name << ".\n" << kRestart;
    return 0;
}

// "067b:2303": the USB ids the notepad is found by.
int notepadIds(const std::string& ids, std::ostream& out, std::ostream& err) {
    unsigned vendor = 0;
    unsigned product = 0;
    char rest = 0;
    // The extra character catches anything after the product id: "067b:2303" fills two values and
    // passes, while "067b:23034" fills a third and is refused. Vendor 0 is refused too, as the
    // listing takes it to mean that a device has no USB ids.
    if (std::sscanf(ids.c_str(), "%4x:%4x%c", &vendor, &product, &rest) != 2 || vendor == 0) {
        err << "zoqctl: \"" << ids << "\" is not VENDOR:PRODUCT in hexadecimal (say 067b:2303)\n";
        return kUsage;
    }
    if (!kxserial::setUsbIds(static_cast<std::uint16_t>(vendor),
                             static_cast<std::uint16_t>(product))) {
        err << "zoqctl: the settings could not be written\n";
        return 1;
    }
    out << "The notepad is looked for as "
        << usbText(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product))
        << ".\n";
    return 0;
}

}  // namespace

int runPortCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                   const SystemRoots& roots) {
    const std::string verb = arguments.empty() ? "list" : arguments[0];
    const std::size_t count = arguments.size();
    // Without arguments the verb is "list" and the count 0; when it is typed out the count is 1.
    if (verb == "list" && count <= 1) {
        return list(out, roots);
    }
    if (verb == "set" && count == 3) {
        return set(arguments[1], arguments[2], out, err);
    }
    if (verb == "unset" && count == 2) {
        return unset(arguments[1], out, err);
    }
    // A baud rate left out is passed on as empty text, which keeps the current one.
    if (verb == "use" && (count == 2 || count == 3)) {
        return use(arguments[1], count == 3 ? arguments[2] : std::string{}, out, err);
    }
    if (verb == "notepad-ids" && count == 2) {
        return notepadIds(arguments[1], out, err);
    }
    // The count is at least 1 here, because an empty command line was handled as a list, so the
    // subtraction cannot wrap. "port set COM1" is reported with 1 argument.
    err << "zoqctl: port " << verb << ": not a command it takes with " << count - 1
        << " argument(s); see \"zoqctl --help\"\n";
    return kUsage;
}

}  // namespace zoqctl
