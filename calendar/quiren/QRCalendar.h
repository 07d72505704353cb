#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "calendar/quiren/QRRichText.h"
#include "calendar/quiren/QRTypes.h"

// Sessions, calendars and calendar entries of the groupware class library.
// The stand-in keeps the user's calendar in a SQLite mail database; its path
// is "MailDatabase" of the product's version key, else
// "<data root>/Quiren/mail.db".
//
// Choices of this stand-in, where the interface leaves the meaning open:
// - A span is available for an entry type when no entry of that type
//   overlaps it.
// - A search text matches an entry when the entry's brief description
//   contains it, without regard to case.
// - An entry is in a span when it overlaps the span; entries come in the
//   order of their begin times.
// - Attendees are kept as names joined with "\n"; an empty list counts as
//   missing (kQRItemNotFound).
// - Both arguments of Save are accepted as the interface has them; every Save
//   writes the whole entry in one transaction.

namespace qrcpp {
class Store;
struct EntryRecord;
}  // namespace qrcpp

// The product key and the stand-in's own version under it.
inline constexpr const char* kQuirenProductKey = "Software\\Pellar\\Quiren";
inline constexpr const char* kQuirenStandInVersion = "6.0";
inline constexpr const char* kQuirenMailDatabaseValue = "MailDatabase";
// The interface version Init accepts.
inline constexpr int kQRInterfaceVersion = 201;
// The calendar entry type of all-day notes that Ferngate writes.
inline constexpr int kQREntryTypeNote = 4;

// Registers the stand-in as the installed product: "Current"/"RegKey",
// "Path" = `programPath`, "Description" and "MailDatabase" = `mailDatabase`.
// Only on request: a fresh data root has no groupware installed.
QRCPP_EXPORT bool QRRegisterStandIn(const std::filesystem::path& programPath,
                                    const std::filesystem::path& mailDatabase);

class QRCPP_EXPORT QRCalendarEntry {
public:
    QRCalendarEntry();
    ~QRCalendarEntry();
    QRCalendarEntry(const QRCalendarEntry& other);
    QRCalendarEntry& operator=(const QRCalendarEntry& other);

    // Reads the entry from the database; the getters and setters need it open.
    QRStatus Open();
    QRStatus Close();
    // Writes the entry as it stands now.
    QRStatus Save(int force, int createResponse);
    bool IsOpen() const { return open_ != nullptr; }
    std::int64_t Id() const { return id_; }

    QRStatus GetDatetimeRange(QRDatetimeRange* span) const;
    QRStatus GetBriefDescription(QRString* text) const;
    QRStatus SetBriefDescription(const QRString& text);
    QRStatus GetDetailedDescription(QRRichText* text) const;
    QRStatus SetDetailedDescription(const QRRichText& text);
    // The names joined with `separator`; kQRItemNotFound when there are none.
    QRStatus GetOptionalAttendees(QRString* names, const char* separator) const;
    // Names separated by "\n"; an empty text clears the list.
    QRStatus SetOptionalAttendees(const QRString& names);
    QRStatus GetRequiredAttendees(QRString* names, const char* separator) const;
    QRStatus SetRequiredAttendees(const QRString& names);

private:
    friend class QRCalendar;
    std::shared_ptr<qrcpp::Store> store_;
    std::int64_t id_ = 0;
    std::unique_ptr<qrcpp::EntryRecord> open_;
};

class QRCPP_EXPORT QRCalendarEntryArray {
public:
    std::size_t GetCount() const { return entries_.size(); }
    // Null past the end.
    QRCalendarEntry* GetAt(std::size_t index);
    void Clear() { entries_.clear(); }

private:
    friend class QRCalendar;
    std::vector<QRCalendarEntry> entries_;
};

class QRCPP_EXPORT QRCalendar {
public:
    // Whether no entry of `type` overlaps the span.
    QRStatus CheckAvailability(const QRDatetimeRange& span, int type, bool* available);
    // The entries in the span whose brief description contains `text` (every
    // entry when it is empty).
    QRStatus GetEntries(const QRDatetimeRange& span, const QRString& text,
                        QRCalendarEntryArray* entries);
    // A new entry, stored at once and left open.
    QRStatus CreateEntry(const QRDatetimeRange& span, const QRString& brief, int type,
                         QRCalendarEntry* entry);
    bool IsOpen() const { return store_ != nullptr; }

private:
    friend class QRQuirenSession;
    std::shared_ptr<qrcpp::Store> store_;
};

class QRCPP_EXPORT QRQuirenSession {
public:
    QRQuirenSession();
    ~QRQuirenSession();
    QRQuirenSession(const QRQuirenSession&) = delete;
    QRQuirenSession& operator=(const QRQuirenSession&) = delete;

    // Opens the mail database; kQRBadVersion unless `version` is 201.
    QRStatus Init(int version, int argc, char** argv, const char* parameters);
    QRStatus Term(int flags);
    bool IsInitialized() const { return store_ != nullptr; }

    // The user's default calendar when all three texts are empty; any other
    // server, database or calendar is kQRItemNotFound.
    QRStatus GetCalendar(const QRString& server, const QRString& database, const QRString& calendar,
                         QRCalendar* out);

private:
    std::shared_ptr<qrcpp::Store> store_;
};
