// Form rows come from outside: the table and column names from a form
// template, the values from recognised ink. Through the ODBC driver manager
// and the SQLite ODBC driver, a table made and filled from any input must hold
// exactly the rows inserted, each text value as given (numbers take the
// column's affinity), or the operation must fail with SQLException before
// changing anything else: no name or value may change what a statement does. Input: lines; the
// first names the table, each further line is a field: a type letter ('s' text, 'n' number, 'c'
// currency), the name, '=' and the value.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"
#include "lumcore/forms/FormDB.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace Lumora;

// A data source "forms" on an SQLite file, configured in a private folder.
const fs::path& database() {
    static const zoq::test::TempDir dir;
    static const fs::path file = [] {
        // The driver manager unloads the driver and its own set-up library
        // after each connection, and what they allocated for the process is
        // lost each time: kept loaded here, the leak check sees only ours.
        std::ofstream(dir / "odbcinst.ini")
            << "[SQLite3]\nDriver=" << SQLITE_ODBC_DRIVER << "\nDontDLClose=1\n";
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        fs::path db = dir / "forms.db";
        std::ofstream(dir / "odbc.ini")
            << "[forms]\nDriver=SQLite3\nDatabase=" << db.string() << "\n";
        setenv("ODBCSYSINI", dir.path().c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        return db;
    }();
    return file;
}

std::vector<std::string> lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            out.emplace_back();
        } else {
            out.back().push_back(static_cast<char>(data[i]));
        }
    }
    return out;
}

// The rows of the table; none when the table or the file is missing.
std::vector<std::vector<std::string>> rows(const std::string& table, int& tables) {
    std::vector<std::vector<std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &count,
                       nullptr);
    tables =
        count != nullptr && sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
    sqlite3_finalize(count);
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::vector<std::string>& row = out.emplace_back();
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
                row.emplace_back(text ? text : "");
            }
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& file = database();
    std::error_code ec;
    fs::remove(file, ec);
    const std::vector<std::string> input = lines(data, size);
    const std::string& table = input[0];
    HandleVector<Field> fields;
    std::vector<std::optional<std::string>> texts;
    for (std::size_t i = 1; i < input.size() && fields.size() < 8; ++i) {
        const std::string& line = input[i];
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(1, equals - 1);
        std::string value = line.substr(equals + 1);
        // Recognised text holds no zero bytes; the driver ends a value at one.
        std::erase(value, '\0');
        Handle<Field> field;
        switch (line[0]) {
            case 'n':
                field = makeHandle<NumberField>(4, 0, BoundingBox(), name, "");
                break;
            case 'c':
                field = makeHandle<CurrencyField>(605, 0, BoundingBox(), name, "");
                break;
            default:
                field = makeHandle<StringField>(12, 0, BoundingBox(), name, "", 255);
                break;
        }
        field->setValue(value);
        texts.push_back(line[0] == 'n' || line[0] == 'c' ? std::nullopt
                                                         : std::optional<std::string>(value));
        fields.add(field);
    }
    if (fields.size() == 0) {
        return 0;
    }
    int inserted = 0;
    bool created = false;
    try {
        FormDB db("libodbc.so.2", nullptr);
        db.connectDB("forms", "", "");
        db.createDB(fields, table);
        created = true;
        db.updateDB(fields, table, true);
        ++inserted;
        db.updateDB(fields, table, false);
        ++inserted;
        db.disconnectDB();
    } catch (const SQLException&) {
    }
    int tables = 0;
    const std::vector<std::vector<std::string>> stored = rows(table, tables);
    // Nothing but the one table, and in it exactly what was inserted.
    if (tables > (created ? 1 : 0) || stored.size() != static_cast<std::size_t>(inserted)) {
        std::abort();
    }
    for (const std::vector<std::string>& row : stored) {
        if (row.size() != texts.size()) {
            std::abort();
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (texts[c] && row[c] != *texts[c]) {
                std::abort();
            }
        }
    }
    return 0;
}
