/*
 * Sends ink through the transfer into the groupware calendar and reads the stored entries back
 * over the session interface, apart from the code that wrote them. The fixture enables that
 * calendar alone and lays out ink on two days. One test repeats the run to show that entries are
 * not doubled, the other makes the viewer command unacceptable to show that a refused button does
 * not stop the walk.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "calendar/quiren/qrcpp201.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/tests/FakeArchive.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

using wendle::Seconds;
using wendle::test::FakeArchive;

namespace {

constexpr Seconds kHour = 3600;
constexpr Seconds kDay = 86400;
// 2026-03-10 00:00:00 UTC.
constexpr Seconds kMarch10 = 1773100800;

// The briefs of the entries on the mail database's 10 and 11 March.
std::vector<std::string> storedBriefs() {
    // The session has to be initialised before it hands out a calendar, and an entry is opened
    // before its brief is read.
    QRQuirenSession session;
    QRCalendar calendar;
    EXPECT_EQ(session.Init(kQRInterfaceVersion, 0, nullptr, nullptr), kQRSuccess);
    EXPECT_EQ(session.GetCalendar("", "", "", &calendar), kQRSuccess);
    QRDatetimeRange span;
    QRDatetime::FromSortText("2026-03-10 00:00:00.00", &span.begin);
    QRDatetime::FromSortText("2026-03-11 23:59:59.00", &span.end);
    QRCalendarEntryArray entries;
    EXPECT_EQ(calendar.GetEntries(span, "", &entries), kQRSuccess);
    std::vector<std::string> briefs;
    for (std::size_t i = 0; i < entries.GetCount(); ++i) {
        QRCalendarEntry* entry = entries.GetAt(i);
        entry->Open();
        QRString brief;
        entry->GetBriefDescription(&brief);
        briefs.push_back(brief.str());
    }
    return briefs;
}

// The groupware calendar end to end: the run, Ferngate and its mail database.
class QuirenIfTest : public testing::Test {
protected:
    void SetUp() override {
        // The default locale is shared by the whole process, so TearDown() sets it back to the C
        // locale.
        QLocale::setDefault(QLocale("en_US"));
        profile_.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
        profile_.WriteProfileInt(kSectionQuiren, kValueLastUpdateTime,
                                 static_cast<int>(kMarch10 + 1));
        archive_.files = {"p1", "p2"};
        // p1 has ink at 10:00 on 10 March and at 01:00 on 11 March, and p2 at 11:00 on 10 March,
        // so the first day has two pads.
        archive_.strokes["p1"] = {kMarch10 + 10 * kHour, kMarch10 + kDay + kHour};
        archive_.strokes["p2"] = {kMarch10 + 11 * kHour};
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // The viewer is a parameter because it ends up in the entry's button. The clock stands at
    // 20:00 on 11 March, so the walk takes in both days. A failed ASSERT here leaves run() but not
    // the calling test.
    void run(const std::string& viewer) {
        CSyncInk sync(archive_.services(kMarch10 + kDay + 20 * kHour),
                      {viewer, "Notes", "Open notes", "*", "Wendle", "", ""});
        ASSERT_TRUE(sync.quiren().ready());
        sync.DoIt();
    }

    zoq::test::TempHome home_;
    CWendleProfile profile_ = makeWendleProfile();
    FakeArchive archive_;
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

TEST_F(QuirenIfTest, OneDayEntryPerDayAcrossRuns) {
    run("/opt/zoq/Leafwell.exe");
    run("/opt/zoq/Leafwell.exe");
    // One entry per day: the two pads of 10 March share one, and the second run adds none.
    EXPECT_EQ(storedBriefs(), (std::vector<std::string>{"Notes*", "Notes*"}));
    EXPECT_TRUE(prompter_.requests().empty());
}

TEST_F(QuirenIfTest, RefusedButtonShowsItsTextAndTheRunGoesOn) {
    // The line break in the viewer's path makes the button's formula invalid, which the calendar
    // refuses with a syntax error.
    run("/opt/zoq/Leaf\nwell.exe");
    ASSERT_FALSE(prompter_.requests().empty());
    EXPECT_EQ(prompter_.requests()[0].text, QRGetErrorText(kQRFormulaSyntax));
    // The day completed all the same, and the next day was done.
    EXPECT_EQ(
        static_cast<std::uint32_t>(profile_.GetProfileInt(kSectionQuiren, kValueLastUpdateTime, 0)),
        kMarch10 + kDay + 1);
    // The entries are there without their button, one for each day.
    EXPECT_EQ(storedBriefs().size(), 2U);
}

}  // namespace
