#include <gtest/gtest.h>

#include <QLocale>

#include "calendar/quiren/qrcpp201.h"
#include "platform/testing/TempDir.h"

namespace {

// A text that cannot be read is reported with its value, but the test goes on with a default-built
// time. ASSERT is not possible here, because it returns without a value.
QRDatetime at(const char* sortText) {
    QRDatetime time;
    EXPECT_TRUE(QRDatetime::FromSortText(sortText, &time)) << sortText;
    return time;
}

QRDatetimeRange span(const char* begin, const char* end) {
    return {at(begin), at(end)};
}

TEST(QRFormulaTest, ReadsOnlyTheExecuteForm) {
    // In a raw string a backslash stands for itself, so the first formula really holds doubled
    // backslashes and must come back with single ones. The refused rows hold two commands, an
    // unknown escape, an unclosed string, a real line break inside a string, another function, a
    // missing semicolon and no text.
    const struct {
        const char* text;
        const char* program;  // null: refused
        const char* arguments;
    } cases[] = {
        {R"(@Command([Execute];"C:\\Apps\\Leafwell.exe"; "/pad 1 /time 2"))",
         R"(C:\Apps\Leafwell.exe)", "/pad 1 /time 2"},
        {R"(@Command( [Execute] ; "a \"b\"" ; "" ))", R"(a "b")", ""},
        {R"(@Command([Execute];"a"; "b"); @Command([Execute];"c"; "d"))", nullptr, nullptr},
        {R"(@Command([Execute];"a\q"; "b"))", nullptr, nullptr},
        {R"(@Command([Execute];"a"; "b)", nullptr, nullptr},
        {"@Command([Execute];\"a\nb\"; \"c\")", nullptr, nullptr},
        {R"(@Prompt([Ok];"a"; "b"))", nullptr, nullptr},
        {R"(@Command([Execute];"a" "b"))", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        QRFormula formula;
        const QRStatus status = formula.SetFormula(c.text);
        // The null program marks a refused row. Leaving the row here also keeps its null pointers
        // out of the string comparisons below.
        if (c.program == nullptr) {
            EXPECT_EQ(status, kQRFormulaSyntax) << c.text;
            EXPECT_FALSE(formula.IsSet());
            EXPECT_FALSE(QRGetErrorText(status).empty());
            continue;
        }
        ASSERT_EQ(status, kQRSuccess) << c.text;
        EXPECT_EQ(formula.Program(), c.program);
        EXPECT_EQ(formula.Arguments(), c.arguments);
    }
}

TEST(QRRichTextTest, ButtonsAreWalkedInOrder) {
    QRFormula formula;
    ASSERT_EQ(formula.SetFormula(R"(@Command([Execute];"v"; "a"))"), kQRSuccess);
    QRRichText text;
    text.AppendText("body");
    // Each insertion goes before what is already there, so the calls run backwards: "body", then
    // the line break before it, then "[second]", then "[first]".
    text.InsertTextAtStart("\n");
    ASSERT_EQ(text.InsertButtonAtStart("second", formula), kQRSuccess);
    ASSERT_EQ(text.InsertButtonAtStart("first", formula), kQRSuccess);
    EXPECT_EQ(text.PlainText(), "[first][second]\nbody");
    QRButton button;
    // The first-button request starts the walk and each next-button request goes on from there, so
    // the order of these calls matters. Past the last button the answer is kQRItemNotFound.
    ASSERT_EQ(text.GetObject(kQRObjectFirstButton, &button), kQRSuccess);
    EXPECT_EQ(button.label.str(), "first");
    ASSERT_EQ(text.GetObject(kQRObjectNextButton, &button), kQRSuccess);
    EXPECT_EQ(button.label.str(), "second");
    EXPECT_EQ(text.GetObject(kQRObjectNextButton, &button), kQRItemNotFound);
    EXPECT_EQ(text.InsertButtonAtStart("bad", QRFormula()), kQRFormulaSyntax);
}

TEST(QRDatetimeTest, TextIsTheUsersDateAndTime) {
    // The default locale belongs to the whole process, so it is set to C again after the checks
    // that need German texts.
    QLocale::setDefault(QLocale("de_DE"));
    QRDatetime time;
    ASSERT_EQ(time.SetText("10.03.2026 14:05:09"), kQRSuccess);
    EXPECT_EQ(time.SortText(), "2026-03-10 14:05:09.00");
    EXPECT_EQ(time.GetText().str(), "10.03.2026 14:05:09");
    // This text has a two-digit year and no seconds. The next check shows that a refused text
    // leaves the earlier time in place.
    EXPECT_EQ(time.SetText("10.03.26 14:05"), kQRBadDatetime);
    EXPECT_EQ(time.SortText(), "2026-03-10 14:05:09.00");
    EXPECT_EQ(time.SetTime(23, 59, 0, 0), kQRSuccess);
    EXPECT_EQ(time.SetTime(24, 0, 0, 0), kQRBadDatetime);
    QLocale::setDefault(QLocale::c());
    QRDatetime damaged;
    // The first text names a day that February does not have, the second lacks the hundredths.
    EXPECT_FALSE(QRDatetime::FromSortText("2026-02-30 00:00:00.00", &damaged));
    EXPECT_FALSE(QRDatetime::FromSortText("2026-03-10 00:00:00", &damaged));
}

class QuirenStoreTest : public testing::Test {
protected:
    // Each check opens the mail database afresh, as another process would.
    struct Session {
        // Declared before the calendar, so it is destroyed after the calendar that was obtained
        // from it.
        QRQuirenSession session;
        QRCalendar calendar;
        Session() {
            EXPECT_EQ(session.Init(kQRInterfaceVersion, 0, nullptr, nullptr), kQRSuccess);
            EXPECT_EQ(session.GetCalendar("", "", "", &calendar), kQRSuccess);
        }
    };
    // gtest builds a new fixture object for each test, so no test sees the entries of another.
    zoq::test::TempHome home_;
};

TEST_F(QuirenStoreTest, EntriesAndDescriptionsReadBackFromDisk) {
    const QRDatetimeRange day = span("2026-03-10 00:01:00.00", "2026-03-10 23:59:00.00");
    {
        Session s;
        QRCalendarEntry entry;
        ASSERT_EQ(s.calendar.CreateEntry(day, "Notes", kQREntryTypeNote, &entry), kQRSuccess);
        QRRichText text;
        // Even an entry just created has a description to read. The changed text is handed back
        // before Save.
        ASSERT_EQ(entry.GetDetailedDescription(&text), kQRSuccess);
        QRFormula formula;
        ASSERT_EQ(formula.SetFormula(R"(@Command([Execute];"v"; "a"))"), kQRSuccess);
        ASSERT_EQ(text.InsertButtonAtStart("Open", formula), kQRSuccess);
        ASSERT_EQ(entry.SetDetailedDescription(text), kQRSuccess);
        ASSERT_EQ(entry.SetRequiredAttendees("ann\nbob"), kQRSuccess);
        ASSERT_EQ(entry.Save(0, 1), kQRSuccess);
        ASSERT_EQ(entry.Close(), kQRSuccess);
        // A closed entry refuses to be saved again and reports this as a status.
        EXPECT_EQ(entry.Save(0, 1), kQRNotOpen);
    }
    Session s;
    QRCalendarEntryArray entries;
    // The entry was created as "Notes", so this also shows that the search ignores case.
    ASSERT_EQ(s.calendar.GetEntries(day, "NOTES", &entries), kQRSuccess);
    ASSERT_EQ(entries.GetCount(), 1U);
    QRCalendarEntry* entry = entries.GetAt(0);
    ASSERT_EQ(entry->Open(), kQRSuccess);
    QRDatetimeRange read;
    ASSERT_EQ(entry->GetDatetimeRange(&read), kQRSuccess);
    EXPECT_EQ(read.begin, day.begin);
    EXPECT_EQ(read.end, day.end);
    QRRichText text;
    ASSERT_EQ(entry->GetDetailedDescription(&text), kQRSuccess);
    QRButton button;
    ASSERT_EQ(text.GetObject(kQRObjectFirstButton, &button), kQRSuccess);
    EXPECT_EQ(button.label.str(), "Open");
    QRString names;
    // The names went in separated by a line break and come out with the separator asked for here.
    ASSERT_EQ(entry->GetRequiredAttendees(&names, ", "), kQRSuccess);
    EXPECT_EQ(names.str(), "ann, bob");
    // Attendees that were never set are reported as not found, not as an empty list of names.
    EXPECT_EQ(entry->GetOptionalAttendees(&names, "\n"), kQRItemNotFound);
    EXPECT_EQ(entries.GetAt(1), nullptr);
}

TEST_F(QuirenStoreTest, AvailabilityAndSearchFollowTheStandInsRules) {
    {
        Session s;
        QRCalendarEntry entry;
        ASSERT_EQ(s.calendar.CreateEntry(span("2026-03-10 10:00:00.00", "2026-03-10 11:00:00.00"),
                                         "Team talk", 1, &entry),
                  kQRSuccess);
        ASSERT_EQ(s.calendar.CreateEntry(span("2026-03-11 00:01:00.00", "2026-03-11 23:59:00.00"),
                                         "Notes", kQREntryTypeNote, &entry),
                  kQRSuccess);
    }
    Session s;
    // The fourth row asks for half an hour inside the note that runs from 00:01 to 23:59 that day.
    // Overlap is enough to make the span unavailable and to find the entry.
    const struct {
        const char* begin;
        const char* end;
        bool available;
        const char* text;
        std::size_t matches;
    } cases[] = {
        // A type-1 entry does not make a span unavailable for type 4.
        {"2026-03-10 00:01:00.00", "2026-03-10 23:59:00.00", true, "", 1},
        {"2026-03-10 00:01:00.00", "2026-03-10 23:59:00.00", true, "talk", 1},
        {"2026-03-10 00:01:00.00", "2026-03-10 23:59:00.00", true, "notes", 0},
        {"2026-03-11 12:00:00.00", "2026-03-11 12:30:00.00", false, "notes", 1},
        {"2026-03-12 00:01:00.00", "2026-03-12 23:59:00.00", true, "", 0},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the check.
        bool available = !c.available;
        ASSERT_EQ(s.calendar.CheckAvailability(span(c.begin, c.end), kQREntryTypeNote, &available),
                  kQRSuccess);
        EXPECT_EQ(available, c.available) << c.begin;
        QRCalendarEntryArray entries;
        ASSERT_EQ(s.calendar.GetEntries(span(c.begin, c.end), c.text, &entries), kQRSuccess);
        EXPECT_EQ(entries.GetCount(), c.matches) << c.begin << " " << c.text;
    }
}

TEST_F(QuirenStoreTest, SessionRefusesOtherVersionsAndStores) {
    QRQuirenSession session;
    // A refused Init leaves the session unusable, which the GetCalendar call below confirms.
    EXPECT_EQ(session.Init(200, 0, nullptr, nullptr), kQRBadVersion);
    QRCalendar calendar;
    EXPECT_EQ(session.GetCalendar("", "", "", &calendar), kQRNotInitialized);
    ASSERT_EQ(session.Init(kQRInterfaceVersion, 0, nullptr, nullptr), kQRSuccess);
    EXPECT_EQ(session.GetCalendar("server", "", "", &calendar), kQRItemNotFound);
    EXPECT_EQ(session.Term(0), kQRSuccess);
    EXPECT_EQ(session.Term(0), kQRNotInitialized);
}

TEST_F(QuirenStoreTest, RegisteredMailDatabaseIsUsed) {
    const auto file = home_.path() / "elsewhere" / "user.db";
    // Has to come before the Session, whose constructor already asks for the calendar.
    ASSERT_TRUE(QRRegisterStandIn("/opt/quiren", file));
    Session s;
    QRCalendarEntry entry;
    ASSERT_EQ(s.calendar.CreateEntry(span("2026-03-10 10:00:00.00", "2026-03-10 11:00:00.00"), "x",
                                     1, &entry),
              kQRSuccess);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Quiren" / "mail.db"));
}

}  // namespace
