#pragma once

#include <cstdint>

// The binary interface between Wendle and a calendar plug-in. A plug-in is a
// shared object that implements CCalendarApp and exports a factory and a
// release function by plain name; Wendle loads it, calls the factory, drives
// the object through these seven slots and gives it back to the release.
//
// The slot order is the interface: nothing may be added, removed or moved,
// and there is no virtual destructor (it would take a slot). The release
// function destroys the object inside the plug-in that made it.

// The window and instance handles of the interface: opaque, pointer-sized,
// only passed through.
using HWND = struct HWND__*;  // NOLINT(bugprone-reserved-identifier): the interface's name
using HINSTANCE = struct HINSTANCE__*;  // NOLINT(bugprone-reserved-identifier): as above

class CCalendarApp {
public:
    CCalendarApp() = default;
    CCalendarApp(const CCalendarApp&) = default;
    CCalendarApp& operator=(const CCalendarApp&) = default;

    // Non-zero when the calendar is ready. A second call after a successful
    // one answers non-zero and keeps the first texts.
    virtual int Initialize(const char* title, const char* linkLabel, const char* marker, HWND owner,
                           HINSTANCE instance, HINSTANCE resourceInstance,
                           const char* calendarFile) = 0;
    virtual void Terminate() = 0;
    // The day entry of the day starting at `dayTime`, unless there is one.
    virtual void CreateDayEntry(long dayTime, const char* application, const char* arguments) = 0;
    // The first calendar entry within [from, to]; fills start and end.
    virtual int GetFirstEntry(long from, long to, long& start, long& end) = 0;
    virtual int GetNextEntry(long from, long to, long& start, long& end) = 0;
    // Links the entry that GetFirstEntry or GetNextEntry answered last.
    virtual int AddLink(long time, const char* application, const char* arguments) = 0;
    // The text of an error code the plug-in raised (as an `unsigned long`).
    virtual void GetMessageA(unsigned long code, char* text, unsigned long size) = 0;

protected:
    // Objects are destroyed only through the release function of their plug-in.
    ~CCalendarApp() = default;
};

// The plain exports: the factory stores a new object through `out` and answers
// non-zero, or stores null and answers 0; the release destroys one (null is
// ignored) without calling Terminate.
extern "C" {
using CalendarFactoryFunction = int(CCalendarApp** out);
using CalendarReleaseFunction = void(CCalendarApp* app);
}

// The export names of the two plug-ins.
inline constexpr const char* kQuirenFactoryName = "GetQuirenClass";
inline constexpr const char* kQuirenReleaseName = "ReleaseQuirenClass";
inline constexpr const char* kAlmFactoryName = "GetAlmClass";
inline constexpr const char* kAlmReleaseName = "ReleaseAlmClass";
