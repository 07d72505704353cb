/*
 * Exercises the calendar library through its exported factory, checking both what the objects
 * return and the text left in the calendar file. The fixture points the library at an Outlook
 * folder under a temporary home, and the tests either let it write calendar.ics there or write the
 * file themselves before opening. Each application is opened on that file, logged on through its
 * MAPI namespace, and then searched with date filters. Filter dates are read in Qt's default
 * locale, which is shared by the whole process, so the tests set it before they parse or search.
 */
#include "calendar/outlook/Outlook.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <fstream>
#include <sstream>

#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each CR LF pair as it is in the file, which the unfolding and the byte
// comparison of the damaged file depend on.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The library as its callers reach it: loaded by name, through its factory.
class OutlookCalendarTest : public testing::Test {
protected:
    // The library's own release function is the deleter, so the object goes back to the code that
    // made it. The pointer must not outlive library_, which holds that function.
    std::shared_ptr<outlook::Application> open() const {
        auto* create = library_.function<OutlookCreateApplicationFunction>(kOutlookCreateName);
        auto* release = library_.function<OutlookReleaseApplicationFunction>(kOutlookReleaseName);
        return std::shared_ptr<outlook::Application>(create(file_.c_str()), release);
    }
    // Logon comes before the folder is asked for, and it is the call that throws when the file
    // cannot be parsed.
    std::shared_ptr<outlook::Items> items(outlook::Application& app) const {
        auto space = app.GetNamespace("MAPI");
        space->Logon();
        return space->GetDefaultFolder(outlook::olFolderCalendar)->GetItems();
    }

    // Declaration order matters: file_ is built from home_, and library_ is destroyed first,
    // before the folder it worked in.
    zoq::test::TempHome home_;
    fs::path file_ = home_.path() / "Outlook/calendar.ics";
    zoq::platform::SharedLibrary library_ =
        zoq::platform::SharedLibrary::load("OutlookCalendar.dll");
};

// A one-minute window, start included and end excluded, so it takes an item starting at midnight
// but not one at 10:00.
const char* kDayFilter = "[Start]>='3/9/2026 00:00'And [Start]<'3/9/2026 00:01'";

TEST_F(OutlookCalendarTest, AllDayItemWithAttachmentRoundTripsThroughTheFile) {
    QLocale::setDefault(QLocale("en_US"));
    {
        // The inner scope drops every object before the file is opened again, so the later checks
        // see what was saved.
        auto app = open();
        items(*app);
        auto item = app->CreateItem(outlook::olAppointmentItem);
        item->Save();
        item->AllDayEvent(true);
        item->Subject("Notes*");
        item->Body("");
        item->Location("");
        item->ReminderMinutesBeforeStart(1);
        item->ReminderSet(false);
        // The odd second must vanish: an all-day start is written as a bare date and reads back as
        // 00:00:00.
        item->Start({2026, 3, 9, 0, 0, 1});
        item->Save();
        item->GetAttachments()->Add("/data/app data/WendleInkFor_1_2.wendle",
                                    outlook::olByReference, 11, "Open notes");
        item->Save();
    }
    std::string text = readAll(file_);
    // Unfold the long lines.
    for (auto fold = text.find("\r\n "); fold != std::string::npos; fold = text.find("\r\n ")) {
        // Removes CR, LF and the one space that marks a continuation, as a fold could otherwise
        // split a string searched for below.
        text.erase(fold, 3);
    }
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:20260309"), std::string::npos) << text;
    EXPECT_NE(text.find("file:///data/app%20data/WendleInkFor_1_2.wendle"), std::string::npos);
    EXPECT_NE(text.find("X-ZOQ-REMINDER-MINUTES:1"), std::string::npos);

    auto app = open();
    auto found = items(*app)->Find(kDayFilter);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->AllDayEvent());
    EXPECT_EQ(found->Subject(), "Notes*");
    EXPECT_EQ(found->Start(), (outlook::LocalDateTime{2026, 3, 9, 0, 0, 0}));
    auto attachments = found->GetAttachments();
    ASSERT_EQ(attachments->Count(), 1);
    EXPECT_EQ(attachments->Item(1)->DisplayName(), "Open notes");
    EXPECT_EQ(attachments->Item(1)->PathName(), "/data/app data/WendleInkFor_1_2.wendle");
    // Attachments count from 1, so with one attached, 2 is already past the end.
    EXPECT_THROW(attachments->Item(2), outlook::AutomationError);
    EXPECT_FALSE(items(*app)->Find("[Start]>='3/10/2026 00:00'And [Start]<'3/10/2026 00:01'"));
}

