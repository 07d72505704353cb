#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calendar/api/CalendarApp.h"
#include "platform/plugin/SharedLibrary.h"

// One calendar plug-in as Wendle holds it: the library, its release function
// and the object its factory made. load() binds in the interface's order
// (load, bind both names, factory, Initialize) and leaves nothing behind when
// a step fails; unload() is Terminate, release, unload.
class CalendarPlugin {
public:
    struct Names {
        std::string library;  // "ferngate.dll"
        const char* factory;  // kQuirenFactoryName
        const char* release;  // kQuirenReleaseName
    };
    struct Texts {
        std::string title;
        std::string linkLabel;
        std::string marker;
        // The calendar file given to Initialize; none: a null name.
        std::optional<std::string> calendarFile;
    };

    explicit CalendarPlugin(Names names) : names_(std::move(names)) {}
    ~CalendarPlugin() { unload(); }
    CalendarPlugin(const CalendarPlugin&) = delete;
    CalendarPlugin& operator=(const CalendarPlugin&) = delete;

    // True when the calendar is ready (at once when it already was).
    bool load(const Texts& texts);
    void unload();

    bool ready() const { return app_ != nullptr; }
    // The plug-in object; null unless ready().
    CCalendarApp* app() const { return app_; }
    // The plug-in's text for an error code it raised (a 512-byte buffer).
    std::string message(unsigned long code) const;

private:
    Names names_;
    zoq::platform::SharedLibrary library_;
    CalendarReleaseFunction* release_ = nullptr;
    CCalendarApp* app_ = nullptr;
};
