/*
 * Tests the walk over days that turns pad ink into calendar entries, using a recording calendar
 * control and a fake archive with a settable clock. Two profile values carry state from run to
 * run: the last day reached, and the ink marks, which hold how many strokes of a pad were seen. A
 * run starts from the last day, or earlier when a pad has gained ink for an earlier day, and moves
 * on to today. The tests set these values, run, and compare the logged calls. Day stamps lie one
 * second past local midnight, and outside ZoneTest the local zone is taken to be UTC.
 */
#include "calendar/wendle/SyncInk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "calendar/wendle/tests/FakeArchive.h"
#include "calendar/wendle/tests/TestCalendarControl.h"
#include "platform/paths/Paths.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

using wendle::Seconds;
using wendle::test::FakeArchive;

namespace {

constexpr Seconds kMinute = 60;
constexpr Seconds kHour = 3600;
constexpr Seconds kDay = 86400;
// 2026-03-10 00:00:00 UTC.
constexpr Seconds kMarch10 = 1773100800;

// The viewer is given with its old path and .exe, while entries are expected to name
// /opt/zoq/bin/Leafwell; see dayEntry().
CalendarTexts texts() {
    return {"/opt/zoq/Leafwell.exe", "Notes", "Open", "*", "Wendle", "Connect: ", "Update: "};
}

// Feeds CSyncInk from memory and records what it asks of the calendar. Nothing is enabled until a
// test calls enable(), and the last day is unset until setLast() or a run stores one.
class SyncInkTest : public testing::Test {
protected:
    void enable(int activityLinks = 0, int timeRange = 30) const {
        profile_.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
        profile_.WriteProfileInt(kSectionQuiren, kValueActivityLinks, activityLinks);
        profile_.WriteProfileInt(kSectionQuiren, kValueTimeRange, timeRange);
    }
    void setLast(Seconds time) const {
        profile_.WriteProfileInt(kSectionQuiren, kValueLastUpdateTime, static_cast<int>(time));
    }
    Seconds last() const {
        return static_cast<std::uint32_t>(
            profile_.GetProfileInt(kSectionQuiren, kValueLastUpdateTime, 0));
    }
    // The test control takes the groupware calendar's place under that calendar's factory and
    // release names. A new CSyncInk is built for each call, so what one run hands to the next has
    // to go through the profile.
    void run(Seconds now, bool cache = true) {
        SyncServices services = archive_.services(now);
        services.cachePadSpans = cache;
        CSyncInk sync(std::move(services), texts(),
                      {"TestCalendar", kQuirenFactoryName, kQuirenReleaseName});
        sync.DoIt();
    }
    std::vector<std::string> dayEntries() const { return calendar_.calls("CreateDayEntry"); }

    zoq::test::TempHome home_;
    CWendleProfile profile_ = makeWendleProfile();
    // A test that needs a fresh log or other behaviour declares a control of its own, which then
    // gets the calls instead of this one.
    TestCalendarControl calendar_;
    FakeArchive archive_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

// Builds the log line of one call. For dayEntry(kMarch10 + 1, 2) it is "CreateDayEntry 1773100801
// /opt/zoq/bin/Leafwell /pad 2 /time 1773100801"; the day's stamp appears both as the entry's day
// and as the viewer's time.
std::string dayEntry(Seconds day, int pad) {
    return "CreateDayEntry " + std::to_string(day) + " /opt/zoq/bin/Leafwell /pad " +
           std::to_string(pad) + " /time " + std::to_string(day);
}

TEST_F(SyncInkTest, ProfileDefaultsServeNothing) {
    archive_.files = {"p1"};
    archive_.strokes["p1"] = {kMarch10 + kHour};
    run(kMarch10 + kDay);
    // There is ink to transfer, yet the whole log is empty: a calendar that is not enabled is not
    // called.
    EXPECT_TRUE(calendar_.log().empty());
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueTimeRange, kDefaultTimeRange), 30);
    EXPECT_EQ(profile_.GetProfileInt(kSectionConfig, kValueShowDialog, 1), 1);
}

TEST_F(SyncInkTest, NothingToDoWritesNothing) {
    enable();
    // Two ways of having nothing: no pads, and two pads without strokes. Neither may move the last
    // day on from 0, or ink that arrives later could lie before the start of the walk.
    for (const auto& files : {std::vector<std::string>{}, std::vector<std::string>{"p1", "p2"}}) {
        archive_.files = files;
        archive_.strokes["p1"] = {};
        archive_.strokes["p2"] = {};
        run(kMarch10);
        EXPECT_TRUE(dayEntries().empty());
        EXPECT_EQ(last(), 0);
    }
}