TEST_F(OutlookCalendarTest, ForeignEventsAndPropertiesSurviveASave) {
    QLocale::setDefault(QLocale("en_US"));
    fs::create_directories(file_.parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before open() runs.
    std::ofstream(file_) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                            "X-OTHER-CALNAME:Mine\r\n"
                            "BEGIN:VEVENT\r\nUID:other-1\r\nDTSTART:20260309T100000\r\n"
                            "DTEND:20260309T110000\r\nSUMMARY:Meeting\r\nRRULE:FREQ=DAILY\r\n"
                            "X-OTHER-COLOUR:red\r\nEND:VEVENT\r\n"
                            "BEGIN:VTODO\r\nUID:todo-1\r\nSUMMARY:Buy pens\r\nEND:VTODO\r\n"
                            "END:VCALENDAR\r\n";
    auto app = open();
    auto list = items(*app);
    // Covers the rest of the day after its first minute, so 10:00 falls inside.
    auto meeting = list->Find("[Start]>='3/9/2026 00:01'And [Start]<'3/10/2026 00:00'");
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->Start(), (outlook::LocalDateTime{2026, 3, 9, 10, 0, 0}));
    EXPECT_EQ(meeting->End(), (outlook::LocalDateTime{2026, 3, 9, 11, 0, 0}));
    // FindNext carries on the search begun by Find on the same list, which is why the list is kept
    // in a variable.
    EXPECT_FALSE(list->FindNext());  // a recurring event counts once
    meeting->Subject(meeting->Subject() + "*");
    meeting->Save();
    const std::string text = readAll(file_);
    for (const char* kept : {"X-OTHER-CALNAME:Mine", "X-OTHER-COLOUR:red", "RRULE:FREQ=DAILY",
                             "BEGIN:VTODO", "SUMMARY:Meeting*"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
}

TEST_F(OutlookCalendarTest, DamagedFileIsAnErrorAndStaysAsItWas) {
    fs::create_directories(file_.parent_path());
    // Wrong in two ways: the start is no date, and neither the event nor the calendar is closed.
    const std::string damaged = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:soon\r\n";
    std::ofstream(file_, std::ios::binary) << damaged;
    auto app = open();
    auto space = app->GetNamespace("MAPI");
    EXPECT_THROW(space->Logon(), outlook::AutomationError);
    // Creating an item must fail as well, even after a failed Logon, or a later save could replace
    // the user's file.
    EXPECT_THROW(app->CreateItem(outlook::olAppointmentItem), outlook::AutomationError);
    EXPECT_EQ(readAll(file_), damaged);
}

TEST_F(OutlookCalendarTest, FiltersReadTheLocalesShortDate) {
    const struct {
        const char* locale;
        const char* filter;
    } cases[] = {
        {"de_DE", "[Start]>='09.03.2026 00:00'And [Start]<'09.03.2026 00:01'"},
        {"sv_SE", "[Start]>='2026-03-09 00:00'And [Start]<'2026-03-09 00:01'"},
        {"en_US", kDayFilter},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        outlook::LocalDateTime from;
        outlook::LocalDateTime to;
        ASSERT_TRUE(outlook::parseFilter(c.filter, &from, &to)) << c.locale;
        EXPECT_EQ(from, (outlook::LocalDateTime{2026, 3, 9, 0, 0, 0})) << c.locale;
        EXPECT_EQ(to, (outlook::LocalDateTime{2026, 3, 9, 0, 1, 0})) << c.locale;
    }
    QLocale::setDefault(QLocale("en_US"));
    outlook::LocalDateTime t;
    // In turn: a space before And, hour 24, a two-digit year, trailing text, a filter cut short
    // and an empty one. Only the result is checked, so both outputs can share one variable.
    for (const char* bad :
         {"[Start]>='3/9/2026 00:00' And [Start]<'3/9/2026 00:01'",
          "[Start]>='3/9/2026 24:00'And [Start]<'3/9/2026 00:01'",
          "[Start]>='3/9/26 00:00'And [Start]<'3/9/2026 00:01'",
          "[Start]>='3/9/2026 00:00'And [Start]<'3/9/2026 00:01' Or 1", "[Start]>='", ""}) {
        EXPECT_FALSE(outlook::parseFilter(bad, &t, &t)) << bad;
    }
}

}  // namespace
