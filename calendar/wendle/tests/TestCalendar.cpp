// A calendar plug-in for Wendle's tests: it keeps its calendar in memory,
// records every call of the interface as one line, and fails on request. The
// tests reach its state through the extra C exports below, in the same loaded
// copy that Wendle drives.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calendar/api/CalendarApp.h"

// C linkage keeps the exported names unmangled, so TestCalendarControl can look them up by plain
// strings.
#define TEST_CALENDAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Entry {
    long start;
    long end;
};

// Belongs to the loaded library and not to a Calendar, so the log, entries and days carry over
// when one calendar is released and another created. Only TestCalendarReset clears it.
struct State {
    int failures = 0;  // TestCalendarFail bits
    std::vector<std::string> log;
    std::vector<Entry> entries;
    std::vector<long> days;
};

State& state() {
    static State instance;
    return instance;
}

void record(std::string line) {
    state().log.push_back(std::move(line));
}

// The bits combine: TestCalendarReset(5) makes both the factory and AddLink fail, since 5 is 1 |
// 4.
constexpr int kFailFactory = 1;
constexpr int kFailInitialize = 2;
constexpr int kFailAddLink = 4;

class Calendar {
public:
    // The call is logged before its outcome is known, so refused attempts show in the log too. A
    // calendar that is already ready answers 1 without looking at the failure bit and keeps its
    // first title; after Terminate the bit counts again.
    int Initialize(const char* title, const char* linkLabel, const char* marker) {
        record(std::string("Initialize ") + title + "|" + linkLabel + "|" + marker);
        if (ready_) {
            return 1;
        }
        if ((state().failures & kFailInitialize) != 0) {
            return 0;
        }
        title_ = title;
        ready_ = true;
        return 1;
    }
    void Terminate() {
        record("Terminate");
        ready_ = false;
    }
    // A repeated day adds a log line each time but is stored once, so TestCalendarDayCount gives
    // the number of distinct days.
    void CreateDayEntry(long day, const char* application, const char* arguments) {
        record("CreateDayEntry " + std::to_string(day) + " " + application + " " + arguments);
        for (long known : state().days) {
            if (known == day) {
                return;
            }
        }
        state().days.push_back(day);
    }
    // Stores the span and rewinds the position; GetNextEntry depends on both, so this has to come
    // first in a walk.
    int GetFirstEntry(long from, long to, long& start, long& end) {
        record("GetFirstEntry");
        from_ = from;
        to_ = to;
        current_ = 0;
        return read(start, end);
    }
    // Ignores the span passed in, goes on with the one GetFirstEntry stored, and leaves no log
    // line.
    int GetNextEntry(long, long, long& start, long& end) {
        ++current_;
        return read(start, end);
    }
    int AddLink(long time, const char* application, const char* arguments) {
        if ((state().failures & kFailAddLink) != 0) {
            // Thrown before the record call, so a failed link leaves no line in the log. The type
            // is unsigned long, the same as the code GetMessageA takes, which turns this one into
            // "test calendar error 42".
            throw 42UL;
        }
        record("AddLink " + std::to_string(time) + " " + application + " " + arguments);
        return 1;
    }
    void GetMessageA(unsigned long code, char* text, unsigned long size) {
        std::snprintf(text, size, "test calendar error %lu", code);
    }
    const std::string& title() const { return title_; }

private:
    // The entries that start within the span asked for, in order.
    int read(long& start, long& end) {
        // Each read scans from the start and counts matches. With starts 10, 50, 20 and the span
        // 10 to 30, position 1 passes over 10, skips 50 and answers 20. Both bounds are included,
        // the order is that of adding, and start and end stay untouched when 0 is returned.
        std::size_t seen = 0;
        for (const Entry& entry : state().entries) {
            if (entry.start < from_ || entry.start > to_) {
                continue;
            }
            if (seen++ == current_) {
                start = entry.start;
                end = entry.end;
                return 1;
            }
        }
        return 0;
    }

    bool ready_ = false;
    std::string title_;
    long from_ = 0;
    long to_ = 0;
    std::size_t current_ = 0;
};

// The facade over the implementation, as the plug-ins have it.
class CTestMain final : public CCalendarApp {
public:
    CTestMain() = default;
    ~CTestMain() = default;
    CTestMain(const CTestMain&) = delete;
    CTestMain& operator=(const CTestMain&) = delete;

    int Initialize(const char* title, const char* linkLabel, const char* marker, HWND, HINSTANCE,
                   HINSTANCE, const char* calendarFile) override {
        if (calendarFile != nullptr) {
            record(std::string("File ") + calendarFile);
        }
        return calendar_->Initialize(title, linkLabel, marker);
    }
    void Terminate() override { calendar_->Terminate(); }
    void CreateDayEntry(long day, const char* application, const char* arguments) override {
        calendar_->CreateDayEntry(day, application, arguments);
    }
    int GetFirstEntry(long from, long to, long& start, long& end) override {
        return calendar_->GetFirstEntry(from, to, start, end);
    }
    int GetNextEntry(long from, long to, long& start, long& end) override {
        return calendar_->GetNextEntry(from, to, start, end);
    }
    int AddLink(long time, const char* application, const char* arguments) override {
        return calendar_->AddLink(time, application, arguments);
    }
    void GetMessageA(unsigned long code, char* text, unsigned long size) override {
        calendar_->GetMessageA(code, text, size);
    }

private:
    // Each facade owns its own calendar, so readiness and the walk's position are per instance
    // while the log is shared.
    std::unique_ptr<Calendar> calendar_ = std::make_unique<Calendar>();
};

}  // namespace

TEST_CALENDAR_EXPORT int GetQuirenClass(CCalendarApp** out) {
    record("Factory");
    if ((state().failures & kFailFactory) != 0) {
        *out = nullptr;
        return 0;
    }
    *out = new CTestMain;  // given to the release
    return 1;
}

#ifndef TEST_CALENDAR_NO_RELEASE
TEST_CALENDAR_EXPORT void ReleaseQuirenClass(CCalendarApp* app) {
    record("Release");
    // The cast makes the delete run CTestMain's own destructor, so app must be an object that
    // GetQuirenClass made.
    delete static_cast<CTestMain*>(app);  // what the create gave
}
#endif

// Test controls: failure bits, entries to answer, and the call log.
TEST_CALENDAR_EXPORT void TestCalendarReset(int failures) {
    // Replaces everything, so the failure bits are set afterwards and entries must be added after
    // a reset.
    state() = State{};
    state().failures = failures;
}

TEST_CALENDAR_EXPORT void TestCalendarAddEntry(long start, long end) {
    state().entries.push_back({start, end});
}

TEST_CALENDAR_EXPORT int TestCalendarLogSize() {
    return static_cast<int>(state().log.size());
}

TEST_CALENDAR_EXPORT const char* TestCalendarLogLine(int index) {
    // The pointer refers into the log and holds only until the log changes, so callers copy the
    // text at once. An index out of range, negative ones included, makes at() throw.
    return state().log.at(static_cast<std::size_t>(index)).c_str();
}

TEST_CALENDAR_EXPORT int TestCalendarDayCount() {
    return static_cast<int>(state().days.size());
}
