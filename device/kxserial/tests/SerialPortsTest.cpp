/*
 * Tests how COM names become device paths, which serial devices are found, and what a user is told
 * when a port cannot be opened. No real hardware is needed: discovery gets the roots of a made-up
 * sysfs and /dev, while the opening tests use pseudo-terminals and plain files, reached directly
 * or through COM settings. Two tests do part of their work as an unprivileged user, since root is
 * let past refusals that an ordinary user meets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/SerialPort.h"
#include "device/kxserial/SerialPorts.h"
#include "device/testsupport/BytePeer.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/Unprivileged.h"

namespace {

namespace fs = std::filesystem;
using namespace kxserial;

// A sysfs tree and a /dev with serial/by-id, laid out as the kernel and udev do.
class FakeSerialSystem {
public:
    // A port of the machine; `uart` false for one the kernel keeps without hardware.
    void machinePort(const std::string& name, bool uart) {
        const fs::path device = dir_ / "sys/devices/platform/serial8250" / name;
        fs::create_directories(device);
        // Comes before the type file because it makes the directory that file goes into; the
        // stream would otherwise fail without a word.
        classEntry(name, device);
        std::ofstream(dir_ / "sys/class/tty" / name / "type") << (uart ? "4\n" : "0\n");
    }
    // A tty of a USB device (an adapter, or the notepad itself) with a by-id name.
    void usbPort(const std::string& name, const std::string& vendor, const std::string& product,
                 const std::string& byId) {
        // The ids lie at the USB device, two levels above the tty's own directory (1-ttyUSB1,
        // 1-ttyUSB1:1.0, ttyUSB1), so a search from the device link has to climb to find them.
        const fs::path usb = dir_ / "sys/devices/pci0000:00/usb1" / ("1-" + name);
        const fs::path port = usb / ("1-" + name + ":1.0") / name;
        fs::create_directories(port);
        std::ofstream(usb / "idVendor") << vendor << "\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        classEntry(name, port);
        fs::create_directories(dir_ / "dev/serial/by-id");
        // Relative, as udev writes them: two steps up from dev/serial/by-id lead to dev. No device
        // node is created there, so the link dangles and the lookup has to manage with the path it
        // holds.
        fs::create_symlink("../../" + name, dir_ / "dev/serial/by-id" / byId);
    }
    // A tty that is no serial port ("tty1", "ptmx").
    void otherTty(const std::string& name) {
        // Gets neither a type file nor USB ids above it.
        const fs::path device = dir_ / "sys/devices/virtual/tty" / name;
        fs::create_directories(device);
        classEntry(name, device);
    }
    fs::path sys() const { return dir_ / "sys"; }
    fs::path dev() const { return dir_ / "dev"; }

private:
    void classEntry(const std::string& name, const fs::path& device) {
        fs::create_directories(dir_ / "sys/class/tty" / name);
        fs::create_directory_symlink(device, dir_ / "sys/class/tty" / name / "device");
    }
    zoq::test::TempDir dir_;
};

TEST(SerialPortsTest, ComNamesOpenFixedDevicesUnlessTheSettingsNameAnother) {
    zoq::test::TempHome home;
    // The number picks both kind and index: COM1 to COM4 count from ttyS0, COM5 to COM7 from
    // ttyUSB0, COM8 and COM9 from ttyACM0. COM7 is thus ttyUSB2, as 7 - 5 = 2.
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"COM1", "/dev/ttyS0"},   {"COM4", "/dev/ttyS3"},   {"COM5", "/dev/ttyUSB0"},
        {"COM7", "/dev/ttyUSB2"}, {"COM8", "/dev/ttyACM0"}, {"COM9", "/dev/ttyACM1"},
    };
    for (const auto& [name, path] : fixed) {
        EXPECT_EQ(comDevicePath(name), path) << name;
        EXPECT_EQ(comNameFor(path), name) << path;
    }
    // COM0 lies below the range and USB is no COM name. In the other direction ttyUSB3 lies past
    // the three USB places, and the answer is an empty name.
    EXPECT_EQ(comDevicePath("COM0"), std::nullopt);
    EXPECT_EQ(comDevicePath("USB"), std::nullopt);
    EXPECT_EQ(comNameFor("/dev/ttyUSB3"), "");

    // A setting wins, and is found again through a symbolic link to it.
    zoq::test::TempDir dir;
    std::ofstream(dir / "line") << "";
    fs::create_symlink(dir / "line", dir / "stable-name");
    ASSERT_TRUE(setComDevicePath("COM5", (dir / "stable-name").string()));
    // The path comes back as it was set, link unresolved; finding the name for a device goes by
    // what the link leads to.
    EXPECT_EQ(comDevicePath("COM5"), (dir / "stable-name").string());
    EXPECT_EQ(comNameFor((dir / "line").string()), "COM5");
    // COM5 now means another device, so its fixed one has no name until the empty setting removes
    // the override.
    EXPECT_EQ(comNameFor("/dev/ttyUSB0"), "");
    ASSERT_TRUE(setComDevicePath("COM5", ""));
    EXPECT_EQ(comDevicePath("COM5"), "/dev/ttyUSB0");
}

TEST(SerialPortsTest, PresentDevicesAreListedWithTheirUsbIdsAndStableNames) {
    FakeSerialSystem system;
    system.machinePort("ttyS0", true);
    system.machinePort("ttyS1", false);  // no UART behind it
    system.machinePort("ttyS10", true);
    system.usbPort("ttyUSB1", "067b", "2303", "usb-Prolific_USB-Serial_Controller-if00-port0");
    // Capital letters in the id show that the hexadecimal text is read in either case: 1D50
    // becomes 0x1d50.
    system.usbPort("ttyACM0", "1D50", "6018", "usb-ZOQ_Notepad_0042-if00");
    system.otherTty("tty1");
    system.otherTty("ttyprintk");

    const std::vector<SerialDevice> devices = presentSerialDevices(system.sys(), system.dev());
    std::vector<std::string> names;
    names.reserve(devices.size());
    for (const SerialDevice& device : devices) {
        names.push_back(device.name);
    }
    // The order is ttyS, ttyUSB, ttyACM; a plain alphabetical one would put ttyACM0 first.
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS10", "ttyUSB1", "ttyACM0"}));
    // Ends the test on a wrong count, because the checks below index into the list.
    ASSERT_EQ(devices.size(), 4u);
    // The device path names the real /dev, while the by-id name is given under the /dev that was
    // passed in.
    EXPECT_EQ(devices[0].devicePath, "/dev/ttyS0");
    EXPECT_EQ(devices[0].vendor, 0);
    EXPECT_EQ(devices[0].byId, "");
    EXPECT_EQ(devices[2].vendor, 0x067b);
    EXPECT_EQ(devices[2].product, 0x2303);
    EXPECT_EQ(
        devices[2].byId,
        (system.dev() / "serial/by-id/usb-Prolific_USB-Serial_Controller-if00-port0").string());
    EXPECT_EQ(devices[3].vendor, 0x1d50);
    EXPECT_EQ(devices[3].product, 0x6018);
    // In the list a vendor of 0 stands for no USB ids; the direct lookup returns an empty optional
    // instead.
    EXPECT_EQ(usbIdsOf(system.sys(), "ttyS0").has_value(), false);
}

TEST(SerialPortsTest, AnOpenFailureNamesThePortTheDeviceTheReasonAndTheRemedy) {
    zoq::test::TempHome home;
    zoq::test::TempDir dir;
    // Looks for fragments, so the wording around them can change without breaking the test.
    const auto expectText = [](const std::string& text, const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
    };
    const std::string remedy = "\"zoqctl port list\"";

    setComDevicePath("COM2", (dir / "missing").string());
    // The sample command in the text is for COM1 although COM2 is the port that failed.
    expectText(describeOpenFailure("COM2"),
               {"COM2 is " + (dir / "missing").string(), "does not exist", remedy,
                "zoqctl port set COM1 /dev/ttyUSB0"});
    expectText(describeOpenFailure("COMX"), {"\"COMX\" is not a port", remedy});

    // An ordinary file exists and can be opened, so the refusal has to come from its not being a
    // terminal.
    std::ofstream(dir / "file") << "";
    setComDevicePath("COM3", (dir / "file").string());
    expectText(describeOpenFailure("COM3"), {"cannot be opened: it is not a serial line"});

    kxtest::PtyPair pty;
    setComDevicePath("COM4", pty.slavePath());
    expectText(describeOpenFailure("COM4"), {"COM4 is " + pty.slavePath(), "opens now"});
    // The setting stays the same and just the state of the line changes: free, it opens; held by
    // another SerialPort, it counts as in use, even within one process.
    SerialPort holder;
    ASSERT_EQ(holder.open(pty.slavePath(), 115200), 0);
    expectText(describeOpenFailure("COM4"), {"in use by another program"});
}

TEST(SerialPortsTest, APortTheUserMayNotOpenSaysToJoinTheDialoutGroup) {
    zoq::test::TempHome home;
    // The device lies outside the data root, which the unprivileged user gets.
    zoq::test::TempDir devices;
    // Others may pass through the directory but not list it. Without the execute bits the path
    // would fail before the device's own permissions came into play.
    fs::permissions(devices.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::ofstream(devices / "ttyUSB0") << "";
    fs::permissions(devices / "ttyUSB0", fs::perms::none);
    setComDevicePath("COM5", (devices / "ttyUSB0").string());
    // The answer comes back as a number, 0 when all three parts of the text were found.
    const int said = zoq::test::runUnprivileged(home.path(), [] {
        const std::string text = describeOpenFailure("COM5");
        return text.find("you may not open: Permission denied") != std::string::npos &&
                       text.find("\"dialout\" group") != std::string::npos &&
                       text.find("usermod -aG dialout") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(said, 0);
}

TEST(SerialPortsTest, ALineThatWasClosedOpensAgainWhileItsFarEndStays) {
    // The pseudo-terminal's far end keeps the line up between the link's
    // opens, as the simulated notepad's does; a user who is not root must
    // still get it again once it was closed, or enumerated.
    kxtest::PtyPair pty;
    zoq::test::TempDir dir;
    // Comes to 0666: everyone may read and write, so file permissions cannot be the cause if the
    // unprivileged open fails.
    fs::permissions(pty.slavePath(), fs::perms::all & ~fs::perms::owner_exec &
                                         ~fs::perms::group_exec & ~fs::perms::others_exec);
    {
        // The inner block ends the port's life, and with it the open, before the checks below.
        SerialPort port;
        ASSERT_EQ(port.open(pty.slavePath(), 115200), 0);
    }
    // This check uses the line too, and must leave it free for the unprivileged try that follows.
    ASSERT_TRUE(SerialPort::canOpen(pty.slavePath()));
    const std::string& path = pty.slavePath();
    const int opened =
        zoq::test::runUnprivileged(dir.path(), [&] { return SerialPort::canOpen(path) ? 0 : 1; });
    EXPECT_EQ(opened, 0);
}

}  // namespace
