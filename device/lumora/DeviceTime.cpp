/*
 * Converts a time between a 64-bit count of milliseconds and eight bytes, highest first, so that
 * the bytes can be copied straight into a message. The seconds and milliseconds parts are worked
 * out from those bytes at each call.
 */
#include "device/lumora/DeviceTime.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <ostream>

namespace Lumora {

DeviceTime::DeviceTime()
    : DeviceTime(std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count() *
                 1000) {}

DeviceTime::DeviceTime(std::int64_t milliseconds) {
    auto v = static_cast<std::uint64_t>(milliseconds);
    // Fills from the last byte backwards, so 1000 (0x3E8) ends with 3 in bytes_[6] and 0xE8 in
    // bytes_[7].
    for (int i = 7; i >= 0; --i) {
        bytes_[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

std::int64_t DeviceTime::getTime() const {
    std::uint64_t v = 0;
    for (const std::uint8_t b : bytes_) {
        v = (v << 8) | b;
    }
    return static_cast<std::int64_t>(v);
}

std::int64_t DeviceTime::getSec() const {
    const std::int64_t t = getTime();
    return t < 0 ? 0 : t / 1000;
}

std::int64_t DeviceTime::getMs() const {
    const std::int64_t t = getTime();
    // A time of 1234 gives 1 second and 234 here; a time before 1970 gives 0 for both parts.
    return t < 0 ? 0 : t - 1000 * getSec();
}

void DeviceTime::assignRaw(const std::uint8_t* bytes) {
    std::memcpy(bytes_, bytes, sizeof bytes_);
}

std::ostream& operator<<(std::ostream& out, const DeviceTime& time) {
    const std::time_t seconds = static_cast<std::time_t>(time.getSec());
    std::tm local{};
    char text[64] = {};
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(text, sizeof text, "%a %b %d, %Y  %H:%M:%S", &local);
    }
    return out << text << "." << time.getMs();
}

}  // namespace Lumora
