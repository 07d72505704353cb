/*
 * Implements the calendar object model over one iCalendar file, which Store holds as a parsed
 * libical tree. The objects reached from one application share that Store; appointments and
 * attachment lists keep only a UID and look their event up again on each call, because a reload
 * replaces the tree and its pointers. Setters change the tree in memory, and Save writes the whole
 * tree, pending edits of other items included. Logon loads the file, Find reloads it when its
 * stamp has changed, and Logoff drops the tree together with whatever was not saved.
 */
#include <libical/ical.h>

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "calendar/outlook/Outlook.h"
#include "platform/fs/AtomicFile.h"
#include "platform/locale/DateText.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

namespace outlook {

namespace {

namespace fs = std::filesystem;

// Calendars are small; a file past this is not read.
constexpr std::uintmax_t kMaxFileSize = 32u << 20;

// Our own properties on an event: the first marks a reminder as switched off, the second keeps the
// minutes for a later ReminderSet.
constexpr const char* kReminderSet = "X-ZOQ-REMINDER-SET";
constexpr const char* kReminderMinutes = "X-ZOQ-REMINDER-MINUTES";

// Freeing a component frees its children too, so event pointers die with the tree they came from.
struct IcalFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, IcalFree>;

// A date without a clock time becomes midnight, so all-day and timed events can be compared and
// sorted together.
LocalDateTime fromIcal(const icaltimetype& time) {
    return {time.year,
            time.month,
            time.day,
            time.is_date ? 0 : time.hour,
            time.is_date ? 0 : time.minute,
            time.is_date ? 0 : time.second};
}

// With date set, the clock time is dropped. Normalizing carries fields that are out of range: 31
// April becomes 1 May.
icaltimetype toIcal(const LocalDateTime& time, bool date) {
    icaltimetype value = icaltime_null_time();
    value.year = time.year;
    value.month = time.month;
    value.day = time.day;
    value.is_date = date ? 1 : 0;
    if (!date) {
        value.hour = time.hour;
        value.minute = time.minute;
        value.second = time.second;
    }
    return icaltime_normalize(value);
}

icaltimetype nextDay(icaltimetype date) {
    // The day may now lie past the end of the month; normalizing turns 31 December plus one into 1
    // January of the next year.
    date.day += 1;
    return icaltime_normalize(date);
}

// Works byte by byte and leaves the slash alone, so the path keeps its structure in the URL. A
// space gives %20 and a percent sign %25, which lets percentDecode restore the exact path.
std::string percentEncode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // isalnum is undefined for negative values, which a plain char can have.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits behind it stays as it is, so odd input does not
        // fail: %41 gives A, while 5%zz is unchanged.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Finds the first X- property with exactly this name, case included, or null. It moves the
// component's own property cursor, so code that is walking the same component's properties would
// lose its place by calling it.
icalproperty* findX(icalcomponent* component, std::string_view name) {
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_X_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* xName = icalproperty_get_x_name(property);
        if (xName != nullptr && name == xName) {
            return property;
        }
    }
    return nullptr;
}

void setX(icalcomponent* component, const char* name, const std::string& value) {
    // Removing only detaches a property in libical, so the old one has to be freed as well. The
    // new one belongs to the component once it is added.
    if (icalproperty* old = findX(component, name)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    icalproperty* property = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(property, name);
    icalcomponent_add_property(component, property);
}

void removeX(icalcomponent* component, const char* name) {
    if (icalproperty* old = findX(component, name)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
}

// The random words keep ids of different runs apart, the counter those of one run. The text takes
// at most 31 of the 64 characters.
std::string newUid() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    char text[64];
    std::snprintf(text, sizeof text, "%08x%08x-%u@zoq", random(), random(), ++counter);
    return text;
}

// The file's identity, to see whether another program changed it.
struct Stamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stampOf(const fs::path& path) {
    struct stat info {};
    // A missing file gives the empty stamp, which load answers with a new calendar.
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    // Seconds and nanoseconds join in one number, so two writes within the same second can still
    // be told apart.
    return {true, static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The calendar file and its parsed tree.
class Store {
public:
    // Only remembers the path; the file is first touched by open, root or reloadIfChanged.
    explicit Store(fs::path path) : path_(std::move(path)) {}

    const fs::path& path() const { return path_; }

    void open() {
        // A tree already loaded is kept, so a second Logon does not lose unsaved edits.
        if (!root_) {
            load();
        }
    }
    // Also frees what libical keeps per thread (scratch buffers, the zones it
    // loaded): it is never freed otherwise when the worker thread ends.
    void close() {
        // Unsaved edits go with the tree; a later root() loads the file afresh.
        root_.reset();
        icalmemory_free_ring();
        icaltimezone_free_builtin_timezones();
    }

    // A reload also discards unsaved edits, and an item that was created but never saved is then
    // reported as deleted or moved.
    void reloadIfChanged() {
        if (!root_ || stampOf(path_) != stamp_) {
            load();
        }
    }

    icalcomponent* root() {
        open();
        return root_.get();
    }

    // The result belongs to the tree and is good only until the next load or close, so callers
    // fetch it again instead of storing it.
    icalcomponent* event(const std::string& uid) {
        for (icalcomponent* event =
                 icalcomponent_get_first_component(root(), ICAL_VEVENT_COMPONENT);
             event != nullptr;
             event = icalcomponent_get_next_component(root_.get(), ICAL_VEVENT_COMPONENT)) {
            const char* id = icalcomponent_get_uid(event);
            if (id != nullptr && uid == id) {
                return event;
            }
        }
        throw AutomationError("The item was deleted or moved.");
    }

    void save() {
        icalcomponent* tree = root();
        // The _r form returns a buffer that the caller owns; it is copied and freed before the
        // file work, which can throw.
        char* text = icalcomponent_as_ical_string_r(tree);
        if (text == nullptr) {
            throw AutomationError("The calendar could not be written.");
        }
        const std::string bytes(text);
        icalmemory_free_buffer(text);
        try {
            // The first save of a new calendar may come before its folder exists.
            fs::create_directories(path_.parent_path());
            zoq::platform::writeFileAtomically(path_, bytes);
        } catch (const std::exception& error) {
            throw AutomationError(std::string("The calendar file cannot be saved: ") +
                                  error.what());
        }
        // Taken after the write, so the next Find does not mistake our own save for another
        // program's change.
        stamp_ = stampOf(path_);
    }

private:
    void load() {
        // Taken before the read: if the file changes meanwhile, the older stamp is kept and the
        // next Find loads again.
        const Stamp stamp = stampOf(path_);
        if (!stamp.exists) {
            // A missing file starts as an empty calendar in memory, and nothing is created on disk
            // before save. The variable argument list ends at a null pointer, and the cast makes
            // sure a real pointer is passed.
            ComponentPtr root(icalcomponent_vanew(
                ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                icalproperty_new_prodid("-//ZOQ//Wendle//EN"), static_cast<void*>(nullptr)));
            root_ = std::move(root);
            stamp_ = stamp;
            return;
        }
        // Judged from the stamp before anything is read: 33554432 bytes still pass, one more does
        // not.
        if (static_cast<std::uintmax_t>(stamp.size) > kMaxFileSize) {
            throw AutomationError("The calendar file " + path_.string() + " is too large.");
        }
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            throw AutomationError("The calendar file " + path_.string() + " cannot be read.");
        }
        root_ = parse(bytes.str());
        // root_ is null at this point, so a save would come back here through root() and throw
        // before it could write over text that did not parse.
        if (!root_) {
            throw AutomationError("The calendar file " + path_.string() + " is damaged.");
        }
        stamp_ = stamp;
    }

public:
    // A calendar: one VCALENDAR that libical read without errors.
    static ComponentPtr parse(const std::string& text) {
        // libical reads a C string and would stop at the first NUL, so the rest of the file would
        // be lost with the next save.
        if (text.find('\0') != std::string::npos) {
            return nullptr;
        }
        // libical can be set to abort the process on an error; this has it report the error
        // instead.
        icalerror_set_errors_are_fatal(0);
        ComponentPtr root(icalparser_parse_string(text.c_str()));
        // Several calendars in one text come back under another kind of root and are refused, as
        // is text without a calendar. What libical could not read stays in the tree as error
        // properties, and those are what is counted here.
        if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT ||
            icalcomponent_count_errors(root.get()) != 0) {
            return nullptr;
        }
        return root;
    }

private:
    fs::path path_;
    ComponentPtr root_;
    Stamp stamp_;
};

// Holds copies of the name and path, so it stays usable after the tree is reloaded.
class AttachmentImpl final : public Attachment {
public:
    AttachmentImpl(std::string name, std::string path)
        : name_(std::move(name)), path_(std::move(path)) {}
    std::string DisplayName() const override { return name_; }
    std::string PathName() const override { return path_; }

private:
    std::string name_;
    std::string path_;
};

class AttachmentsImpl final : public Attachments {
public:
    AttachmentsImpl(std::shared_ptr<Store> store, std::string uid)
        : store_(std::move(store)), uid_(std::move(uid)) {}

    // Count and Item each rebuild the list from the tree, so an attachment just added counts
    // before it is saved.
    int Count() const override { return static_cast<int>(list().size()); }

    std::shared_ptr<Attachment> Item(int index) const override {
        const auto attachments = list();
        // Valid from 1 to Count(); an empty list refuses every index.
        if (index < 1 || index > static_cast<int>(attachments.size())) {
            throw AutomationError("Array index out of bounds.");
        }
        return attachments[static_cast<std::size_t>(index - 1)];
    }

    std::shared_ptr<Attachment> Add(const std::string& source, int type, int /*position*/,
                                    const std::string& displayName) override {
        if (type != olByReference) {
            throw AutomationError("Only attachments by reference are supported.");
        }
        icalcomponent* event = store_->event(uid_);
        icalattach* attach = icalattach_new_from_url(("file://" + percentEncode(source)).c_str());
        icalproperty* property = icalproperty_new_attach(attach);
        // The property holds its own reference, so the one from creation is dropped here.
        icalattach_unref(attach);
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_URI));
        // The display name is kept in the FILENAME parameter, where list() looks for it.
        icalproperty_add_parameter(property, icalparameter_new_filename(displayName.c_str()));
        // Changes only the tree; the appointment's Save brings it to the file.
        icalcomponent_add_property(event, property);
        return std::make_shared<AttachmentImpl>(displayName, source);
    }

private:
    std::vector<std::shared_ptr<Attachment>> list() const {
        std::vector<std::shared_ptr<Attachment>> attachments;
        icalcomponent* event = store_->event(uid_);
        for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_ATTACH_PROPERTY);
             property != nullptr;
             property = icalcomponent_get_next_property(event, ICAL_ATTACH_PROPERTY)) {
            std::string name;
            if (icalparameter* parameter =
                    icalproperty_get_first_parameter(property, ICAL_FILENAME_PARAMETER)) {
                const char* text = icalparameter_get_filename(parameter);
                name = text == nullptr ? "" : text;
            }
            std::string path;
            icalattach* attach = icalproperty_get_attach(property);
            // An attachment stored inline has no URL and gets an empty path, but it is still
            // listed and takes up an index.
            if (attach != nullptr && icalattach_get_is_url(attach) != 0) {
                const std::string_view url = icalattach_get_url(attach);
                path = url.starts_with("file://") ? percentDecode(url.substr(7)) : std::string(url);
            }
            attachments.push_back(std::make_shared<AttachmentImpl>(name, path));
        }
        return attachments;
    }

    std::shared_ptr<Store> store_;
    std::string uid_;
};