TEST_F(SyncInkTest, FirstRunWalksFromTheEarliestPadToToday) {
    enable();
    archive_.files = {"p1", "p2"};
    // With no last day stored, the walk starts at the oldest ink, 8 March. 9 March has no ink and
    // gets no entry, and the two strokes on 10 March give one.
    archive_.strokes["p1"] = {kMarch10 - 2 * kDay + 5 * kHour};
    archive_.strokes["p2"] = {kMarch10 + 9 * kHour, kMarch10 + 10 * kHour};
    run(kMarch10 + 12 * kHour);
    EXPECT_THAT(dayEntries(), testing::ElementsAre(dayEntry(kMarch10 - 2 * kDay + 1, 1),
                                                   dayEntry(kMarch10 + 1, 2)));
    EXPECT_EQ(last(), kMarch10 + 1);
    // A second run processes today again and makes no second entry.
    run(kMarch10 + 13 * kHour);
    // The log runs on over both runs: two calls from the first and one more for today. The
    // calendar still holds two days, so the repeated call found its entry.
    EXPECT_EQ(dayEntries().size(), 3U);
    EXPECT_EQ(calendar_.dayCount(), 2);
    EXPECT_EQ(last(), kMarch10 + 1);
}

// Calendar entries start the viewer as installed here, whatever form the
// viewer command has.
TEST_F(SyncInkTest, EntriesNameTheInstalledViewer) {
    enable();
    archive_.files = {"p1"};
    archive_.strokes["p1"] = {kMarch10 + kHour};
    for (const std::string viewer : {"Leafwell.exe", "/srv/zoq/Leafwell.exe"}) {
        TestCalendarControl calendar;
        // The first round has moved the last day on; set back to 0, it lets the second round start
        // like a first run.
        setLast(0);
        CalendarTexts named = texts();
        named.viewer = viewer;
        CSyncInk sync(archive_.services(kMarch10 + 2 * kHour), named,
                      {"TestCalendar", kQuirenFactoryName, kQuirenReleaseName});
        sync.DoIt();
        // A bare name is looked up in the directory of the running program. A full path keeps its
        // root, gains "bin" and loses ".exe".
        const std::string program = viewer == "Leafwell.exe"
                                        ? (zoq::platform::paths::programDir() / "Leafwell").string()
                                        : std::string("/srv/zoq/bin/Leafwell");
        EXPECT_THAT(
            calendar.calls("CreateDayEntry"),
            testing::ElementsAre("CreateDayEntry " + std::to_string(kMarch10 + 1) + " " + program +
                                 " /pad 1 /time " + std::to_string(kMarch10 + 1)));
    }
}

TEST_F(SyncInkTest, ActivityLinksUseTheWidenedSpan) {
    const Seconds stroke = kMarch10 + 10 * kHour;
    struct Case {
        Seconds entryStart;
        Seconds entryEnd;
        int timeRange;
        bool linked;
    };
    // The stroke is at 10:00. An entry from 9:00 to 9:50 widened by 30 minutes spans 8:30 to 10:20
    // and is linked; without widening it ends too early. The third case ends exactly at the
    // stroke, so the end belongs to the span. The last one runs from 10:31, or 10:01 once widened,
    // and misses the ink by a minute.
    const Case cases[] = {
        {stroke - kHour, stroke - 600, 30, true},  // ends 10 minutes before the ink
        {stroke - kHour, stroke - 600, 0, false},
        {stroke - kHour, stroke, 0, true},
        {stroke + 31 * kMinute, stroke + kHour, 30, false},
    };
    for (const Case& c : cases) {
        TestCalendarControl calendar;
        calendar.addEntry(c.entryStart, c.entryEnd);
        enable(1, c.timeRange);
        // Starts each case at 10 March again, so one day is walked and the log holds at most one
        // link.
        setLast(kMarch10 + 1);
        archive_.files = {"p1"};
        archive_.strokes["p1"] = {stroke};
        run(kMarch10 + 20 * kHour);
        // A link opens the pad at the start of the widened span: 8:30 in the first case, not 9:00.
        const Seconds from = c.entryStart - c.timeRange * kMinute;
        const std::vector<std::string> expected =
            c.linked ? std::vector<std::string>{"AddLink " + std::to_string(from) +
                                                " /opt/zoq/bin/Leafwell /pad 1 /time " +
                                                std::to_string(from)}
                     : std::vector<std::string>{};
        EXPECT_EQ(calendar.calls("AddLink"), expected) << c.timeRange << " " << c.entryStart;
    }
}

