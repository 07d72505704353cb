#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace Lumora::test {

// Builds a device upload in format 3 (8-byte millisecond times) event by event.
class Upload {
public:
    Upload& start3() { return event(29, std::string(37, '\0'), 1); }
    Upload& pageTable(const std::vector<std::uint8_t>& entries, std::int64_t seconds = 1) {
        std::string body(1, static_cast<char>(99));
        std::string table(99, '\0');
        for (std::size_t i = 0; i < entries.size() && i < 99; ++i) {
            table[i] = static_cast<char>(entries[i]);
        }
        return event(79, body + table, seconds);
    }
    // Items as {index, name}; texts are "T" + name's first letter.
    Upload& menuList(bool right, const std::vector<std::pair<int, std::string>>& items) {
        std::string body(1, static_cast<char>(items.size()));
        for (const auto& [index, name] : items) {
            body.push_back(static_cast<char>(index));
            body += padded("T" + name.substr(0, 1), 8) + padded(name, 16);
        }
        return event(right ? 78 : 77, body, 1);
    }
    Upload& page(std::int32_t number, std::int64_t seconds) {
        return event(4, be32(number), seconds);
    }
    // A stroke of one point at device coordinates (x, y): the four bytes of
    // the first point and a count of 1. Its position is kept in strokes().
    Upload& stroke(std::int64_t seconds, std::int32_t x = 256, std::int32_t y = 256) {
        strokes_.push_back(data_.size());
        return event(2, be16(6) + be16(x) + be16(y) + be16(1), seconds);
    }
    // A left-menu item that joins the next two strokes into one scribble.
    Upload& joiningItem(int index, std::int64_t seconds) {
        return event(82, std::string(1, static_cast<char>(index)) + std::string(4, '\0'), seconds);
    }
    const std::vector<std::size_t>& strokes() const { return strokes_; }
    Upload& rightItem(int index, std::int64_t seconds) {
        return event(75, std::string(1, static_cast<char>(index)), seconds);
    }
    Upload& leftItem(int index, std::int64_t seconds) {
        return event(76, std::string(1, static_cast<char>(index)) + std::string(4, '\0'), seconds);
    }
    Upload& timeEvent(std::int64_t seconds) { return event(83, "", seconds); }
    Upload& raw(const std::string& bytes) {
        data_ += bytes;
        return *this;
    }
    Upload& event(int type, const std::string& payload, std::int64_t seconds) {
        data_ += data_.empty() ? std::string("\0\0\0\x03", 4) : std::string(4, '\0');
        data_.push_back(static_cast<char>(type));
        data_ += be64(seconds * 1000);
        data_ += payload;
        return *this;
    }
    const std::string& bytes() const { return data_; }

    static std::string be16(std::int32_t v) {
        return {static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    static std::string be32(std::int32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
    static std::string be64(std::int64_t v) {
        return be32(static_cast<std::int32_t>(v >> 32)) + be32(static_cast<std::int32_t>(v));
    }
    static std::string padded(std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    }

private:
    std::string data_;
    std::vector<std::size_t> strokes_;
};

// The page table, lists and START3 a device sends first, right item 1 "Todo"
// on page 1.
inline Upload standardHead() {
    std::vector<std::uint8_t> table(99, 0);
    table[0] = 1;
    Upload upload;
    upload.start3()
        .pageTable(table)
        .menuList(true, {{1, "Todo"}, {2, "Memo"}})
        .menuList(false, {{1, "Alice"}});
    return upload;
}

struct RecordingHandler : IndexedDeviceFileWriter::AppendHandler {
    void handleStartTime(std::int64_t time) override { starts.push_back(time); }
    void handleLeftMenuItem(const std::string& name, std::int32_t page, std::int64_t) override {
        left.push_back(name + "@" + std::to_string(page));
    }
    void handleRightMenuItem(const std::string& name, std::int32_t page, std::int64_t) override {
        right.push_back(name + "@" + std::to_string(page));
    }
    void handleTimeEvent(std::int64_t time) override { times.push_back(time); }
    void handleFormatError(FileFormatException& e, std::int32_t) override {
        errors.push_back(e.getMessage());
    }
    std::vector<std::int64_t> starts;
    std::vector<std::string> left;
    std::vector<std::string> right;
    std::vector<std::int64_t> times;
    std::vector<std::string> errors;
};

inline std::int32_t intAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::int32_t>((static_cast<std::uint8_t>(bytes[at]) << 24) |
                                     (static_cast<std::uint8_t>(bytes[at + 1]) << 16) |
                                     (static_cast<std::uint8_t>(bytes[at + 2]) << 8) |
                                     static_cast<std::uint8_t>(bytes[at + 3]));
}

// The upload's length in bytes, as the readers take it.
inline std::int32_t size(const Upload& upload) {
    return static_cast<std::int32_t>(upload.bytes().size());
}

}  // namespace Lumora::test
