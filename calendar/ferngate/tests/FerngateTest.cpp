/*
 * Drives the plug-in through its exported factory, as a host would, and checks what was stored by
 * reading it back in separate groupware sessions. The fixture loads the library, initializes the
 * plug-in with fixed texts and releases it after each test. addMeeting stores an appointment as
 * another program would, linkMeeting searches for it and links it, and readEntries returns what
 * reached the store. The expected seconds match the stored local times only when the process runs
 * in UTC.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <array>

#include "calendar/api/CalendarApp.h"
#include "calendar/quiren/qrcpp201.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"

namespace {

// 2026-03-10 00:00:01 UTC, the day start Wendle hands over.
constexpr long kMarch10 = 1773100801;
constexpr long kHour = 3600;

// One entry copied out of its session, so a test can compare it after the session is gone.
struct Stored {
    std::string brief;
    std::string text;  // the description, buttons as "[label]"
    std::vector<QRButton> buttons;
    std::string optional;
    std::string required;
};

// The entries of a span as a new session reads them from disk.
std::vector<Stored> readEntries(const char* begin, const char* end) {
    QRQuirenSession session;
    QRCalendar calendar;
    EXPECT_EQ(session.Init(kQRInterfaceVersion, 0, nullptr, nullptr), kQRSuccess);
    EXPECT_EQ(session.GetCalendar("", "", "", &calendar), kQRSuccess);
    QRDatetimeRange span;
    QRDatetime::FromSortText(begin, &span.begin);
    QRDatetime::FromSortText(end, &span.end);
    QRCalendarEntryArray entries;
    EXPECT_EQ(calendar.GetEntries(span, "", &entries), kQRSuccess);
    std::vector<Stored> result;
    for (std::size_t i = 0; i < entries.GetCount(); ++i) {
        QRCalendarEntry* entry = entries.GetAt(i);
        EXPECT_EQ(entry->Open(), kQRSuccess);
        Stored stored;
        QRString text;
        entry->GetBriefDescription(&text);
        stored.brief = text.str();
        QRRichText description;
        entry->GetDetailedDescription(&description);
        stored.text = description.PlainText();
        QRButton button;
        // Asks for the first button, then for the next one until the status is no longer success.
        for (QRStatus s = description.GetObject(kQRObjectFirstButton, &button); s == kQRSuccess;
             s = description.GetObject(kQRObjectNextButton, &button)) {
            stored.buttons.push_back(button);
        }
        // The field stays empty when the call fails, so a cleared list compares equal to an empty
        // text.
        if (entry->GetOptionalAttendees(&text, ",") == kQRSuccess) {
            stored.optional = text.str();
        }
        if (entry->GetRequiredAttendees(&text, ",") == kQRSuccess) {
            stored.required = text.str();
        }
        entry->Close();
        result.push_back(stored);
    }
    return result;
}

// Has the formula reader parse the stored formula and returns the program it found, so a test can
// compare the path after unescaping and not just its escaped form.
std::string programOf(const QRButton& button) {
    QRFormula formula;
    EXPECT_EQ(formula.SetFormula(button.formula), kQRSuccess);
    return formula.Program();
}

class FerngateTest : public testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why app_ starts as null
    // and is tested there.
    void SetUp() override {
        // Date text that follows the default locale now puts the day first, as in 10.03.2026, so
        // code that expects the month first would be noticed.
        QLocale::setDefault(QLocale("de_DE"));
        library_ = zoq::platform::SharedLibrary::load("ferngate.dll");
        auto* factory = library_.function<CalendarFactoryFunction>(kQuirenFactoryName);
        release_ = library_.function<CalendarReleaseFunction>(kQuirenReleaseName);
        ASSERT_NE(factory(&app_), 0);
        ASSERT_EQ(app_->Initialize("Notes", "Open notes", "*", nullptr, nullptr, nullptr, nullptr),
                  1);
    }
    void TearDown() override {
        if (app_ != nullptr) {
            // release_ points into the library, so the object has to go while library_ is still
            // loaded.
            app_->Terminate();
            release_(app_);
        }
        // The default locale belongs to the whole process and would otherwise carry over into
        // later tests.
        QLocale::setDefault(QLocale::c());
    }
    // An appointment of another program, 10:00 to 11:00 on 10 March.
    void addMeeting(const char* optional, const char* required) {
        QRQuirenSession session;
        QRCalendar calendar;
        ASSERT_EQ(session.Init(kQRInterfaceVersion, 0, nullptr, nullptr), kQRSuccess);
        ASSERT_EQ(session.GetCalendar("", "", "", &calendar), kQRSuccess);
        QRDatetimeRange span;
        QRDatetime::FromSortText("2026-03-10 10:00:00.00", &span.begin);
        QRDatetime::FromSortText("2026-03-10 11:00:00.00", &span.end);
        QRCalendarEntry entry;
        ASSERT_EQ(calendar.CreateEntry(span, "Meeting", 1, &entry), kQRSuccess);
        QRRichText text;
        text.AppendText("agenda");
        entry.SetDetailedDescription(text);
        // Null leaves the list unset, the case in which the plug-in writes no heading for it.
        if (optional != nullptr) {
            entry.SetOptionalAttendees(optional);
        }
        if (required != nullptr) {
            entry.SetRequiredAttendees(required);
        }
        ASSERT_EQ(entry.Save(0, 1), kQRSuccess);
    }
    // Links the meeting (the first entry of its hour).
    int linkMeeting(const char* application) {
        long start = 0;
        long end = 0;
        // The search runs from 10:00:01 to 10:01:01, inside the meeting, but the times returned
        // are the entry's own. Its start, 10:00:00, is 1773136800, one second less than kMarch10
        // plus ten hours.
        EXPECT_EQ(
            app_->GetFirstEntry(kMarch10 + 10 * kHour, kMarch10 + 10 * kHour + 60, start, end), 1);
        EXPECT_EQ(start, kMarch10 - 1 + 10 * kHour);
        EXPECT_EQ(end, kMarch10 - 1 + 11 * kHour);
        // AddLink works on the entry just found; start is passed along but does not select it.
        return app_->AddLink(start, application, "/pad 1 /time 2");
    }

    // Declared first and so destroyed last, after the library.
    zoq::test::TempHome home_;
    zoq::platform::SharedLibrary library_;
    CalendarReleaseFunction* release_ = nullptr;
    CCalendarApp* app_ = nullptr;
};

TEST_F(FerngateTest, OneDayEntryPerDay) {
    app_->CreateDayEntry(kMarch10, "/opt/zoq/Leafwell.exe", "/pad 1 /time 1773100801");
    // The second call for the day finds the title Notes* and returns, so the button keeps the
    // arguments with /pad 1.
    app_->CreateDayEntry(kMarch10, "/opt/zoq/Leafwell.exe", "/pad 2 /time 1773100801");
    app_->CreateDayEntry(kMarch10 + 24 * kHour, "/opt/zoq/Leafwell.exe", "/pad 1 /time 3");
    const auto day = readEntries("2026-03-10 00:00:00.00", "2026-03-10 23:59:59.00");
    ASSERT_EQ(day.size(), 1U);
    EXPECT_EQ(day[0].brief, "Notes*");
    // The last newline is the one the description held before the button went in front of it.
    EXPECT_EQ(day[0].text, "\n[Open notes]\n\n");
    ASSERT_EQ(day[0].buttons.size(), 1U);
    EXPECT_EQ(day[0].buttons[0].formula.str(),
              R"(@Command([Execute];"/opt/zoq/Leafwell.exe"; "/pad 1 /time 1773100801"))");
    EXPECT_EQ(readEntries("2026-03-11 00:00:00.00", "2026-03-11 23:59:59.00").size(), 1U);
}

TEST_F(FerngateTest, LinkIsAddedOnceWithItsMarker) {
    addMeeting(nullptr, nullptr);
    EXPECT_EQ(linkMeeting("/opt/zoq/Leafwell.exe"), 1);
    // This call stops at the button it finds and still answers 1.
    EXPECT_EQ(linkMeeting("/opt/zoq/Leafwell.exe"), 1);
    const auto entries = readEntries("2026-03-10 10:00:00.00", "2026-03-10 10:30:00.00");
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].brief, "Meeting*");
    EXPECT_EQ(entries[0].buttons.size(), 1U);
    EXPECT_EQ(entries[0].text, "\n[Open notes]\nagenda");
}

TEST_F(FerngateTest, AttendeesMoveIntoTheDescription) {
    // The text grows from the front: agenda first gets the optional names before it, then the
    // required names, then the button. No separator follows the names, so the last one runs
    // straight into agenda.
    const struct {
        const char* optional;
        const char* required;
        const char* text;
    } cases[] = {
        {nullptr, "ann\nbob", "\n[Open notes]\n\nRequired Attendees:\nann\nbobagenda"},
        {"cid", "ann",
         "\n[Open notes]\n\nRequired Attendees:\nann\n\nOptional Attendees:\ncidagenda"},
    };
    for (const auto& c : cases) {
        addMeeting(c.optional, c.required);
        EXPECT_EQ(linkMeeting("v"), 1);
        const auto entries = readEntries("2026-03-10 10:00:00.00", "2026-03-10 10:30:00.00");
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].text, c.text);
        EXPECT_EQ(entries[0].required, "");
        EXPECT_EQ(entries[0].optional, "");
        // Terminate has to come first, because Initialize changes nothing while the calendar is
        // ready. Removing the store folder in between gives the next case an empty calendar.
        app_->Terminate();
        std::filesystem::remove_all(home_.path() / "Quiren");
        ASSERT_EQ(app_->Initialize("Notes", "Open notes", "*", nullptr, nullptr, nullptr, nullptr),
                  1);
    }
}

TEST_F(FerngateTest, ProgramPathsStayWholeInTheFormula) {
    // One path for each character that linkFormula escapes, the backslash and the double quote.
    const std::string paths[] = {R"(C:\ZOQ\Leafwell.exe)", R"(/opt/a"b/Leafwell.exe)"};
    long day = kMarch10;
    for (const std::string& path : paths) {
        app_->CreateDayEntry(day, path.c_str(), "/pad 1 /time 1");
        day += 24 * kHour;
    }
    const auto first = readEntries("2026-03-10 00:00:00.00", "2026-03-10 23:59:59.00");
    ASSERT_EQ(first.size(), 1U);
    ASSERT_EQ(first[0].buttons.size(), 1U);
    // The raw string shows the backslashes doubled, as they stand in the formula; programOf has to
    // give them back single.
    EXPECT_NE(first[0].buttons[0].formula.str().find(R"("C:\\ZOQ\\Leafwell.exe")"),
              std::string::npos);
    EXPECT_EQ(programOf(first[0].buttons[0]), paths[0]);
    const auto second = readEntries("2026-03-11 00:00:00.00", "2026-03-11 23:59:59.00");
    ASSERT_EQ(second.size(), 1U);
    ASSERT_EQ(second[0].buttons.size(), 1U);
    EXPECT_EQ(programOf(second[0].buttons[0]), paths[1]);
}

TEST_F(FerngateTest, RefusedFormulaIsRaisedWithItsText) {
    addMeeting(nullptr, nullptr);
    unsigned long raised = 0;
    // A catch for an arithmetic type makes no conversions, so the status must be thrown as an
    // unsigned long itself to be caught here.
    try {
        // linkFormula passes the line break on unescaped, and the formula reader refuses it.
        linkMeeting("/opt/zoq/Leaf\nwell.exe");
    } catch (unsigned long code) {
        raised = code;
    }
    EXPECT_EQ(raised, kQRFormulaSyntax);
    std::array<char, 512> text{};
    app_->GetMessageA(raised, text.data(), text.size());
    EXPECT_EQ(std::string(text.data()), QRGetErrorText(kQRFormulaSyntax));
    // Eight bytes leave room for seven characters and the terminator.
    std::array<char, 8> small{};
    app_->GetMessageA(raised, small.data(), small.size());
    EXPECT_EQ(std::string(small.data()), QRGetErrorText(kQRFormulaSyntax).substr(0, 7));
    // Nothing of the failed link was saved.
    const auto entries = readEntries("2026-03-10 10:00:00.00", "2026-03-10 10:30:00.00");
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].text, "agenda");
    EXPECT_EQ(entries[0].brief, "Meeting");
}

TEST_F(FerngateTest, SecondInitializeKeepsTheFirstTexts) {
    // Answers 1 without taking the new texts, as the title read back below shows.
    EXPECT_EQ(app_->Initialize("Other", "Other label", "#", nullptr, nullptr, nullptr, nullptr), 1);
    app_->CreateDayEntry(kMarch10, "v", "a");
    const auto day = readEntries("2026-03-10 00:00:00.00", "2026-03-10 23:59:59.00");
    ASSERT_EQ(day.size(), 1U);
    EXPECT_EQ(day[0].brief, "Notes*");
    app_->Terminate();
    long start = 0;
    long end = 0;
    // The span ends at 23:59:59 of the day whose note was just read, so the 0 comes from the ended
    // session and not from an empty day.
    EXPECT_EQ(app_->GetFirstEntry(kMarch10, kMarch10 + 86398, start, end), 0);
    EXPECT_EQ(app_->AddLink(kMarch10, "v", "a"), 0);
}

}  // namespace
