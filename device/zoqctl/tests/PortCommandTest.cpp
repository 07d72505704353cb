/*
 * Runs the port command against a made-up device tree and checks its effect through the code that
 * uses the settings: notepad detection, the settings reader and the link transport. Each test gets
 * its own fixture, which points both the command and kxconnect at the same temporary folders. What
 * one command stores is read back by later calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/kxconnect/PortSettings.h"
#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/Transport.h"
#include "device/testsupport/BytePeer.h"
#include "device/zoqctl/PortCommand.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// What one run of the command left behind. The initial -1 is none of the statuses the command
// returns (0, 1 or 2).
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

class PortCommandTest : public testing::Test {
protected:
    // The members are built before this body runs, so dir_ already exists. Detection must read the
    // same tree that port() hands to the command, or the two would see different devices.
    PortCommandTest() { kxconnect::setSysfsRoot(dir_ / "sys"); }
    // The root set above outlives the fixture, so it is put back for later tests. This runs before
    // dir_ is destroyed, so the root does not point at a deleted folder.
    ~PortCommandTest() override { kxconnect::setSysfsRoot("/sys"); }

    // Calls the command in-process with captured streams; the arguments start after the word
    // "port".
    CommandRun port(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        const int status =
            zoqctl::runPortCommand(arguments, out, err, {dir_ / "sys", dir_ / "dev"});
        return {status, out.str(), err.str()};
    }

    // A tty of a USB device with these ids, as sysfs shows it.
    void usbTty(const std::string& name, const std::string& vendor, const std::string& product) {
        // The ids lie in the device's folder, while the tty's "device" link leads to the interface
        // folder one level below. For ttyUSB0 the link ends at 1-ttyUSB0/1-ttyUSB0:1.0 and the ids
        // are in 1-ttyUSB0, so a reader has to climb from the link's target.
        const fs::path usb = dir_ / "sys/devices/usb1" / ("1-" + name);
        const fs::path interface = usb / ("1-" + name + ":1.0");
        fs::create_directories(interface);
        // The temporary stream closes at the end of the statement, so the id is on disk before
        // anything looks for it.
        std::ofstream(usb / "idVendor") << vendor << "\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        fs::create_directories(dir_ / "sys/class/tty" / name);
        // Fails with an exception if the link exists already, so a name can be used again only
        // after its class folder is removed.
        fs::create_directory_symlink(interface, dir_ / "sys/class/tty" / name / "device");
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
};

TEST_F(PortCommandTest, TheNotepadIsFoundByTheUsbIdsOfTheLinkSettings) {
    // Present throughout, so a match on just any USB adapter would show up as COM5 instead of
    // COM8.
    usbTty("ttyUSB0", "067b", "2303");  // another adapter
    usbTty("ttyACM0", "1d50", "6018");
    std::string name;
    std::uint32_t baud = 0;
    EXPECT_EQ(kxconnect::DetectNotepadPort(name, baud), 0);  // no ids in the settings yet

    const CommandRun ids = port({"notepad-ids", "1d50:6018"});
    EXPECT_EQ(ids.status, 0) << ids.err;
    // An assertion, since name and baud mean nothing to the checks below unless a port was
    // detected.
    ASSERT_EQ(kxconnect::DetectNotepadPort(name, baud), 1);
    EXPECT_EQ(name, "COM8");  // ttyACM0's fixed name
    EXPECT_EQ(baud, 57600u);
    // The settings reader must give the detected port too, although no port was ever chosen with
    // "use" or "set".
    kxconnect::ReadPortSettings(name, baud);
    EXPECT_EQ(name, "COM8");

    const CommandRun list = port({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("The notepad was found on COM8; the link opens it at 57600 baud."),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("COM5  /dev/ttyUSB0    default"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("COM8  /dev/ttyACM0    default"), std::string::npos) << list.out;

    // Found on a device that no COM name opens: nothing is detected, and the
    // list says how to give it one.
    fs::remove_all(dir_ / "sys/class/tty/ttyACM0");
    // remove_all deletes the old "device" link without following it, so the first adapter's id
    // files stay. With no tty leading to them, only ttyACM7 now carries the wanted ids.
    usbTty("ttyACM7", "1d50", "6018");
    EXPECT_EQ(kxconnect::DetectNotepadPort(name, baud), 0);
    const CommandRun unnamed = port({"list"});
    EXPECT_NE(unnamed.out.find("no COM name opens"), std::string::npos) << unnamed.out;
    EXPECT_NE(unnamed.out.find("  /dev/ttyACM7  USB 1d50:6018"), std::string::npos) << unnamed.out;
}

TEST_F(PortCommandTest, SetMakesTheLinkOpenTheChosenDevice) {
    // The slave end plays the serial device and the test reads from the master end, so bytes
    // really cross a terminal.
    kxtest::PtyPair pty;
    const CommandRun set = port({"set", "COM2", pty.slavePath()});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("COM2 is now " + pty.slavePath() + ", and the link opens COM2."),
              std::string::npos)
        << set.out;

    // What the connection manager reads, the link driver opens.
    std::string name;
    std::uint32_t baud = 0;
    kxconnect::ReadPortSettings(name, baud);
    EXPECT_EQ(name, "COM2");
    kxserial::Transport transport;
    // Opens by COM name, not by path, so it succeeds only if the transport resolves COM2 through
    // the stored setting.
    ASSERT_EQ(transport.OpenTransport(name, baud), 0);
    const std::uint8_t byte = 0x55;
    ASSERT_EQ(transport.WriteTransport(&byte, 1), 0);
    const std::vector<std::uint8_t> arrived = kxtest::BytePeer(pty.master()).readFor(2000, 1);
    EXPECT_EQ(arrived, std::vector<std::uint8_t>{0x55});
    transport.CloseTransport();

    // "use" keeps the device and chooses the port and its rate; "unset"
    // gives COM2 its fixed device back.
    EXPECT_EQ(port({"use", "COM2", "57600"}).status, 0);
    // Read again because baud still holds the value from before "use".
    kxconnect::ReadPortSettings(name, baud);
    EXPECT_EQ(baud, 57600u);
    EXPECT_EQ(port({"unset", "COM2"}).status, 0);
    EXPECT_EQ(kxserial::comDevicePath("COM2"), "/dev/ttyS1");
}

TEST_F(PortCommandTest, CommandLinesItDoesNotTakeEndWithStatusTwo) {
    // Covers a port number past COM9, a device that is not a full path, a missing argument, a rate
    // that is no number, an unknown port, incomplete or unacceptable ids, a port that has no
    // device to unset, and an unknown word.
    const std::vector<std::vector<std::string>> lines = {
        {"set", "COM10", "/dev/ttyUSB0"},
        {"set", "COM1", "ttyUSB0"},
        {"set", "COM1"},
        {"use", "COM1", "fast"},
        {"use", "LPT1"},
        {"notepad-ids", "1d50"},
        {"notepad-ids", "0:1"},
        {"unset", "USB"},
        {"frobnicate"},
    };
    for (const auto& line : lines) {
        const CommandRun run = port(line);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(line);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the program's name.
        EXPECT_EQ(run.err.rfind("zoqctl: ", 0), 0u) << run.err;
    }
    // COM1 is the port named in the refused "set" lines, so a setting stored before the refusal
    // would show here.
    EXPECT_EQ(kxserial::comDeviceSetting("COM1"), "");  // nothing was written
}

}  // namespace
