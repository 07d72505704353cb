#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lumora {

// Where the port list and the active configuration come from: the connection
// manager, or a test's stand-in.
class PortSource {
public:
    virtual ~PortSource() = default;
    // Twelve entries: 0 detected by hardware id, 1 USB, 2 IR, 3 … 11 COM1 … COM9.
    virtual bool enumeratePorts(std::array<std::uint32_t, 12>& list) = 0;
    virtual bool getConfig(std::string& name, std::uint32_t& baud) = 0;
    virtual bool setConfig(const std::string& name, std::uint32_t baud) = 0;
};

std::shared_ptr<PortSource> connectionManagerPorts();

// The ports the connection manager can offer and the active one.
class PortConfig {
public:
    static constexpr char SERIAL_PORT[] = "COM%d";
    static constexpr char USB_PORT[] = "USB";
    static constexpr char IR_PORT[] = "IR";

    explicit PortConfig(std::shared_ptr<PortSource> source = connectionManagerPorts());
    virtual ~PortConfig() = default;
    PortConfig(const PortConfig&) = default;
    PortConfig& operator=(const PortConfig&) = default;

    void InitPortConfig();
    bool GetPortConfig();
    // Replaces the name when it differs ignoring case and the baud rate when
    // it is not 0 and differs, then always sends the configuration.
    bool SetPortConfig(const std::string& name, std::uint32_t baud);

    static bool IsSerialPort(std::string_view name);
    static bool IsUSBPort(std::string_view name);
    static bool IsIRPort(std::string_view name);

    const std::string& GetActivePortName() const { return activeName_; }
    std::uint32_t GetActiveSerialBaudRate() const { return activeBaud_; }
    const std::vector<std::string>& GetPortNameArray() const { return names_; }
    const std::vector<std::uint32_t>& GetSerialBaudRateArray() const { return bauds_; }

private:
    std::shared_ptr<PortSource> source_;
    std::vector<std::string> names_;
    std::string activeName_;
    std::vector<std::uint32_t> bauds_;
    std::uint32_t activeBaud_ = 0;
};

}  // namespace Lumora
