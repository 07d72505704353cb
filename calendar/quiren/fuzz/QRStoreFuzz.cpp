// The mail database as another program may have left it: entries and
// description items with any values of any storage class (texts with NULs,
// numbers, blobs, NULLs where the columns allow them). Every entry must load
// or fail with a database error, and its description must walk as rich text
// whose button formulas read or are refused; never a crash or a hang.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "calendar/quiren/QRFormula.h"
#include "calendar/quiren/QRRichText.h"
#include "calendar/quiren/QRStore.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"

namespace {

using Input = zoq::test::FuzzInput;

// Binds a value of the storage class the input picks.
void bindAny(sqlite3_stmt* statement, int index, Input& in, bool nullable) {
    const int kind = in.byte() % 4;
    const std::string bytes = in.counted();
    if (kind == 0) {
        sqlite3_bind_text(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    } else if (kind == 1) {
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    } else if (kind == 2 || !nullable) {
        std::int64_t n = 0;
        for (const char c : bytes.substr(0, 8)) {
            n = n << 8 | static_cast<unsigned char>(c);
        }
        sqlite3_bind_int64(statement, index, n);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

void craft(const std::filesystem::path& file, Input& in) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* item = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO entries(id, type, begin_at, end_at, brief,"
                       " optional_attendees, required_attendees) VALUES(?, ?, ?, ?, ?, ?, ?)",
                       -1, &entry, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO description_items(entry, position, button, text,"
                       " formula) VALUES(?, ?, ?, ?, ?)",
                       -1, &item, nullptr);
    while (!in.empty()) {
        sqlite3_stmt* row = (in.byte() & 1) != 0 ? item : entry;
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, in.byte() % 4);
        for (int column = 2; column <= 7 && column <= sqlite3_bind_parameter_count(row); ++column) {
            bindAny(row, column, in, row == entry ? column >= 6 : false);
        }
        sqlite3_step(row);
    }
    sqlite3_finalize(entry);
    sqlite3_finalize(item);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zoq::test::TempDir dir;
    const std::filesystem::path file = dir / "mail.db";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        std::filesystem::remove(file.string() + suffix, ec);
    }
    try {
        qrcpp::Store made(file);  // the schema, as the stand-in makes it
    } catch (const zoq::platform::sqlite::Failure&) {
        return 0;
    }
    Input in(data, size);
    craft(file, in);
    try {
        qrcpp::Store store(file);
        for (const std::int64_t id : store.overlapping({}, 0)) {
            (void)id;
        }
        for (std::int64_t id = 0; id < 4; ++id) {
            const auto entry = store.load(id);
            if (!entry) {
                continue;
            }
            QRRichText text;
            text.SetItems(entry->description);
            (void)text.PlainText();
            QRButton button;
            for (QRStatus status = text.GetObject(kQRObjectFirstButton, &button);
                 status == kQRSuccess; status = text.GetObject(kQRObjectNextButton, &button)) {
                QRFormula formula;
                (void)formula.SetFormula(button.formula);
            }
        }
    } catch (const zoq::platform::sqlite::Failure&) {
        // A damaged database is reported as such.
    }
    return 0;
}
