#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// The calendar application's object model, as far as the calendar bridge
// uses it, over our own store: one iCalendar file. The objects are abstract,
// implemented in the shared library OutlookCalendar, which a caller loads by
// name; its factory stands for creating the "Outlook.Application" automation
// object, so a library that does not load means the application is missing.
//
// Store rules:
// - Each appointment is a VEVENT with a UID. Subject, Body and Location are
//   SUMMARY, DESCRIPTION and LOCATION; Start and End are floating local
//   times, or dates for all-day events.
// - A reminder is a VALARM; with ReminderSet 0 its values are kept as
//   X-ZOQ-REMINDER-* properties, so they round-trip.
// - An attachment by reference is ATTACH;VALUE=URI:file://… with the display
//   name in an X-ZOQ-DISPLAYNAME parameter.
// - Save rewrites the file by a crash-safe replace. Find re-reads the file
//   when it changed on disk. A file that does not parse is an automation
//   error and is never rewritten. Components and properties written by other
//   programs survive every save.
// - A recurring event of another program counts once, at its DTSTART.
// - Another program writing between our read and our write loses its change
//   (the file has no locking that calendar programs share).
namespace outlook {

// An automation error: the call failed; what() says why.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A local date and time without a zone (automation dates are local).
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
    // NOLINTNEXTLINE(modernize-use-nullptr): the defaulted comparison's own zero
    friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

inline constexpr int olAppointmentItem = 1;
inline constexpr int olFolderCalendar = 9;
inline constexpr int olByReference = 4;

class Attachment {
public:
    virtual ~Attachment() = default;
    virtual std::string DisplayName() const = 0;
    virtual std::string PathName() const = 0;
};

class Attachments {
public:
    virtual ~Attachments() = default;
    virtual int Count() const = 0;
    // 1-based.
    virtual std::shared_ptr<Attachment> Item(int index) const = 0;
    // Only by reference (type 4); the position is accepted and not used.
    virtual std::shared_ptr<Attachment> Add(const std::string& source, int type, int position,
                                            const std::string& displayName) = 0;
};

class AppointmentItem {
public:
    virtual ~AppointmentItem() = default;
    virtual std::string Subject() const = 0;
    virtual void Subject(const std::string& value) = 0;
    virtual std::string Body() const = 0;
    virtual void Body(const std::string& value) = 0;
    virtual void Location(const std::string& value) = 0;
    virtual bool AllDayEvent() const = 0;
    virtual void AllDayEvent(bool value) = 0;
    virtual void ReminderMinutesBeforeStart(int minutes) = 0;
    virtual void ReminderSet(bool value) = 0;
    virtual LocalDateTime Start() const = 0;
    virtual void Start(const LocalDateTime& value) = 0;
    virtual LocalDateTime End() const = 0;
    virtual void Save() = 0;
    virtual std::shared_ptr<Attachments> GetAttachments() = 0;
};

class Items {
public:
    virtual ~Items() = default;
    // The first item matching the filter
    // "[Start]>='<short date> HH:MM'And [Start]<'<short date> HH:MM'" (the
    // user's short date form), in order of Start; null when none does.
    virtual std::shared_ptr<AppointmentItem> Find(const std::string& filter) = 0;
    virtual std::shared_ptr<AppointmentItem> FindNext() = 0;
};

class MAPIFolder {
public:
    virtual ~MAPIFolder() = default;
    virtual std::shared_ptr<Items> GetItems() = 0;
};

class NameSpace {
public:
    virtual ~NameSpace() = default;
    // Opens and closes the store.
    virtual void Logon() = 0;
    virtual void Logoff() = 0;
    virtual std::shared_ptr<MAPIFolder> GetDefaultFolder(int folderType) = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual std::shared_ptr<AppointmentItem> CreateItem(int itemType) = 0;
    virtual std::shared_ptr<NameSpace> GetNamespace(const std::string& type) = 0;
};

}  // namespace outlook

// The library's factory, by plain name: a new application object over the
// calendar file (null: the default, "<data root>/Outlook/calendar.ics", or
// the "File" value of HKEY_LOCAL_MACHINE "Software\ZOQ\Outlook Calendar").
extern "C" {
using OutlookCreateApplicationFunction = outlook::Application*(const char* calendarFile);
using OutlookReleaseApplicationFunction = void(outlook::Application* application);
}
inline constexpr const char* kOutlookCreateName = "OutlookCreateApplication";
inline constexpr const char* kOutlookReleaseName = "OutlookReleaseApplication";

// The readers inside, for tests and fuzzing. parseFilter parses a filter into
// its two bounds; false for any other text.
namespace outlook {
bool parseFilter(const std::string& filter, LocalDateTime* from, LocalDateTime* to);
// Whether a text loads as a calendar (one VCALENDAR that reads without errors).
bool isCalendarText(const std::string& text);
}  // namespace outlook
