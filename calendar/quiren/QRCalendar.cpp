/*
 * Implements calendar sessions, calendars and entries on top of a shared database store, reporting
 * failures as status codes. A session's Init opens the store, GetCalendar hands it to a calendar,
 * and the calendar passes it on to the entries it finds or creates. An entry is a store pointer
 * and an id until Open loads its record; getters and setters then work on that copy in memory, and
 * Save writes it back. Entries from GetEntries arrive closed, while one from CreateEntry arrives
 * open.
 */
#include "calendar/quiren/QRCalendar.h"

#include <system_error>

#include "calendar/quiren/QRStore.h"
#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;
namespace sql = zoq::platform::sqlite;
using qrcpp::EntryRecord;

namespace {

// Runs a database step; a failure becomes kQRDatabaseError.
template <typename Step>
QRStatus guarded(Step&& step) {
    // Only these two exception types are turned into a status; anything else thrown by the step
    // passes through to the caller.
    try {
        return step();
    } catch (const sql::Failure&) {
        return kQRDatabaseError;
    } catch (const std::bad_alloc&) {
        return kQRDatabaseError;
    }
}

// Names are held one per line, and each newline is replaced by the separator: "a\nb" with ", "
// gives "a, b". A null separator keeps the newlines. With no names the result is kQRItemNotFound
// and out is left alone.
QRStatus joined(const std::optional<std::string>& names, const char* separator, QRString* out) {
    if (!names || names->empty()) {
        return kQRItemNotFound;
    }
    const std::string_view with = separator != nullptr ? separator : "\n";
    std::string text;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = names->find('\n', from);
        // For the last name end is npos, and substr cuts the oversized length to what remains.
        text += names->substr(from, end - from);
        if (end == std::string::npos) {
            break;
        }
        text += with;
        from = end + 1;
    }
    *out = std::move(text);
    return kQRSuccess;
}

}  // namespace

bool QRRegisterStandIn(const std::filesystem::path& programPath,
                       const std::filesystem::path& mailDatabase) {
    reg::RegKey product = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kQuirenProductKey);
    if (!product) {
        return false;
    }
    reg::RegKey current = product.createSubKey("Current");
    reg::RegKey version = product.createSubKey(kQuirenStandInVersion);
    // The chain stops at the first failed write, and values written before it stay in the
    // registry.
    return current && version &&
           current.setString("RegKey", kQuirenStandInVersion) == reg::ERROR_SUCCESS &&
           version.setString("Path", programPath.string()) == reg::ERROR_SUCCESS &&
           version.setString("Description", "Quiren groupware (stand-in)") == reg::ERROR_SUCCESS &&
           version.setString(kQuirenMailDatabaseValue, mailDatabase.string()) == reg::ERROR_SUCCESS;
}

// Defined here, where EntryRecord is a complete type, as unique_ptr needs in order to delete it.
QRCalendarEntry::QRCalendarEntry() = default;
QRCalendarEntry::~QRCalendarEntry() = default;

// Copies share the store and id but each gets its own open record, so an edit in one does not show
// in the other.
QRCalendarEntry::QRCalendarEntry(const QRCalendarEntry& other)
    : store_(other.store_),
      id_(other.id_),
      open_(other.open_ ? std::make_unique<EntryRecord>(*other.open_) : nullptr) {}

QRCalendarEntry& QRCalendarEntry::operator=(const QRCalendarEntry& other) {
    if (this != &other) {
        store_ = other.store_;
        id_ = other.id_;
        open_ = other.open_ ? std::make_unique<EntryRecord>(*other.open_) : nullptr;
    }
    return *this;
}

// Opening again replaces the record and drops unsaved edits. If loading fails, the record held
// before stays in place.
QRStatus QRCalendarEntry::Open() {
    if (!store_) {
        return kQRNotInitialized;
    }
    return guarded([&] {
        auto record = store_->load(id_);
        if (!record) {
            return kQRItemNotFound;
        }
        open_ = std::make_unique<EntryRecord>(std::move(*record));
        return kQRSuccess;
    });
}

// Edits not yet saved are lost, since nothing is written here.
QRStatus QRCalendarEntry::Close() {
    if (!open_) {
        return kQRNotOpen;
    }
    open_.reset();
    return kQRSuccess;
}

// Passes the whole record to the store and leaves the entry open. store_ needs no check, because
// open_ is only ever filled in an entry that also has a store.
QRStatus QRCalendarEntry::Save(int /*force*/, int /*createResponse*/) {
    if (!open_) {
        return kQRNotOpen;
    }
    return guarded([&] {
        store_->update(*open_);
        return kQRSuccess;
    });
}

QRStatus QRCalendarEntry::GetDatetimeRange(QRDatetimeRange* span) const {
    if (!open_) {
        return kQRNotOpen;
    }
    *span = open_->span;
    return kQRSuccess;
}

QRStatus QRCalendarEntry::GetBriefDescription(QRString* text) const {
    if (!open_) {
        return kQRNotOpen;
    }
    *text = open_->brief;
    return kQRSuccess;
}

// Changes the copy in memory only; the store sees it at the next Save.
QRStatus QRCalendarEntry::SetBriefDescription(const QRString& text) {
    if (!open_) {
        return kQRNotOpen;
    }
    open_->brief = text.str();
    return kQRSuccess;
}

