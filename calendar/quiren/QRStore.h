#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calendar/quiren/QRRichText.h"
#include "calendar/quiren/QRTypes.h"
#include "platform/sqlite/Sqlite.h"

// The mail database behind the class library: calendar entries and their
// descriptions in one SQLite file. Every value is bound, every change is one
// transaction. Failures throw zoq::platform::sqlite::Failure; the classes
// turn them into kQRDatabaseError.
namespace qrcpp {

struct EntryRecord {
    std::int64_t id = 0;
    int type = 0;
    QRDatetimeRange span;
    std::string brief;
    std::optional<std::string> optionalAttendees;  // names joined with "\n"
    std::optional<std::string> requiredAttendees;
    std::vector<QRRichText::Item> description;
};

class Store {
public:
    explicit Store(const std::filesystem::path& file);

    std::int64_t insert(const EntryRecord& entry);
    void update(const EntryRecord& entry);
    std::optional<EntryRecord> load(std::int64_t id);
    // Ids of the entries overlapping [from, to], by begin time; of `type`
    // only when it is not 0.
    std::vector<std::int64_t> overlapping(const QRDatetimeRange& span, int type);

private:
    void writeDescription(const EntryRecord& entry);
    zoq::platform::sqlite::Connection db_;
};

// The mail database of the installed stand-in: "MailDatabase" of its version
// key, else "<data root>/Quiren/mail.db".
std::filesystem::path mailDatabasePath();

}  // namespace qrcpp
