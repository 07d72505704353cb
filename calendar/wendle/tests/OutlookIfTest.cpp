/*
 * Runs the ink transfer against an Outlook calendar kept as an iCalendar file in a temporary home,
 * then reads that file back as text. The fake archive supplies pads, strokes and the current time,
 * and the profile says which calendar is served and from which day. Most tests run the transfer
 * and count lines in the file; running it twice shows that a day already done gains nothing. The
 * last test checks the date filters alone. The expected times rest on local days being UTC days.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <fstream>
#include <sstream>

#include "calendar/wendle/OLCalendar.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/WendleFile.h"
#include "calendar/wendle/tests/CalendarText.h"
#include "calendar/wendle/tests/FakeArchive.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using wendle::Seconds;
using wendle::test::FakeArchive;

namespace {

constexpr Seconds kHour = 3600;
// 2026-03-10 00:00:00 UTC.
constexpr Seconds kMarch10 = 1773100800;

// Counts overlapping matches too, since the search goes on one character after the last hit: "**"
// is found twice in "***".
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// One pad with one stroke at 10:30 on 10 March, and a run at 20:00 the same day. The last update
// is one second past midnight, the stamp used for a day's start, so the walk covers 10 March
// alone.
class OutlookIfTest : public testing::Test {
protected:
    void SetUp() override {
        // The default locale belongs to the whole process and shapes the dates in the filters, so
        // it is fixed before a run.
        QLocale::setDefault(QLocale("en_US"));
        profile_.WriteProfileInt(kSectionOutlook, kValueEnable, 1);
        profile_.WriteProfileInt(kSectionOutlook, kValueLastUpdateTime,
                                 static_cast<int>(kMarch10 + 1));
        archive_.appData = home_.path() / "Archive/app-data";
        archive_.files = {"p1"};
        archive_.strokes["p1"] = {kMarch10 + 10 * kHour + 1800};
    }
    void run() {
        // The texts are, in order, the viewer command, the entry's summary, the link's label, the
        // mark added to a linked summary, the message caption and the two message prefixes.
        CSyncInk sync(archive_.services(kMarch10 + 20 * kHour),
                      {"/opt/zoq/Leafwell.exe", "Notes", "Open notes", "*", "Wendle",
                       "Connect: ", "Update: "});
        sync.DoIt();
    }

    // home_ comes first because calendar_ takes its path from it, and prompter_ comes before the
    // guard that installs it, so it is uninstalled before it is destroyed.
    zoq::test::TempHome home_;
    CWendleProfile profile_ = makeWendleProfile();
    FakeArchive archive_;
    fs::path calendar_ = home_.path() / "Outlook/calendar.ics";
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

TEST_F(OutlookIfTest, OneAllDayEntryPerDayWithItsLinkFile) {
    run();
    run();
    // iCalendar breaks long lines, so a long ATTACH line has to be joined again before it can be
    // searched.
    const std::string text = readUnfoldedCalendar(calendar_);
    EXPECT_EQ(count(text, "BEGIN:VEVENT"), 1U) << text;
    EXPECT_EQ(count(text, "DTSTART;VALUE=DATE:20260310"), 1U);
    EXPECT_EQ(count(text, "SUMMARY:Notes*"), 1U);
    // The file name carries the pad number and the day's start, here
    // WendleInkFor_1_1773100801.wendle. The file itself must give back the same two values.
    const fs::path link = home_.path() / "Archive/app-data/WENDLE" /
                          ("WendleInkFor_1_" + std::to_string(kMarch10 + 1) + ".wendle");
    EXPECT_EQ(count(text, "ATTACH;FILENAME=Open notes:file://" + link.string()), 1U) << text;
    const auto target = wendle::readLinkFile(link);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pad, 1);
    EXPECT_EQ(target->time, kMarch10 + 1);
    EXPECT_TRUE(prompter_.requests().empty());
}

TEST_F(OutlookIfTest, ActivityLinkIsAddedOnceAndForeignDataSurvives) {
    profile_.WriteProfileInt(kSectionOutlook, kValueActivityLinks, 1);
    fs::create_directories(calendar_.parent_path());
    // An entry from another program, 10:00 to 11:00, which takes in the stroke at 10:30. Its
    // unknown X-OTHER line must come through the rewrite.
    std::ofstream(calendar_) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                                "BEGIN:VEVENT\r\nUID:talk\r\nDTSTART:20260310T100000\r\n"
                                "DTEND:20260310T110000\r\nSUMMARY:Talk\r\nX-OTHER:kept\r\n"
                                "END:VEVENT\r\nEND:VCALENDAR\r\n";
    run();
    run();
    const std::string text = readUnfoldedCalendar(calendar_);
    EXPECT_EQ(count(text, "SUMMARY:Talk*"), 1U) << text;
    // "Talk*" is also found inside "Talk**", so the count above would not notice a second mark
    // from the second run.
    EXPECT_EQ(count(text, "SUMMARY:Talk**"), 0U);
    EXPECT_EQ(count(text, "X-OTHER:kept"), 1U);
    // Linked at its start less the 30 minutes' slack.
    const std::string linkName =
        "WendleInkFor_1_" + std::to_string(kMarch10 + 10 * kHour - 1800) + ".wendle";
    EXPECT_EQ(count(text, linkName), 1U) << text;
    EXPECT_EQ(count(text, "FILENAME=Open notes"), 2U);  // the talk and the day entry
}

TEST_F(OutlookIfTest, DamagedCalendarStopsServingOutlookAndStaysUnchanged) {
    fs::create_directories(calendar_.parent_path());
    // The start is no date and the entry is not closed, so reading fails before there is anything
    // to write.
    const std::string damaged = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:when\r\n";
    std::ofstream(calendar_, std::ios::binary) << damaged;
    run();
    ASSERT_EQ(prompter_.requests().size(), 1U);
    EXPECT_TRUE(prompter_.requests()[0].text.starts_with("Connect: \""))
        << prompter_.requests()[0].text;
    EXPECT_EQ(prompter_.requests()[0].caption, "Wendle");
    // The fallback is 1, so a 0 must have been stored: the failed calendar is switched off in the
    // profile.
    EXPECT_EQ(profile_.GetProfileInt(kSectionOutlook, kValueEnable, 1), 0);
    EXPECT_EQ(readUnfoldedCalendar(calendar_), damaged);
}

TEST_F(OutlookIfTest, FiltersCarryTheLocalesShortDate) {
    // The day and month follow the locale's order and separators while the year has four digits in
    // each case. The time is cut to the minute, so 00:00:01 gives the window from 00:00 to before
    // 00:01.
    const struct {
        const char* locale;
        const char* filter;
    } cases[] = {
        {"de_DE", "[Start]>='10.03.2026 00:00'And [Start]<'10.03.2026 00:01'"},
        {"sv_SE", "[Start]>='2026-03-10 00:00'And [Start]<'2026-03-10 00:01'"},
        {"en_US", "[Start]>='3/10/2026 00:00'And [Start]<'3/10/2026 00:01'"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(wendle::firstMinuteFilter(kMarch10 + 1), c.filter);
        outlook::LocalDateTime from;
        outlook::LocalDateTime to;
        // What startFilter() writes in a locale must be readable by parseFilter() in the same one.
        EXPECT_TRUE(
            outlook::parseFilter(wendle::startFilter(kMarch10 + 1, kMarch10 + 86399), &from, &to))
            << c.locale;
        // The end passed in is 23:59:59, but the filter holds minutes, so the seconds come back as
        // 0.
        EXPECT_EQ(to, (outlook::LocalDateTime{2026, 3, 10, 23, 59, 0}));
    }
}

}  // namespace
