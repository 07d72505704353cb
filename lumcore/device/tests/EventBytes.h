#pragma once

// Builds device event streams byte by byte for the tests.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "lumcore/base/Bytes.h"

namespace Lumora::test {

constexpr std::int64_t shortTimeBase = 981173100;

class EventBytes {
public:
    explicit EventBytes(bool longTimes = true) : longTimes_(longTimes) {}

    EventBytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes) {
            data_ += static_cast<char>(b);
        }
        return *this;
    }
    EventBytes& text(const std::string& s) {
        data_ += s;
        return *this;
    }
    EventBytes& zeros(int n) {
        data_.append(static_cast<std::size_t>(n), '\0');
        return *this;
    }
    EventBytes& u8(int v) { return raw({v & 0xFF}); }
    EventBytes& u16(int v) { return raw({(v >> 8) & 0xFF, v & 0xFF}); }
    EventBytes& i32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return raw({static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 0xFF),
                    static_cast<int>((u >> 8) & 0xFF), static_cast<int>(u & 0xFF)});
    }
    // The 5-byte header with a zero prefix.
    EventBytes& header(int code) { return zeros(4).u8(code); }
    // Seconds as the stream's time form: milliseconds, or the packed local
    // time 2001-02-03 04:05 plus seconds below 60 (shortTimeBase in UTC).
    EventBytes& time(std::int64_t seconds) {
        if (longTimes_) {
            const auto ms = static_cast<std::uint64_t>(seconds * 1000);
            for (int shift = 56; shift >= 0; shift -= 8) {
                u8(static_cast<int>((ms >> shift) & 0xFF));
            }
            return *this;
        }
        const int s = static_cast<int>(seconds % 60);
        return raw({0x02, 0x03, 0x01, 0x04, 0x05, (s / 10) * 16 + s % 10});
    }
    // A stroke event: time, L, the point data, the point count.
    EventBytes& stroke(std::int64_t seconds, const std::string& points, int count, int code = 2) {
        header(code).time(seconds).u16(static_cast<int>(points.size()) + 2).text(points);
        return u16(count);
    }
    EventBytes& page(std::int64_t seconds, std::int32_t number, int code = 4) {
        header(code).time(seconds).i32(number);
        return code == 84 ? zeros(1) : *this;
    }
    EventBytes& pageTable(std::initializer_list<int> leading, int flag = 0) {
        header(79).time(0).u8(flag);
        int n = 0;
        for (int b : leading) {
            u8(b);
            ++n;
        }
        return zeros(99 - n);
    }

    const std::string& str() const { return data_; }
    Bytes bytes() const { return Bytes(data_.data(), static_cast<std::uint32_t>(data_.size())); }

private:
    bool longTimes_;
    std::string data_;
};

// Point data of a stroke: the first point (big-endian) and coded bytes.
inline std::string pointData(int x, int y, std::initializer_list<int> coded = {}) {
    std::string s{static_cast<char>((x >> 8) & 0xFF), static_cast<char>(x & 0xFF),
                  static_cast<char>((y >> 8) & 0xFF), static_cast<char>(y & 0xFF)};
    for (int b : coded) {
        s += static_cast<char>(b);
    }
    return s;
}

// A stroke of one point.
inline const std::string onePoint = pointData(100, 100);

}  // namespace Lumora::test
