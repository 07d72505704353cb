// Option reads from crafted planner files: a standard planner file whose
// option sections get field definitions of any type and stored values of any
// kind and size. Every option read must give a readable value or nothing:
// never crash, hang or allocate without bound. A value is as long as its
// field's type (one byte for a byte field or an empty text), which the option
// handle does not tell, so the first byte is what every value must have.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/almapi32.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmException.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const zoq::test::TempDir dir;
    return dir.path();
}

const std::string& standardPath() {
    static const std::string path = [] {
        std::string p = (scratch() / "standard.alm").string();
        almback::makeStandardFile(p, 2);
        return p;
    }();
    return path;
}

struct OptionKind {
    uint32_t type;
    const char* section;
    const char* owner;
};

constexpr OptionKind kOptions[] = {
    {256, "CalendarOptions", "CALENDAR"},   {512, "PlannerOptions", "Planner"},
    {768, "TodoOptions", "To Do"},          {1024, "Address Options", "Address"},
    {1296, "NotepadOptions", "Notepad"},    {1536, "AnniversaryOptions", "Anniversary"},
    {1792, "PhoneLogOptions", "Phone log"},
};

// Applies edits of (option section, field, type code: 2 bytes, value kind,
// length, bytes) to the file's option records through SQL.
void craft(sqlite3* db, const uint8_t* data, size_t size) {
    sqlite3_stmt* type = nullptr;
    sqlite3_stmt* value = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO fields(section, field, name, type) VALUES("
                       "(SELECT id FROM sections WHERE name = ?1), ?2, 'F', ?3)",
                       -1, &type, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO field_values(record, field, element, value) "
                       "SELECT id, ?2, 0, ?3 FROM records WHERE section = "
                       "(SELECT id FROM sections WHERE name = ?1)",
                       -1, &value, nullptr);
    size_t at = 0;
    while (at + 6 <= size) {
        const char* section = kOptions[data[at] % std::size(kOptions)].section;
        const int field = data[at + 1] % 20;
        const int code = data[at + 2] << 8 | data[at + 3];
        const int kind = data[at + 4] % 3;
        const size_t length = std::min<size_t>(data[at + 5], size - at - 6);
        const auto* bytes = data + at + 6;
        at += 6 + length;
        if (field != 3) {  // keep the key, so the records are found
            sqlite3_reset(type);
            sqlite3_bind_text(type, 1, section, -1, SQLITE_STATIC);
            sqlite3_bind_int(type, 2, field);
            sqlite3_bind_int(type, 3, code);
            sqlite3_step(type);
        }
        sqlite3_reset(value);
        sqlite3_bind_text(value, 1, section, -1, SQLITE_STATIC);
        sqlite3_bind_int(value, 2, field);
        if (kind == 0) {
            sqlite3_bind_blob(value, 3, bytes, static_cast<int>(length), SQLITE_TRANSIENT);
        } else if (kind == 1) {
            sqlite3_bind_text(value, 3, reinterpret_cast<const char*>(bytes),
                              static_cast<int>(length), SQLITE_TRANSIENT);
        } else {
            int64_t n = 0;
            std::memcpy(&n, bytes, std::min<size_t>(length, 8));
            sqlite3_bind_int64(value, 3, n);
        }
        sqlite3_step(value);
    }
    sqlite3_finalize(type);
    sqlite3_finalize(value);
}

// The catalogue id of an option section's owner: the options record's key.
std::vector<char> keyOf(almback::Handle file, const char* owner) {
    std::vector<char> key(8, 0);
    const almback::Handle catalogue = almback::AlmSections::open(file, "__SECTIONS");
    if (catalogue == almback::kNoHandle) {
        return key;
    }
    try {
        const almback::Handle r = almback::AlmRecords::find(catalogue, 3, owner, -1);
        if (r != almback::kNoHandle) {
            if (const void* id = almback::AlmFields::read(r, 0, 0)) {
                std::memcpy(key.data(), id, 8);
            }
        }
    } catch (const CAlmException&) {
    }
    almback::AlmSections::close(catalogue);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HALMSESSION session = AlmAPIInitFromHost(nullptr, nullptr, 1, 0);
    if (session == nullptr) {
        return 0;
    }
    const std::string path = (scratch() / "input.alm").string();
    fs::copy_file(standardPath(), path, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        craft(db, data, size);
    }
    sqlite3_close(db);
    try {
        almback::VIRTUALFILE vf;
        almback::VIRTUALFILE::PlatformFileToVF(nullptr, path.c_str(), vf);
        const uint32_t record[2] = {almback::kOpenSignature, 0};
        const almback::Handle file =
            almback::AlmFiles::open(nullptr, 0, vf, record, 1, nullptr, 5, 0, nullptr);
        if (file != almback::kNoHandle) {
            HALMFILE api = AlmAPIFileOpenedByHost(session, almapi::toApi(file));
            const OptionKind& kind = kOptions[size > 0 ? data[size - 1] % std::size(kOptions) : 0];
            const std::vector<char> key = keyOf(file, kind.owner);
            HALMOPTIONS options = AlmAPIOptionsOpen(api, kind.type, key.data());
            volatile unsigned sum = 0;
            for (uint32_t field = 0; options != nullptr && field < 20; ++field) {
                if (const auto* p =
                        static_cast<const unsigned char*>(AlmAPIOptionsFieldGet(options, field))) {
                    sum = sum + p[0];
                }
            }
            if (options != nullptr) {
                AlmAPIOptionsClose(options);
            }
            AlmAPIFileClosingByHost(api);
            almback::AlmFiles::closeFile(file);
        }
    } catch (const CAlmException&) {
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(path + suffix, ec);
    }
    return 0;
}