QRStatus QRCalendarEntry::GetDetailedDescription(QRRichText* text) const {
    if (!open_) {
        return kQRNotOpen;
    }
    text->SetItems(open_->description);
    return kQRSuccess;
}

QRStatus QRCalendarEntry::SetDetailedDescription(const QRRichText& text) {
    if (!open_) {
        return kQRNotOpen;
    }
    open_->description = text.Items();
    return kQRSuccess;
}

QRStatus QRCalendarEntry::GetOptionalAttendees(QRString* names, const char* separator) const {
    if (!open_) {
        return kQRNotOpen;
    }
    return joined(open_->optionalAttendees, separator, names);
}

// The text is kept as given, so names must be separated by newlines for the getter to put its
// separator between them.
QRStatus QRCalendarEntry::SetOptionalAttendees(const QRString& names) {
    if (!open_) {
        return kQRNotOpen;
    }
    open_->optionalAttendees = names.str();
    return kQRSuccess;
}

QRStatus QRCalendarEntry::GetRequiredAttendees(QRString* names, const char* separator) const {
    if (!open_) {
        return kQRNotOpen;
    }
    return joined(open_->requiredAttendees, separator, names);
}

QRStatus QRCalendarEntry::SetRequiredAttendees(const QRString& names) {
    if (!open_) {
        return kQRNotOpen;
    }
    open_->requiredAttendees = names.str();
    return kQRSuccess;
}

// The pointer refers to the array's own element, so it must not be used after GetEntries refills
// the array.
QRCalendarEntry* QRCalendarEntryArray::GetAt(std::size_t index) {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

// The answer is written only on success; on any other status the caller's flag keeps its old
// value.
QRStatus QRCalendar::CheckAvailability(const QRDatetimeRange& span, int type, bool* available) {
    if (!store_) {
        return kQRNotInitialized;
    }
    if (type == 0) {
        return kQRBadArgument;
    }
    return guarded([&] {
        *available = store_->overlapping(span, type).empty();
        return kQRSuccess;
    });
}

// The array is emptied before the query, so old results are gone even if the database then fails,
// and a failure midway leaves the entries added so far.
QRStatus QRCalendar::GetEntries(const QRDatetimeRange& span, const QRString& text,
                                QRCalendarEntryArray* entries) {
    if (!store_) {
        return kQRNotInitialized;
    }
    entries->Clear();
    return guarded([&] {
        for (const std::int64_t id : store_->overlapping(span, 0)) {
            QRCalendarEntry entry;
            entry.store_ = store_;
            entry.id_ = id;
            if (!text.empty()) {
                // The record is loaded just to compare its brief text, ignoring case, and then
                // dropped. An id whose record can no longer be loaded is skipped.
                const auto record = store_->load(id);
                if (!record || !QRString(record->brief).ContainsNoCase(text)) {
                    continue;
                }
            }
            entries->entries_.push_back(std::move(entry));
        }
        return kQRSuccess;
    });
}

QRStatus QRCalendar::CreateEntry(const QRDatetimeRange& span, const QRString& brief, int type,
                                 QRCalendarEntry* entry) {
    if (!store_) {
        return kQRNotInitialized;
    }
    // Equal begin and end are accepted: 10:00 to 10:00 passes, 10:00 to 09:59 does not.
    if (!span.begin.IsSet() || !span.end.IsSet() || span.end < span.begin) {
        return kQRBadDatetime;
    }
    return guarded([&] {
        EntryRecord record;
        record.type = type;
        record.span = span;
        record.brief = brief.str();
        // The new id must be in the record before it moves into the entry, so that a later Save
        // updates this same row.
        record.id = store_->insert(record);
        entry->store_ = store_;
        entry->id_ = record.id;
        entry->open_ = std::make_unique<EntryRecord>(std::move(record));
        return kQRSuccess;
    });
}

QRQuirenSession::QRQuirenSession() = default;
QRQuirenSession::~QRQuirenSession() = default;

// The version is checked even when the session is already running. Repeated calls are not counted,
// so a single Term ends the session.
QRStatus QRQuirenSession::Init(int version, int /*argc*/, char** /*argv*/,
                               const char* /*parameters*/) {
    if (version != kQRInterfaceVersion) {
        return kQRBadVersion;
    }
    if (store_) {
        return kQRSuccess;
    }
    const std::filesystem::path file = qrcpp::mailDatabasePath();
    std::error_code error;
    // This runs outside guarded, so the overload that fills an error code is used instead of the
    // one that throws.
    std::filesystem::create_directories(file.parent_path(), error);
    return guarded([&] {
        store_ = std::make_shared<qrcpp::Store>(file);
        return kQRSuccess;
    });
}

// Only the session's reference is dropped. Calendars and entries already handed out hold their own
// and keep the store alive.
QRStatus QRQuirenSession::Term(int /*flags*/) {
    if (!store_) {
        return kQRNotInitialized;
    }
    store_.reset();
    return kQRSuccess;
}

// Only the default calendar exists, asked for with three empty names; naming a server, database or
// calendar gives kQRItemNotFound.
QRStatus QRQuirenSession::GetCalendar(const QRString& server, const QRString& database,
                                      const QRString& calendar, QRCalendar* out) {
    if (!store_) {
        return kQRNotInitialized;
    }
    if (!server.empty() || !database.empty() || !calendar.empty()) {
        return kQRItemNotFound;
    }
    out->store_ = store_;
    return kQRSuccess;
}
