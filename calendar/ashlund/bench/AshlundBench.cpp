// What a day costs the planner plug-in: one pass over a day's calendar
// entries (find the first, step to each next, test its links) with 50
// entries, next to the same pass over 5. Each step searches the section
// afresh from the day's start, so the pass grows with the square of the
// entries: the ratio of the two shows by how much.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "almanor/almapi32/almapi32.h"
#include "almanor/almback/StandardFile.h"
#include "calendar/wendle/CalendarPlugin.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

namespace {

constexpr long kDay = 86400;
constexpr long kHour = 3600;
constexpr long kStart = 1767225600;  // 2026-01-01 00:00:00 UTC

AlmDateTime almTime(long time) {
    const std::time_t t = time;
    std::tm date{};
    localtime_r(&t, &date);
    return {static_cast<uint16_t>(date.tm_year + 1900),
            static_cast<uint8_t>(date.tm_mon + 1),
            static_cast<uint8_t>(date.tm_mday),
            static_cast<uint8_t>(date.tm_hour),
            static_cast<uint8_t>(date.tm_min),
            static_cast<uint8_t>(date.tm_sec),
            0};
}

// A planner file whose "CALENDAR" holds `count` entries of 10 minutes on the
// first day of 2026, and one the next day.
void fillPlanner(const std::string& path, int count) {
    almback::makeStandardFile(path, 2);
    char credentials[8] = {};
    int32_t error = 0;
    HALMSESSION session =
        AlmAPIInit(nullptr, nullptr, 0, nullptr, 0, "pekt", credentials, 2, &error);
    HALMFILE file = AlmAPIFileOpen(session, nullptr, path.c_str(), credentials, 5, 0);
    HALMSECTION section = AlmAPISectionOpen(file, "CALENDAR");
    for (int n = 0; n <= count; ++n) {
        const long start = n < count ? kStart + 6 * kHour + n * 600L : kStart + kDay + 9 * kHour;
        AlmDateTime from = almTime(start);
        AlmDateTime to = almTime(start + 600);
        std::string text = "Entry " + std::to_string(n);
        uint8_t privateMark = 0;
        AlmAppointmentInput input{&from, &to, text.data(), nullptr, nullptr, nullptr, &privateMark};
        AlmAPIRecordClose(AlmAPIAppointmentInsert(file, section, &input));
    }
    AlmAPISectionClose(section);
    AlmAPIFileClose(file);
    AlmAPITerm(session);
}

void BM_DayPass(benchmark::State& state) {
    zoq::test::TempHome home;
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    const std::string path = (home.path() / "planner.al6").string();
    const int count = static_cast<int>(state.range(0));
    fillPlanner(path, count);
    CalendarPlugin plugin({"Ashlund.dll", kAlmFactoryName, kAlmReleaseName});
    if (!plugin.load({"Notes", "Open notes", "", path})) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    CCalendarApp& app = *plugin.app();
    int entries = 0;
    for ([[maybe_unused]] auto _ : state) {
        long start = 0;
        long end = 0;
        entries = 0;
        for (int found = app.GetFirstEntry(kStart, kStart + kDay - 1, start, end); found != 0;
             found = app.GetNextEntry(kStart, kStart + kDay - 1, start, end)) {
            app.AddLink(start, "/opt/zoq/bin/Leafwell", "/pad 1 /time 1");
            ++entries;
        }
    }
    if (entries != count) {
        state.SkipWithError("the pass did not see every entry");
    }
    state.counters["entries"] = entries;
    state.counters["per entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * entries,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DayPass)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
