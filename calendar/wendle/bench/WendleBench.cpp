// What a first run costs: the synchronisation run over a synthetic archive
// (100 pads over two years) with the in-memory test calendar, and the Outlook
// stand-in's day entry against calendar files of 500 and 5,000 events, next
// to libical's own parse and serialise of the same file.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <fstream>
#include <sstream>

#include "calendar/wendle/OLCalendar.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/tests/FakeArchive.h"
#include "calendar/wendle/tests/TestCalendarControl.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using wendle::Seconds;

namespace {

constexpr Seconds kDay = 86400;
constexpr Seconds kHour = 3600;
constexpr Seconds kStart = 1704067200;  // 2024-01-01 00:00:00 UTC

CalendarTexts texts() {
    return {"Leafwell.exe", "Notes", "Open", "", "Wendle", "", ""};
}

// 100 pads, each written on a week of days spread over two years.
wendle::test::FakeArchive synthetic() {
    wendle::test::FakeArchive archive;
    for (int pad = 0; pad < 100; ++pad) {
        const std::string name = "p" + std::to_string(pad);
        archive.files.push_back(name);
        std::vector<Seconds>& strokes = archive.strokes[name];
        // Pad n begins n weeks after the start, so pad 99 covers days 693 to 699. Together the
        // pads fill 700 days without gap or overlap, with 14 strokes each.
        const Seconds first = kStart + Seconds{pad} * 7 * kDay;
        for (int day = 0; day < 7; ++day) {
            strokes.push_back(first + Seconds{day} * kDay + 9 * kHour);
            strokes.push_back(first + Seconds{day} * kDay + 15 * kHour);
        }
    }
    return archive;
}

void BM_FirstRunOverTwoYears(benchmark::State& state) {
    zoq::test::TempHome home;
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    const TestCalendarControl calendar;
    wendle::test::FakeArchive archive = synthetic();
    const CWendleProfile profile = makeWendleProfile();
    profile.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
    // Day 730 lies after the last stroke, on day 699, so the whole archive is in the past.
    const Seconds now = kStart + 730 * kDay;
    double opens = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Each pass begins from a stored time of 0, and the count of opens covers that pass alone.
        profile.WriteProfileInt(kSectionQuiren, kValueLastUpdateTime, 0);
        archive.opens = 0;
        CSyncInk sync(archive.services(now), texts(),
                      {"TestCalendar", kQuirenFactoryName, kQuirenReleaseName});
        sync.DoIt();
        opens = archive.opens;
    }
    // One open per pad is the floor.
    state.counters["opens"] = opens;
    state.counters["opens_per_pad"] = opens / static_cast<double>(archive.files.size());
}
BENCHMARK(BM_FirstRunOverTwoYears)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string calendarText(int events) {
    std::ostringstream text;
    text << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
    for (int i = 0; i < events; ++i) {
        // Event 705 falls on day 5 at hour 3. Day and hour together repeat only after 6,300
        // events, so up to 5,000 no pair occurs twice. 500 events each get their own day, while
        // 5,000 put seven or eight on each.
        const Seconds at = kStart + Seconds{i % 700} * kDay + Seconds{i % 9} * kHour;
        const std::tm date = wendle::localTime(at);
        char stamp[64];
        // A tm counts years from 1900 and months from 0. The stamp is 15 characters, such as
        // "20240101T090000", and carries no zone mark.
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d0000", date.tm_year + 1900,
                      date.tm_mon + 1, date.tm_mday, date.tm_hour);
        text << "BEGIN:VEVENT\r\nUID:e" << i << "\r\nDTSTART:" << stamp << "\r\nSUMMARY:Meeting "
             << i << "\r\nEND:VEVENT\r\n";
    }
    text << "END:VCALENDAR\r\n";
    return text.str();
}

void BM_OutlookDayEntry(benchmark::State& state) {
    zoq::test::TempHome home;
    const fs::path file = home.path() / "Outlook/calendar.ics";
    fs::create_directories(file.parent_path());
    const std::string text = calendarText(static_cast<int>(state.range(0)));
    // The seeded events end by day 699, so entries from day 800 on fall on days that hold none,
    // each pass taking the next day.
    Seconds day = kStart + 800 * kDay;
    for ([[maybe_unused]] auto _ : state) {
        // Writing the file and setting up the calendar are kept out of the time. The file is put
        // back to its seeded text so that each pass meets the same number of events, and the
        // temporary stream closes it before the calendar is made.
        state.PauseTiming();
        std::ofstream(file, std::ios::binary) << text;
        COLCalendar calendar;
        calendar.Initialize("Leafwell.exe", "Notes", "Open", "");
        state.ResumeTiming();
        calendar.CreateDayEntry(day, "/tmp/WendleInkFor_1_1.wendle", "/pad 1 /time 1");
        day += kDay;
    }
}
BENCHMARK(BM_OutlookDayEntry)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The floor for one save: libical reading and writing the same file once.
void BM_IcalParseAndSerialise(benchmark::State& state) {
    const std::string text = calendarText(static_cast<int>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        icalcomponent* root = icalparser_parse_string(text.c_str());
        // The _r form hands over a buffer that the caller must free, apart from the component tree
        // itself.
        char* out = icalcomponent_as_ical_string_r(root);
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(out);
        icalmemory_free_buffer(out);
        icalcomponent_free(root);
    }
}
BENCHMARK(BM_IcalParseAndSerialise)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
