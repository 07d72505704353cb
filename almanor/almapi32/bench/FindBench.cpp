// Walking 10,000 Calendar records by date with AlmAPIRecordFindFirst and
// AlmAPIRecordFindNext, per record, next to the floor: a plain SQLite query
// over the same file's date index reading the same rows. The "ratio" counter
// is the walk's time per record over the floor's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almapi32/almapi32.h"
#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/testing/TempDir.h"

namespace {

constexpr int kRecords = 10000;
constexpr uint32_t kStartField = 6;  // API field 6: store field 7, the start

AlmDateTime startOf(int i) {
    // Spread over about a year, several records a day, not in date order.
    const int n = (i * 7919) % kRecords;
    return AlmDateTime{2026,
                       static_cast<uint8_t>(1 + n / 840),
                       static_cast<uint8_t>(1 + n / 30 % 28),
                       static_cast<uint8_t>(8 + n % 10),
                       static_cast<uint8_t>(n % 60),
                       0,
                       0};
}

struct Planner {
    Planner() {
        almutil::resourceModule();
        path = (home.path() / "bench.alm").string();
        almback::makeStandardFile(path, 2);
        int32_t error = 0;
        session = AlmAPIInit(window, nullptr, 7, nullptr, 0, "pekt", credentials,
                             ALMAPI_INIT_REGISTER_WINDOW, &error);
        file = AlmAPIFileOpen(session, window, path.c_str(), credentials, 5, 0);
        calendar = AlmAPISectionOpen(file, "CALENDAR");
        const almback::Handle f = almback::AlmSections::file(almapi::fromApi(calendar));
        almback::AlmFiles::beginUpdate(f);
        for (int i = 0; i < kRecords; ++i) {
            const almback::Handle r = almback::AlmRecords::create(almapi::fromApi(calendar));
            const AlmDateTime start = startOf(i);
            const std::string text = "entry " + std::to_string(i);
            almback::AlmFields::write(r, 7, &start, 1);
            almback::AlmFields::write(r, 9, text.c_str(), -1);
            almback::AlmRecords::save(r);
            almback::AlmRecords::release(r);
        }
        almback::AlmFiles::endUpdate(f, 1);
    }

    zoq::test::TempHome home;
    std::string path;
    ALMWND window = reinterpret_cast<ALMWND>(0x1234);
    char credentials[8] = {};
    HALMSESSION session = nullptr;
    HALMFILE file = nullptr;
    HALMSECTION calendar = nullptr;
};

Planner& planner() {
    static auto* p = new Planner;
    return *p;
}

// The floor: the same rows in date order through the store's value index,
// each row's values read as opening a record reads them.
int floorWalk(sqlite3* db) {
    sqlite3_stmt* order = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT v.record FROM field_values v JOIN records r ON r.id = v.record "
                       "WHERE v.field = 7 AND v.element = 0 AND r.section = "
                       "(SELECT id FROM sections WHERE name = 'CALENDAR') ORDER BY v.value",
                       -1, &order, nullptr);
    sqlite3_stmt* values = nullptr;
    sqlite3_prepare_v2(db, "SELECT field, element, value FROM field_values WHERE record = ?1", -1,
                       &values, nullptr);
    int rows = 0;
    while (sqlite3_step(order) == SQLITE_ROW) {
        sqlite3_bind_int64(values, 1, sqlite3_column_int64(order, 0));
        while (sqlite3_step(values) == SQLITE_ROW) {
        }
        sqlite3_reset(values);
        ++rows;
    }
    sqlite3_finalize(values);
    sqlite3_finalize(order);
    return rows;
}

double floorPerRecord() {
    static const double perRecord = [] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(planner().path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        floorWalk(db);  // warm
        const auto begin = std::chrono::steady_clock::now();
        const int rows = floorWalk(db);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        sqlite3_close(db);
        return took.count() / rows;
    }();
    return perRecord;
}

void BM_FindWalkByDate(benchmark::State& state) {
    Planner& p = planner();
    const AlmDateTime from{2026, 1, 1, 0, 0, 0, 0};
    int records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        records = 0;
        for (HALMRECORD r = AlmAPIRecordFindFirst(p.calendar, kStartField, &from, 0); r != nullptr;
             r = AlmAPIRecordFindNext(p.calendar, kStartField)) {
            ++records;
            AlmAPIRecordClose(r);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double perRecord = seconds / (static_cast<double>(state.iterations()) * records);
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["records"] = records;
    state.counters["per_record_us"] = perRecord * 1e6;
    state.counters["floor_per_record_us"] = floorPerRecord() * 1e6;
    state.counters["ratio"] = perRecord / floorPerRecord();
}
BENCHMARK(BM_FindWalkByDate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorQueryByDate(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(planner().path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = 0;
    for (auto _ : state) {
        rows = floorWalk(db);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["records"] = rows;
}
BENCHMARK(BM_FloorQueryByDate)->Unit(benchmark::kMillisecond);

}  // namespace