class AppointmentItemImpl final : public AppointmentItem {
public:
    AppointmentItemImpl(std::shared_ptr<Store> store, std::string uid)
        : store_(std::move(store)), uid_(std::move(uid)) {}

    std::string Subject() const override { return text(icalcomponent_get_summary(event())); }
    void Subject(const std::string& value) override {
        setText(ICAL_SUMMARY_PROPERTY, value, icalproperty_new_summary);
    }
    std::string Body() const override { return text(icalcomponent_get_description(event())); }
    void Body(const std::string& value) override {
        setText(ICAL_DESCRIPTION_PROPERTY, value, icalproperty_new_description);
    }
    void Location(const std::string& value) override {
        setText(ICAL_LOCATION_PROPERTY, value, icalproperty_new_location);
    }

    bool AllDayEvent() const override { return icalcomponent_get_dtstart(event()).is_date != 0; }
    // Rewrites the start in the new form. Switching to all-day drops the clock time for good, so
    // switching back gives an event at 00:00 with no length. An event without a start is put on
    // 1970-01-01.
    void AllDayEvent(bool value) override {
        icalcomponent* item = event();
        const icaltimetype start = icalcomponent_get_dtstart(item);
        const LocalDateTime at = icaltime_is_null_time(start) ? LocalDateTime{} : fromIcal(start);
        setStart(item, at, value);
    }

