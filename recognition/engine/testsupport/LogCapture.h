#pragma once

// Collects the lines of the engine's reserved log channels while it lives, so
// tests can check the messages a stage writes. One capture at a time.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "recognition/engine/common/Log.h"

namespace zoq::test {

class LogCapture {
public:
    LogCapture() {
        lines().clear();
        LogSetTestSink(&LogCapture::collect);
    }
    ~LogCapture() { LogSetTestSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& all() const { return lines(); }
    void clear() { lines().clear(); }

    // True when some line holds `text`.
    bool contains(const std::string& text) const {
        return std::any_of(lines().begin(), lines().end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const FILE* /*channel*/, const char* text) { lines().emplace_back(text); }
};

}  // namespace zoq::test