TEST_F(SyncInkTest, PadSpanCacheGivesTheSameCalendarWithFewerOpens) {
    archive_.files = {"p1", "p2", "p3"};
    // Ink on 1, 2, 5 and 10 March makes a walk of ten days in which most days concern no pad. p3
    // is empty, so a pad without a span is covered too.
    archive_.strokes["p1"] = {kMarch10 - 9 * kDay + kHour, kMarch10 - 8 * kDay + 5 * kHour};
    archive_.strokes["p2"] = {kMarch10 - 5 * kDay + 2 * kHour, kMarch10 + kHour};
    archive_.strokes["p3"] = {};
    std::vector<std::vector<std::string>> logs;
    std::vector<int> opens;
    for (const bool cache : {false, true}) {
        TestCalendarControl calendar;
        // Both entries take in a stroke of p2, at 02:00 on 5 March and at 01:00 on 10 March, which
        // gives the two links counted below.
        calendar.addEntry(kMarch10 - 5 * kDay + kHour, kMarch10 - 5 * kDay + 3 * kHour);
        calendar.addEntry(kMarch10 + kHour, kMarch10 + 2 * kHour);
        enable(1);
        // Both rounds walk the same ten days from the start, so their logs can be compared line by
        // line.
        setLast(0);
        archive_.opens = 0;
        run(kMarch10 + 20 * kHour, cache);
        logs.push_back(calendar.log());
        opens.push_back(archive_.opens);
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(std::count_if(logs[1].begin(), logs[1].end(),
                            [](const std::string& line) { return line.starts_with("AddLink"); }),
              2);
    // The first round runs without the cache and the second with it. Equal logs alone would also
    // pass if the cache did nothing, so the opens must fall below half.
    EXPECT_LT(opens[1], opens[0] / 2) << opens[0] << " " << opens[1];
}

TEST_F(SyncInkTest, PadWithInkOutsideTheDayGetsNoEntry) {
    enable();
    setLast(kMarch10 + 1);
    // The last walk saw both strokes of the first pad.
    profile_.WriteProfileString(kSectionQuiren, "InkMarks", "1:2");
    archive_.files = {"p1", "p2"};
    // Ink at 23:00 on 9 March and at 01:00 on 11 March: the pad's span covers 10 March although no
    // stroke lies on it. Going by the span alone would give the pad an entry here.
    archive_.strokes["p1"] = {kMarch10 - kHour, kMarch10 + kDay + kHour};
    archive_.strokes["p2"] = {kMarch10 + kHour};
    run(kMarch10 + 20 * kHour);
    EXPECT_THAT(dayEntries(), testing::ElementsAre(dayEntry(kMarch10 + 1, 2)));
}

// Two uploads one after the other, each with ink of an earlier day than the
// last walk reached: each day gets its entry once, whichever pad the second
// upload filled.
TEST_F(SyncInkTest, InkAppendedForADayAlreadyWalkedGetsItsEntryOnce) {
    // The offsets come to 5 and 7 March, both before the day that the first run reaches.
    const Seconds march5 = kMarch10 - 5 * kDay;
    const Seconds march7 = kMarch10 - 3 * kDay;
    for (const bool secondPad : {false, true}) {
        TestCalendarControl calendar;
        enable();
        // The last day and the marks are both reset, so the second round does not build on the
        // first.
        setLast(0);
        profile_.WriteProfileString(kSectionQuiren, "InkMarks", nullptr);
        archive_.files = {"p1"};
        archive_.strokes["p1"] = {march5 + 10 * kHour};
        run(kMarch10 + 12 * kHour);
        EXPECT_EQ(last(), kMarch10 + 1);

        // The new stroke comes in a new pad, which has no mark yet, or at the end of a pad whose
        // mark is 1.
        if (secondPad) {
            archive_.files.push_back("p2");
            archive_.strokes["p2"] = {march7 + 9 * kHour};
        } else {
            archive_.strokes["p1"].push_back(march7 + 9 * kHour);
        }
        run(kMarch10 + 13 * kHour);
        // Nothing new: the next run walks today only.
        run(kMarch10 + 14 * kHour);
        const int pad = secondPad ? 2 : 1;
        // The walk went back to 7 March and no further: a walk from 5 March would have logged that
        // day twice. The third run adds nothing, as the marks now cover the new stroke.
        EXPECT_THAT(calendar.calls("CreateDayEntry"),
                    testing::ElementsAre(dayEntry(march5 + 1, 1), dayEntry(march7 + 1, pad)))
            << secondPad;
        EXPECT_EQ(last(), kMarch10 + 1);
    }
}

TEST_F(SyncInkTest, AWalkThatStopsLooksAtTheAppendedInkAgain) {
    enable();
    setLast(kMarch10 + 1);
    // One stroke was seen, the one on 7 March, so the one on 8 March is new and the walk starts
    // there.
    profile_.WriteProfileString(kSectionQuiren, "InkMarks", "1:1");
    archive_.files = {"p1"};
    archive_.strokes["p1"] = {kMarch10 - 3 * kDay + kHour, kMarch10 - 2 * kDay + kHour};
    archive_.reachesLeft = 2;  // the look for new ink and the first day
    run(kMarch10 + 20 * kHour);
    // The limit leaves 8 March done and stops the run at the day after it.
    EXPECT_EQ(last(), kMarch10 - 2 * kDay + 1);
    // The marks move on only when the walk reaches its end. Had they been stored here, an
    // unfinished walk would have counted the new ink as dealt with.
    EXPECT_EQ(profile_.GetProfileString(kSectionQuiren, "InkMarks"), "1:1");
    archive_.reachesLeft = -1;
    run(kMarch10 + 20 * kHour);
    // 8 March is logged a second time because the old marks make its stroke look new again; this
    // time the walk goes through to today.
    EXPECT_THAT(dayEntries(), testing::ElementsAre(dayEntry(kMarch10 - 2 * kDay + 1, 1),
                                                   dayEntry(kMarch10 - 2 * kDay + 1, 1)));
    EXPECT_EQ(last(), kMarch10 + 1);
    EXPECT_EQ(profile_.GetProfileString(kSectionQuiren, "InkMarks"), "1:2");
}

TEST_F(SyncInkTest, UnreadablePadIsReportedOnceAndSkipped) {
    enable();
    setLast(kMarch10 + 1);
    // Pads are numbered by their place in the list, and the unreadable one keeps its number, so
    // "p3" is still pad 3.
    archive_.files = {"p1", "bad.pad", "p3"};
    archive_.strokes["p1"] = {kMarch10 + kHour};
    archive_.strokes["p3"] = {kMarch10 + kHour};
    run(kMarch10 + 20 * kHour);
    EXPECT_THAT(dayEntries(),
                testing::ElementsAre(dayEntry(kMarch10 + 1, 1), dayEntry(kMarch10 + 1, 3)));
    ASSERT_EQ(prompter_.requests().size(), 1U);
    EXPECT_EQ(prompter_.requests()[0].text,
              "Wendle could not read the pad \"bad.pad\": not a pad. Its ink stays out of the "
              "calendars until the pad can be read.");
    // A pad that can't be read does not hold up the day, unlike an archive that can't be reached.
    EXPECT_EQ(last(), kMarch10 + 1);
}

// A damaged pad file is named and its damage said in the suite's words.
TEST_F(SyncInkTest, ADamagedPadFileIsNamedWithItsDamage) {
    enable();
    setLast(kMarch10 + 1);
    const std::filesystem::path pad = home_.path() / "damaged.pad";
    // The lengths are given because the data holds zero bytes, at which a plain literal would end.
    // The result is 64 bytes with a filled header and nothing usable after it.
    std::ofstream(pad, std::ios::binary)
        << std::string("Pad\0", 4) << std::string(12, 'X') << std::string(48, '\0');
    archive_.files = {pad.string()};
    SyncServices services = archive_.services(kMarch10 + 20 * kHour);
    // Replaces the fake opener with the one that reads pad files, so that its own error text
    // reaches the message.
    services.openPad = wendle::padFileOpener();
    CSyncInk sync(std::move(services), texts(),
                  {"TestCalendar", kQuirenFactoryName, kQuirenReleaseName});
    sync.DoIt();
    ASSERT_EQ(prompter_.requests().size(), 1U);
    const std::string text = prompter_.requests()[0].text;
    EXPECT_NE(text.find("\"" + pad.string() + "\": the file is damaged ("), std::string::npos)
        << text;
    // The name of the internal reader must not show up in a message meant for the user.
    EXPECT_EQ(text.find("IndexedDeviceFile"), std::string::npos) << text;
}

TEST_F(SyncInkTest, AFailedDayEndsTheRunAndTheNextRunStartsThere) {
    enable();
    // Ink on 8 and 10 March, with the walk due to start on the 8th.
    setLast(kMarch10 - 2 * kDay + 1);
    archive_.files = {"p1"};
    archive_.strokes["p1"] = {kMarch10 - 2 * kDay + kHour, kMarch10 + kHour};
    archive_.reachable = false;
    run(kMarch10 + 20 * kHour);
    EXPECT_TRUE(dayEntries().empty());
    // The last day stays where it was, so the first day is not lost while the archive is away.
    EXPECT_EQ(last(), kMarch10 - 2 * kDay + 1);
    archive_.reachable = true;
    run(kMarch10 + 20 * kHour);
    EXPECT_THAT(dayEntries(), testing::ElementsAre(dayEntry(kMarch10 - 2 * kDay + 1, 1),
                                                   dayEntry(kMarch10 + 1, 1)));
}

TEST_F(SyncInkTest, PluginErrorShowsItsTextAndGoesOnWithTheNextPad) {
    TestCalendarControl calendar(4);  // AddLink raises an error code
    // One entry that both pads' ink falls into, so AddLink is tried for each pad and fails twice.
    calendar.addEntry(kMarch10 + kHour, kMarch10 + 2 * kHour);
    enable(1);
    setLast(kMarch10 + 1);
    archive_.files = {"p1", "p2"};
    archive_.strokes["p1"] = {kMarch10 + kHour};
    archive_.strokes["p2"] = {kMarch10 + kHour};
    run(kMarch10 + 20 * kHour);
    // The failed link leaves the rest of the work alone: both pads still ask for their day entry,
    // and the day counts as done.
    EXPECT_EQ(calendar.calls("CreateDayEntry").size(), 2U);
    ASSERT_EQ(prompter_.requests().size(), 2U);
    EXPECT_EQ(prompter_.requests()[0].text, "test calendar error 42");
    EXPECT_EQ(last(), kMarch10 + 1);
}

// Local days under a zone with daylight saving, restored afterwards.
class ZoneTest : public SyncInkTest {
protected:
    // Members are destroyed in reverse order, so zone_ puts TZ back first and this destructor then
    // makes the C library read it again.
    struct ZoneReset {
        ~ZoneReset() { tzset(); }
    };
    // Runs after the members are built, when TZ already names Berlin; localtime and mktime then
    // work by that zone.
    void SetUp() override { tzset(); }
    ZoneReset reset_;  // after the zone's variable is restored
    zoq::test::ScopedEnv zone_{"TZ", "Europe/Berlin"};
};

TEST_F(ZoneTest, DaysKeepTheirBoundsAcrossYearEndAndDaylightSaving) {
    // Three days are walked from each date: over the year's end, over 29 March 2026 with its 23
    // hours, and over 25 October 2026 with its 25.
    const struct {
        int year, month, day;
    } dates[] = {{2025, 12, 31}, {2026, 3, 28}, {2026, 10, 24}};
    for (const auto& date : dates) {
        std::tm cursor{};
        cursor.tm_year = date.year - 1900;
        cursor.tm_mon = date.month - 1;
        cursor.tm_mday = date.day;
        cursor.tm_sec = 1;
        // Leaves it to mktime to find out whether daylight saving applies; it fills in the
        // remaining fields as well.
        cursor.tm_isdst = -1;
        std::mktime(&cursor);
        for (int i = 0; i < 3; ++i) {
            const wendle::DayBounds bounds = wendle::dayBounds(cursor);
            const std::tm start = wendle::localTime(bounds.start);
            const std::tm end = wendle::localTime(bounds.end);
            // The bounds are checked as clock times, 00:00:01 and 23:59:59, because the distance
            // between them changes: it is 82798 seconds on 29 March and 86398 on a normal day.
            EXPECT_EQ(start.tm_hour * 3600 + start.tm_min * 60 + start.tm_sec, 1);
            EXPECT_EQ(end.tm_hour * 3600 + end.tm_min * 60 + end.tm_sec, 86399);
            EXPECT_EQ(start.tm_mday, end.tm_mday);
            const std::tm next = wendle::nextDay(cursor);
            // The next date is worked out a second way, by adding 36 hours to the day's start.
            // That lands around noon of the following day, where an hour's shift can't change the
            // date: 13:00:01 after 29 March, 11:00:01 after 25 October.
            EXPECT_EQ(wendle::localTime(wendle::dayBounds(next).start).tm_mday,
                      wendle::localTime(bounds.start + kDay / 2 + kDay).tm_mday);
            cursor = next;
        }
    }
    // Not passed through mktime first, so nextDay() has to carry the day into the month and the
    // year by itself: 31 December 2025 becomes 1 January 2026, with years counted from 1900 and
    // months from 0.
    std::tm newYear{};
    newYear.tm_year = 125;
    newYear.tm_mon = 11;
    newYear.tm_mday = 31;
    const std::tm next = wendle::nextDay(newYear);
    EXPECT_EQ(next.tm_year, 126);
    EXPECT_EQ(next.tm_mon, 0);
    EXPECT_EQ(next.tm_mday, 1);
}

}  // namespace