    // Works before or after the reminder is switched on: the minutes are stored for a later
    // ReminderSet and also go into an alarm that already exists.
    void ReminderMinutesBeforeStart(int minutes) override {
        icalcomponent* item = event();
        setX(item, kReminderMinutes, std::to_string(minutes));
        if (icalcomponent* alarm = icalcomponent_get_first_component(item, ICAL_VALARM_COMPONENT)) {
            setTrigger(alarm, minutes);
        }
    }
    void ReminderSet(bool value) override {
        icalcomponent* item = event();
        if (!value) {
            // An event may hold several alarms. Each round asks for the first one again, because
            // removing a component would upset a walk in progress.
            while (icalcomponent* alarm =
                       icalcomponent_get_first_component(item, ICAL_VALARM_COMPONENT)) {
                icalcomponent_remove_component(item, alarm);
                icalcomponent_free(alarm);
            }
            setX(item, kReminderSet, "0");
            return;
        }
        removeX(item, kReminderSet);
        // Applies when no minutes were stored beforehand.
        int minutes = 15;
        if (icalproperty* stored = findX(item, kReminderMinutes)) {
            minutes = std::atoi(icalproperty_get_x(stored));
            removeX(item, kReminderMinutes);
        }
        // An alarm that is already there, perhaps from another program, is kept and no second one
        // is added.
        if (icalcomponent_get_first_component(item, ICAL_VALARM_COMPONENT) == nullptr) {
            icalcomponent* alarm = icalcomponent_new_valarm();
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(alarm, icalproperty_new_description("Reminder"));
            setTrigger(alarm, minutes);
            icalcomponent_add_component(item, alarm);
        }
    }

