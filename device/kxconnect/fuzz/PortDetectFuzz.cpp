// The port choice over a device tree and port settings from the input: tty
// devices with any names and any "id" files (the plug-and-play ids, one a
// line), COM names mapped onto some of them, and any "Port" and "Serial
// Baud" values in the settings. The choice must be a COM name with its rate,
// or the settings within their limits, or nothing; never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/kxconnect/PortSettings.h"
#include "device/kxserial/LinkSettings.h"
#include "platform/registry/Registry.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

using Input = zoq::test::FuzzInput;

// A file name made of the input's bytes: what the kernel could name a tty.
std::string ttyName(const std::string& bytes) {
    std::string name;
    for (const char c : bytes) {
        name += c == '/' || c == '\0' ? '_' : c;
    }
    return name.empty() || name == "." || name == ".." ? "ttyS0" : name;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zoq::test::TempHome home;
    const zoq::test::TempDir root;
    kxconnect::setSysfsRoot(root.path());
    Input in(data, size);
    {
        auto key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE,
                                       "Software\\ZOQ\\ZOQ Quenby\\Port Settings");
        key.setString("Port", in.counted());
        key.setString("Serial Baud", in.counted());
    }
    for (int n = 1; n <= 9; ++n) {
        kxserial::setComDevicePath("COM" + std::to_string(n), "/dev/ttyS" + std::to_string(n));
    }
    for (int device = 0; device < 8 && !in.empty(); ++device) {
        const std::string name = ttyName(in.counted());
        const fs::path folder = root / "class" / "tty" / name / "device";
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::ofstream(folder / "id", std::ios::binary) << in.counted();
        if ((in.byte() & 1) != 0) {
            kxserial::setComDevicePath("COM" + std::to_string(1 + device), "/dev/" + name);
        }
    }
    std::string name;
    std::uint32_t baud = 0;
    if (kxconnect::DetectNotepadPort(name, baud) == 1) {
        check(name.size() == 4 && name.starts_with("COM") && baud == kxconnect::kDetectedBaud);
    }
    kxconnect::ReadPortSettings(name, baud);
    check(name.size() < 100);
    (void)kxconnect::FindPortDeviceNode(name);
    kxconnect::setSysfsRoot("/sys");
    return 0;
}
