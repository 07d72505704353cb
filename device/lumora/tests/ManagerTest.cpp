/*
 * Checks the device manager and the port configuration against a fake port source and an
 * in-process notepad, so no real port is needed. FakePorts plays the configuration store: a test
 * changes its fields between calls and looks at what was written back. TestManager overrides
 * makeDevice, so that each device talks to the simulator it holds, and counts the devices made.
 */
#include <gtest/gtest.h>

#include "device/lumora/DuvAdedozManager.h"
#include "device/testsupport/TestNotepad.h"

using namespace Lumora;

namespace {

// The flag `answers` decides only what getConfig and setConfig return: the name and baud rate are
// copied even when it is false, and `sets` counts refused calls too.
class FakePorts final : public PortSource {
public:
    bool enumeratePorts(std::array<std::uint32_t, 12>& out) override {
        out = list;
        return enumerates;
    }
    bool getConfig(std::string& n, std::uint32_t& b) override {
        n = name;
        b = baud;
        return answers;
    }
    bool setConfig(const std::string& n, std::uint32_t b) override {
        ++sets;
        name = n;
        baud = b;
        return answers;
    }

    std::array<std::uint32_t, 12> list{};
    bool enumerates = true;
    bool answers = true;
    std::string name = "COM1";
    std::uint32_t baud = 57600;
    int sets = 0;
};

// A manager whose devices talk to an in-process notepad; counts the makes.
class TestManager : public DuvAdedozManager {
public:
    explicit TestManager(std::shared_ptr<PortSource> ports) : DuvAdedozManager(std::move(ports)) {}
    // Asks for the time-outs anew on each call, so a test can change the port name in between.
    std::int64_t timeout() {
        queryTimeOuts();
        return firstTimeoutMs_;
    }

    int makes = 0;
    int openResult = 0;
    std::int64_t lastTimeout = 0;

protected:
    std::unique_ptr<DuvAdedoz> makeDevice(std::int64_t timeoutMs) override {
        ++makes;
        lastTimeout = timeoutMs;
        auto link = std::make_unique<kxtest::SimulatorLink>(simulator_);
        // Read at each make, so a changed openResult applies to the next device and not to one
        // already made.
        link->openResult = openResult;
        return std::make_unique<DuvAdedoz>(timeoutMs, std::move(link));
    }

private:
    DuvAdedozState state_;
    // Declared after state_, which it holds by reference and which therefore has to be built
    // first.
    Simulator simulator_{state_, 0, std::make_unique<kxtest::IdleLink>()};
};

}  // namespace

TEST(DuvAdedozManagerTest, TimeOutsFollowThePortKind) {
    auto ports = std::make_shared<FakePorts>();
    TestManager manager(ports);
    // "ir" checks that case is ignored. "Tamse" is neither USB, IR nor serial and gets the same
    // 3000 as USB and COM2.
    for (const auto& [name, timeout] : {std::pair<std::string, std::int64_t>{"USB", 3000},
                                        {"ir", 10000},
                                        {"COM2", 3000},
                                        {"Tamse", 3000}}) {
        ports->name = name;
        EXPECT_EQ(manager.timeout(), timeout) << name;
    }
    // Set before the first device is made, because the time-out is handed over at the make.
    ports->name = "IR";
    ASSERT_NE(manager.getDuvAdedoz(), nullptr);
    EXPECT_EQ(manager.lastTimeout, 10000);
}

TEST(DuvAdedozManagerTest, NoPortGivesNoDeviceAndTheNextCallTriesAgain) {
    TestManager manager(std::make_shared<FakePorts>());
    manager.openResult = 2;
    EXPECT_EQ(manager.getDuvAdedoz(), nullptr);
    EXPECT_FALSE(manager.isConnected());
    // One failed call makes three devices before it gives up.
    EXPECT_EQ(manager.makes, 3);
    manager.openResult = 0;
    DuvAdedoz* device = manager.getDuvAdedoz();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(manager.getDuvAdedoz(), device);
    EXPECT_TRUE(manager.isConnected());
    // One more make was enough once the link opened: 3 + 1 = 4, with the second call returning the
    // same device. After the reset the next call has to make a fifth.
    EXPECT_EQ(manager.makes, 4);
    manager.reset();
    EXPECT_NE(manager.getDuvAdedoz(), nullptr);
    EXPECT_EQ(manager.makes, 5);
}