    LocalDateTime Start() const override { return fromIcal(icalcomponent_get_dtstart(event())); }
    void Start(const LocalDateTime& value) override {
        icalcomponent* item = event();
        // The event stays all-day or timed, whichever it was; one without a start yet counts as
        // timed.
        setStart(item, value, icalcomponent_get_dtstart(item).is_date != 0);
    }
    LocalDateTime End() const override {
        icalcomponent* item = event();
        const icaltimetype end = icalcomponent_get_dtend(item);
        // Without an end the event has no length, and its start serves as both.
        if (icaltime_is_null_time(end)) {
            return fromIcal(icalcomponent_get_dtstart(item));
        }
        return fromIcal(end);
    }

    void Save() override { store_->save(); }

    std::shared_ptr<Attachments> GetAttachments() override {
        return std::make_shared<AttachmentsImpl>(store_, uid_);
    }

private:
    static std::string text(const char* value) { return value == nullptr ? "" : value; }

    icalcomponent* event() const { return store_->event(uid_); }

    // An empty text is no property: iCalendar readers refuse empty values.
    void setText(icalproperty_kind kind, const std::string& value,
                 icalproperty* (*make)(const char*)) {
        icalcomponent* item = event();
        // Another program may have written the property more than once; all copies go, so the new
        // text is the single one left.
        while (icalproperty* old = icalcomponent_get_first_property(item, kind)) {
            icalcomponent_remove_property(item, old);
            icalproperty_free(old);
        }
        if (!value.empty()) {
            icalcomponent_add_property(item, make(value.c_str()));
        }
    }

    static void setTrigger(icalcomponent* alarm, int minutes) {
        icaltriggertype trigger{};
        // A null time tells libical that the trigger is relative. The negative duration means
        // before the start: 15 minutes give -900 seconds, written as -PT15M.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-60 * minutes);
        if (icalproperty* old = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            icalcomponent_remove_property(alarm, old);
            icalproperty_free(old);
        }
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    }

    // An all-day event lasts whole days; another keeps its length.
    static void setStart(icalcomponent* item, const LocalDateTime& value, bool allDay) {
        // Both are read before anything is set, because the length to keep comes from the old
        // pair.
        const icaltimetype oldStart = icalcomponent_get_dtstart(item);
        const icaltimetype oldEnd = icalcomponent_get_dtend(item);
        const icaltimetype start = toIcal(value, allDay);
        if (allDay) {
            icalcomponent_set_dtstart(item, start);
            // DTEND names the first day after the event, so an all-day event on 10 March carries
            // 11 March.
            icalcomponent_set_dtend(item, nextDay(start));
            return;
        }
        // An event from 10:00 to 11:00 that moves to 14:00 ends at 15:00. Unless the old start and
        // end both exist and have clock times, the length is zero and the new end equals the
        // start.
        icaldurationtype length = icaldurationtype_null_duration();
        if (!icaltime_is_null_time(oldStart) && !icaltime_is_null_time(oldEnd) &&
            oldStart.is_date == 0 && oldEnd.is_date == 0) {
            length = icaltime_subtract(oldEnd, oldStart);
        }
        icalcomponent_set_dtstart(item, start);
        icalcomponent_set_dtend(item, icaltime_add(start, length));
    }

