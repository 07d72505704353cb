#pragma once

#include <cstdint>
#include <iosfwd>

namespace Lumora {

// Milliseconds since 1970 UTC, kept big-endian in memory as on the wire.
class DeviceTime {
public:
    DeviceTime();  // now, in whole seconds
    explicit DeviceTime(std::int64_t milliseconds);

    std::int64_t getTime() const;
    std::int64_t getSec() const;
    std::int64_t getMs() const;
    void endian() {}  // always in wire order

    const std::uint8_t* data() const { return bytes_; }
    void assignRaw(const std::uint8_t* bytes);

    bool operator==(const DeviceTime& other) const { return getTime() == other.getTime(); }

private:
    std::uint8_t bytes_[8];
};

// Local time, "%a %b %d, %Y  %H:%M:%S" and ".ms".
std::ostream& operator<<(std::ostream& out, const DeviceTime& time);

}  // namespace Lumora