TEST(DuvAdedozManagerTest, HandlesExpireWhenTheDeviceIsDropped) {
    TestManager manager(std::make_shared<FakePorts>());
    EXPECT_TRUE(manager.deviceHandle().expired());
    DuvAdedoz* device = manager.getDuvAdedoz();
    const std::weak_ptr<DuvAdedoz> handle = manager.deviceHandle();
    // The shared pointer from lock() is gone at the end of this statement, so the test itself does
    // not keep the device alive past the reset.
    ASSERT_EQ(handle.lock().get(), device);
    manager.reset();
    EXPECT_TRUE(handle.expired());
}

TEST(PortConfigTest, PortListAndBaudRates) {
    auto ports = std::make_shared<FakePorts>();
    // Any value other than 0 marks a port as present, so 3 counts just as 1 does. The names come
    // out as COM ports first, then USB, then IR.
    ports->list[1] = 3;  // USB
    ports->list[2] = 1;  // IR
    ports->list[3] = 1;  // COM1
    ports->list[6] = 1;  // COM4
    PortConfig config(ports);
    EXPECT_EQ(config.GetPortNameArray(), (std::vector<std::string>{"COM1", "COM4", "USB", "IR"}));
    // A second run has to rebuild the list and not add to it: still 4 names, not 8.
    config.InitPortConfig();
    EXPECT_EQ(config.GetSerialBaudRateArray(),
              (std::vector<std::uint32_t>{38400, 57600, 115200, 19200}));
    EXPECT_EQ(config.GetPortNameArray().size(), 4u);
    EXPECT_EQ(config.GetActivePortName(), "COM1");
    EXPECT_EQ(config.GetActiveSerialBaudRate(), 57600u);

    // Found by hardware id: no names, the marker as the active port.
    ports->list = {};
    // Entry 0 adds no name to the list, so it stays empty though the entry is set.
    ports->list[0] = 1;
    ports->name = "Tamse";
    config.InitPortConfig();
    EXPECT_TRUE(config.GetPortNameArray().empty());
    EXPECT_EQ(config.GetActivePortName(), "Tamse");
    EXPECT_FALSE(PortConfig::IsSerialPort("Tamse") || PortConfig::IsUSBPort("Tamse") ||
                 PortConfig::IsIRPort("Tamse"));

    // Enumeration fails: COM1 to COM4.
    ports->enumerates = false;
    config.InitPortConfig();
    EXPECT_EQ(config.GetPortNameArray(),
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
}

TEST(PortConfigTest, SetPortConfig) {
    auto ports = std::make_shared<FakePorts>();
    ports->name = "COM3";
    PortConfig config(ports);
    // Same name but for case, and 0 keeps the baud rate: nothing changes, yet the configuration is
    // still sent once, with the stored spelling.
    EXPECT_TRUE(config.SetPortConfig("com3", 0));
    EXPECT_EQ(ports->sets, 1);
    EXPECT_EQ(ports->name, "COM3");
    EXPECT_EQ(ports->baud, 57600u);

    EXPECT_TRUE(config.SetPortConfig("USB", 115200));
    EXPECT_EQ(config.GetActivePortName(), "USB");
    EXPECT_EQ(config.GetActiveSerialBaudRate(), 115200u);

    // The source now refuses, so SetPortConfig already fails at its first read and sends nothing.
    ports->answers = false;
    EXPECT_FALSE(config.SetPortConfig("COM1", 0));
    EXPECT_FALSE(config.GetPortConfig());
}