    std::shared_ptr<Store> store_;
    std::string uid_;
};

class ItemsImpl final : public Items {
public:
    explicit ItemsImpl(std::shared_ptr<Store> store) : store_(std::move(store)) {}

    std::shared_ptr<AppointmentItem> Find(const std::string& filter) override {
        LocalDateTime from;
        LocalDateTime to;
        if (!parseFilter(filter, &from, &to)) {
            throw AutomationError("Cannot parse condition. Error at \"" + filter + "\".");
        }
        // Has to come before root() is fetched, since a reload frees the old tree and its events.
        store_->reloadIfChanged();
        found_.clear();
        next_ = 0;
        icalcomponent* root = store_->root();
        // libical keeps the position of this walk inside root, so Store::event, which walks the
        // same root, must not be called in the loop.
        for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
             event != nullptr;
             event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            const icaltimetype start = icalcomponent_get_dtstart(event);
            const char* uid = icalcomponent_get_uid(event);
            // Items are held by UID, so an event without one could not be found again.
            if (icaltime_is_null_time(start) || uid == nullptr) {
                continue;
            }
            const LocalDateTime at = fromIcal(start);
            // The lower bound belongs to the span and the upper does not, so spans that meet at a
            // bound share no event.
            if (at >= from && at < to) {
                found_.emplace_back(at, uid);
            }
        }
        // Events with the same start keep the order they have in the file.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return FindNext();
    }

    std::shared_ptr<AppointmentItem> FindNext() override {
        // Serves the list made by the last Find without looking at the file again; before a first
        // Find the list is empty and the answer is null.
        if (next_ >= found_.size()) {
            return nullptr;
        }
        return std::make_shared<AppointmentItemImpl>(store_, found_[next_++].second);
    }

private:
    std::shared_ptr<Store> store_;
    std::vector<std::pair<LocalDateTime, std::string>> found_;
    std::size_t next_ = 0;
};

// Each GetItems call makes a new ItemsImpl with its own result list, so two searches do not
// disturb each other.
class FolderImpl final : public MAPIFolder {
public:
    explicit FolderImpl(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    std::shared_ptr<Items> GetItems() override { return std::make_shared<ItemsImpl>(store_); }

private:
    std::shared_ptr<Store> store_;
};

class NameSpaceImpl final : public NameSpace {
public:
    explicit NameSpaceImpl(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    void Logon() override { store_->open(); }
    void Logoff() override { store_->close(); }
    std::shared_ptr<MAPIFolder> GetDefaultFolder(int folderType) override {
        if (folderType != olFolderCalendar) {
            throw AutomationError("Only the calendar folder is kept.");
        }
        return std::make_shared<FolderImpl>(store_);
    }

private:
    std::shared_ptr<Store> store_;
};

class ApplicationImpl final : public Application {
public:
    explicit ApplicationImpl(fs::path path) : store_(std::make_shared<Store>(std::move(path))) {}

    std::shared_ptr<AppointmentItem> CreateItem(int itemType) override {
        if (itemType != olAppointmentItem) {
            throw AutomationError("Only appointments can be created.");
        }
        icalcomponent* root = store_->root();  // throws for a damaged file
        icalcomponent* event = icalcomponent_new_vevent();
        const std::string uid = newUid();
        // The returned item finds its event by this UID alone.
        icalcomponent_set_uid(event, uid.c_str());
        // iCalendar requires DTSTAMP to be in UTC, unlike the local start and end.
        icalcomponent_set_dtstamp(event,
                                  icaltime_current_time_with_zone(icaltimezone_get_utc_timezone()));
        // The tree owns the event from here on. It has no start yet, so Find passes over it until
        // one is set.
        icalcomponent_add_component(root, event);
        return std::make_shared<AppointmentItemImpl>(store_, uid);
    }

