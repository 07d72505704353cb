// Enumerating a key's values and sub-keys, and reading one value, beside the
// plain SQLite statements that fetch the same rows from the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

using namespace zoq::platform::registry;

namespace {

// One registry per size, filled once: HKCU\Bench with `count` values and
// `count` sub-keys.
struct Fixture {
    zoq::test::TempHome home;
    RegKey key;
    std::int64_t keyId = 0;

    explicit Fixture(int count) {
        key = RegKey::create(HKEY_CURRENT_USER, "Bench");
        RegistryTransaction transaction;
        for (int i = 0; i < count; ++i) {
            const std::string name = "Value " + std::to_string(i);
            key.setDword(name, static_cast<DWORD>(i));
            key.createSubKey("Key " + std::to_string(i));
        }
        if (transaction.commit() != ERROR_SUCCESS) {
            throw std::runtime_error("cannot fill the registry");
        }
    }
};

Fixture& fixture(int count) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[count];
    if (!slot) {
        fixtures.clear();  // one home at a time: the store follows ZOQ_HOME
        auto& fresh = fixtures[count];
        fresh = std::make_unique<Fixture>(count);
        return *fresh;
    }
    return *slot;
}

// A connection of its own to the same file, as a plain SQLite program has.
struct Plain {
    sqlite3* db = nullptr;
    std::int64_t keyId = 0;

    Plain() {
        const std::string file = (zoq::platform::paths::dataRoot() / kRegistryFileName).string();
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open the registry file");
        }
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE fold = 'BENCH'", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) {
            keyId = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
    }
    ~Plain() { sqlite3_close(db); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    std::size_t names(const char* sql) const {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, keyId);
        std::size_t count = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            ++count;
        }
        sqlite3_finalize(s);
        return count;
    }
};

void EnumValueByIndex(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    char name[kMaxValueNameLength + 1];
    while (state.KeepRunning()) {
        DWORD index = 0;
        for (;; ++index) {
            DWORD length = sizeof name;
            DWORD type = 0;
            BYTE data[4];
            DWORD size = sizeof data;
            if (RegEnumValue(f.key.handle(), index, name, &length, &type, data, &size) !=
                ERROR_SUCCESS) {
                break;
            }
        }
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnumKeyByIndex(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    char name[kMaxKeyNameLength + 1];
    while (state.KeepRunning()) {
        DWORD index = 0;
        for (;; ++index) {
            DWORD length = sizeof name;
            if (RegEnumKeyEx(f.key.handle(), index, name, &length) != ERROR_SUCCESS) {
                break;
            }
        }
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ValueNames(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(f.key.valueNames());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SubKeyNames(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(f.key.subKeyNames());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainSelectValueNames(benchmark::State& state) {
    fixture(static_cast<int>(state.range(0)));
    const Plain plain;
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(plain.names("SELECT name FROM vals WHERE key = ?1 ORDER BY seq"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainSelectSubKeyNames(benchmark::State& state) {
    fixture(static_cast<int>(state.range(0)));
    const Plain plain;
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(
            plain.names("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void QueryValue(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    while (state.KeepRunning()) {
        DWORD type = 0, value = 0, size = sizeof value;
        RegQueryValueEx(f.key.handle(), "Value 7", &type, reinterpret_cast<BYTE*>(&value), &size);
        benchmark::DoNotOptimize(value);
    }
}

void PlainSelectValue(benchmark::State& state) {
    fixture(static_cast<int>(state.range(0)));
    const Plain plain;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2", -1, &s,
                       nullptr);
    while (state.KeepRunning()) {
        sqlite3_bind_int64(s, 1, plain.keyId);
        sqlite3_bind_text(s, 2, "VALUE 7", -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(s, 1));
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

}  // namespace

BENCHMARK(EnumValueByIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumKeyByIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSelectValueNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubKeyNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSelectSubKeyNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(QueryValue)->Arg(1000);
BENCHMARK(PlainSelectValue)->Arg(1000);
