#pragma once

#include <string>
#include <vector>

#include "platform/plugin/SharedLibrary.h"

// The test calendar plug-in as the tests see it: the same loaded copy that
// Wendle drives, held open so its state outlives Wendle's unloading.
class TestCalendarControl {
public:
    explicit TestCalendarControl(int failures = 0)
        : library_(zoq::platform::SharedLibrary::load("TestCalendar")) {
        library_.function<void(int)>("TestCalendarReset")(failures);
    }
    void addEntry(long start, long end) const {
        library_.function<void(long, long)>("TestCalendarAddEntry")(start, end);
    }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        const int size = library_.function<int()>("TestCalendarLogSize")();
        lines.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            lines.emplace_back(library_.function<const char*(int)>("TestCalendarLogLine")(i));
        }
        return lines;
    }
    // The lines that start with `prefix`.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (std::string& line : log()) {
            if (line.starts_with(prefix)) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }
    int dayCount() const { return library_.function<int()>("TestCalendarDayCount")(); }

private:
    zoq::platform::SharedLibrary library_;
};