    std::shared_ptr<NameSpace> GetNamespace(const std::string& type) override {
        if (type != "MAPI") {
            throw AutomationError("Unknown name space " + type + ".");
        }
        return std::make_shared<NameSpaceImpl>(store_);
    }

private:
    std::shared_ptr<Store> store_;
};

fs::path defaultCalendarFile() {
    namespace reg = zoq::platform::registry;
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE,
                                              "Software\\ZOQ\\Outlook Calendar", reg::KEY_READ);
    if (key) {
        // An empty value counts as not set and leads to the default path, as a missing key does.
        if (const auto file = key.queryString("File"); file && !file->empty()) {
            return *file;
        }
    }
    return zoq::platform::paths::dataRoot() / "Outlook" / "calendar.ics";
}

// Takes exactly two digits, a colon and two digits: 09:30 gives 9 and 30, while 9:30 and 24:00 are
// refused. The outputs may be written even when the answer is false.
bool parseClock(std::string_view text, int* hour, int* minute) {
    if (text.size() != 5 || text[2] != ':') {
        return false;
    }
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    *hour = (text[0] - '0') * 10 + (text[1] - '0');
    *minute = (text[3] - '0') * 10 + (text[4] - '0');
    return *hour < 24 && *minute < 60;
}

// "<short date> HH:MM".
bool parseBound(std::string_view text, LocalDateTime* time) {
    // Seven characters are the least: one for the date, the space and five for the clock. Counting
    // from the end allows a date form that contains spaces. In 10.03.2026 09:30, 16 characters
    // long, the space is at index 10 and the clock starts at 11.
    if (text.size() < 7 || text[text.size() - 6] != ' ') {
        return false;
    }
    int hour = 0;
    int minute = 0;
    if (!parseClock(text.substr(text.size() - 5), &hour, &minute)) {
        return false;
    }
    const std::string_view dateText = text.substr(0, text.size() - 6);
    const auto date = zoq::platform::locale::parseShortDate(
        QString::fromUtf8(dateText.data(), static_cast<qsizetype>(dateText.size())));
    if (!date) {
        return false;
    }
    *time = {date->year(), date->month(), date->day(), hour, minute, 0};
    return true;
}

}  // namespace

bool parseFilter(const std::string& filter, LocalDateTime* from, LocalDateTime* to) {
    constexpr std::string_view kOpen = "[Start]>='";
    constexpr std::string_view kMiddle = "'And [Start]<'";
    std::string_view text(filter);
    // The opening quote is not the closing one as well.
    if (text.size() <= kOpen.size() || !text.starts_with(kOpen) || !text.ends_with('\'')) {
        return false;
    }
    // With both ends cut off, a filter for one day leaves 10.03.2026 00:00'And [Start]<'11.03.2026
    // 00:00, which kMiddle splits into the two bounds.
    text.remove_prefix(kOpen.size());
    text.remove_suffix(1);
    const auto middle = text.find(kMiddle);
    if (middle == std::string_view::npos) {
        return false;
    }
    const std::string_view second = text.substr(middle + kMiddle.size());
    // Another quote means that more text follows the second bound; such a filter is refused as a
    // whole.
    if (second.find('\'') != std::string_view::npos) {
        return false;
    }
    // from may already be set when the second bound fails, so neither output counts unless the
    // answer is true.
    return parseBound(text.substr(0, middle), from) && parseBound(second, to);
}

// For the fuzz target: whether a text loads as a calendar.
bool isCalendarText(const std::string& text) {
    return Store::parse(text) != nullptr;
}

}  // namespace outlook

extern "C" __attribute__((visibility("default"))) outlook::Application* OutlookCreateApplication(
    const char* calendarFile) {
    // Exceptions must not cross the C interface, so a failure is answered with null. The calendar
    // file is not read here; a damaged one shows at the first Logon, Find or CreateItem.
    try {
        // An empty name counts as null and selects the default file.
        const std::filesystem::path path = calendarFile != nullptr && *calendarFile != '\0'
                                               ? std::filesystem::path(calendarFile)
                                               : outlook::defaultCalendarFile();
        return new outlook::ApplicationImpl(path);  // the caller releases it
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) void OutlookReleaseApplication(
    outlook::Application* application) {
    // Objects handed out earlier keep the Store alive through their shared pointers, but their
    // code is in this library, which must stay loaded until they are gone.
    delete application;
}
