// Wendle over the archive's server and real pad files: the worker's run puts
// a day entry with its link file into the Outlook stand-in, and the link file
// starts the viewer on the pad of that number.
#include <gtest/gtest.h>

#include <QLocale>
#include <chrono>
#include <fstream>
#include <sstream>

#include "calendar/wendle/MainFrame.h"
#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/WendleFile.h"
#include "calendar/wendle/tests/CalendarText.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "quenby/client/QuenbyClient.h"

namespace fs = std::filesystem;
using wendle::Seconds;

// Used only to step back from now; dayBounds() then finds the true start of the day, as a local
// day can be an hour shorter or longer than this.
constexpr Seconds kDay = 86400;

namespace {

using namespace std::chrono_literals;

// Runs this thread's events until `done`. The worker writes the calendar
// and the profile without telling this thread, so they are looked at again
// every 10 ms as well.
template <typename Predicate>
bool processUntil(Predicate done, std::chrono::milliseconds bound = 10s) {
    return zoq::test::processEventsUntil(done, bound, 10ms);
}

// One upload into a pad file, as the transfer program appends it; the first
// one makes the file.
void writePad(const fs::path& file, const std::vector<Seconds>& strokes) {
    // Opening for both reading and writing does not create a missing file, so the first upload
    // adds trunc. Later uploads must go without it, or they would wipe the ink already in the pad.
    auto mode = std::ios::in | std::ios::out | std::ios::binary;
    if (!fs::exists(file)) {
        mode |= std::ios::trunc;
    }
    std::fstream pad(file, mode);
    Lumora::test::Upload upload = Lumora::test::standardHead();
    // The page begins at the time of the first stroke, so strokes must not be empty.
    upload.page(1, strokes.front());
    for (const Seconds time : strokes) {
        upload.stroke(time);
    }
    Lumora::IndexedDeviceFileWriter writer(pad, 20.0f, 27.0f, 1, 2);
    std::istringstream in(upload.bytes());
    writer.append(in, nullptr);
}

// The local date in the form iCalendar uses for whole days. tm_year counts from 1900 and tm_mon
// from 0, so 10 March 2026, held as 126, 2 and 10, gives "20260310".
std::string dateText(Seconds time) {
    const std::tm date = wendle::localTime(time);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.tm_year + 1900, date.tm_mon + 1,
                  date.tm_mday);
    return text;
}

// Supplies archiveDir_, home_ and serveArchive(). Both tests write the pad files and their
// registry entries first and serve the archive after that.
class EndToEndTest : public quenby::test::ServedArchiveFixture {};

TEST_F(EndToEndTest, TransferredInkBecomesADayEntryThatOpensTheViewer) {
    QLocale::setDefault(QLocale("en_US"));
    const Seconds now = std::time(nullptr);
    // Stepping back a day and then taking the start of that local day gives a fixed point; the
    // strokes are put 36000 seconds, ten hours, after it, well inside the day even when the clocks
    // change.
    const Seconds yesterday = wendle::dayBounds(wendle::localTime(now - kDay)).start;
    const Seconds dayBefore = wendle::dayBounds(wendle::localTime(now - 2 * kDay)).start;
    writePad(archiveDir_ / "p1.pad", {dayBefore + 36000});
    // Two strokes a minute apart on one day; the link expected for pad 2 carries the start of that
    // day, not the time of either stroke.
    writePad(archiveDir_ / "p2.pad", {yesterday + 36000, yesterday + 36060});
    quenby::test::archiveKey("Archive").setDword("Pad Count", 2);
    quenby::test::seedPad(1, archiveDir_ / "p1.pad", 0, 0);
    quenby::test::seedPad(2, archiveDir_ / "p2.pad", 0, 0);
    serveArchive();

    const CWendleProfile profile = makeWendleProfile();
    // Set before the frame is created, so that the worker's first run already finds the Outlook
    // calendar enabled.
    profile.WriteProfileInt(kSectionOutlook, kValueEnable, 1);
    zoq::platform::ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("WendleRes.dll", "missing %s"));
    // The frame gets a function that makes the work, not the work itself. The lambda holds its own
    // copy of the profile and builds new services at each call, so nothing in it refers to locals
    // of the test.
    CMainFrame frame([profile]() -> std::unique_ptr<CalendarWork> {
        SyncServices services;
        services.profile = profile;
        services.openArchive = wendle::quenbyArchiveOpener();
        services.openPad = wendle::padFileOpener();
        services.now = [] { return static_cast<Seconds>(std::time(nullptr)); };
        return std::make_unique<CSyncInk>(
            std::move(services),
            calendarTexts(wendle::viewerCommand(), zoq::platform::resourceString));
    });
    ASSERT_TRUE(frame.createFrame());
    const fs::path calendar = home_.path() / "Outlook/calendar.ics";
    // Both conditions are needed: the worker writes the calendar file and the profile separately,
    // so either can be there before the other. A last update time of 0 means that no run has
    // finished yet.
    ASSERT_TRUE(processUntil([&] {
        return profile.GetProfileInt(kSectionOutlook, kValueLastUpdateTime, 0) != 0 &&
               readUnfoldedCalendar(calendar).find("DTSTART;VALUE=DATE:" + dateText(yesterday)) !=
                   std::string::npos;
    })) << readUnfoldedCalendar(calendar);
    // With the worker stopped, the calendar file can no longer change between the checks below.
    frame.stopWorker();

    const std::string text = readUnfoldedCalendar(calendar);
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:" + dateText(dayBefore)), std::string::npos) << text;
    // The link's name is made of the pad number and the start of the day: pad 2 and a day starting
    // at 1773100800 would give WendleInkFor_2_1773100800.wendle.
    const fs::path link = archiveDir_ / "app-data/WENDLE" /
                          ("WendleInkFor_2_" + std::to_string(yesterday) + ".wendle");
    EXPECT_NE(text.find("file://" + link.string()), std::string::npos) << text;

    // The number in the link names the same pad by item index and by pad number.
    const auto target = wendle::readLinkFile(link);
    ASSERT_TRUE(target);
    std::shared_ptr<quenby::client::Application> client;
    ASSERT_EQ(quenby::client::Application::Create(&client), 0);
    std::shared_ptr<quenby::client::Archive> archive;
    ASSERT_EQ(client->get_Archive(&archive), 0);
    std::shared_ptr<quenby::client::PadInfo> pad;
    // The index is passed as a 32-bit integer variant, and the pad found this way must report the
    // same number as its PadNo.
    ASSERT_EQ(archive->get_Item(zoq::platform::com::Variant(static_cast<std::int32_t>(target->pad)),
                                &pad),
              0);
    std::int32_t padNo = 0;
    ASSERT_EQ(pad->get_PadNo(&padNo), 0);
    EXPECT_EQ(padNo, target->pad);

    // Opening the attachment: Wendle <file> starts the (fake) viewer.
    zoq::test::TempDir install;
    fs::create_directories(install.path() / "bin");
    // A program that records its arguments takes the viewer's place under the viewer's name. The
    // variables set below must be in place before the command is run, because the child process
    // inherits them.
    fs::create_symlink(std::getenv("RECORD_ARGS"), install.path() / "bin/Leafwell");
    const zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", install.path().string());
    const fs::path out = home_.path() / "args.txt";
    const zoq::test::ScopedEnv recordTo("RECORD_ARGS_OUT", out.string());
    // A status of 0 says that Wendle started the viewer and ended. The viewer may still be running
    // then, so its output is waited for.
    ASSERT_EQ(std::system(
                  ("'" + std::string(std::getenv("WENDLE")) + "' '" + link.string() + "'").c_str()),
              0);
    // The calendar reader serves here as a plain file reader; it gives an empty text as long as
    // the file does not exist.
    ASSERT_TRUE(processUntil([&] { return !readUnfoldedCalendar(out).empty(); }, 5s));
    // Only the end is compared, so the recorded text before the pad and time arguments does not
    // matter.
    EXPECT_TRUE(
        readUnfoldedCalendar(out).ends_with("|/pad|2|/time|" + std::to_string(yesterday) + "\n"))
        << readUnfoldedCalendar(out);
}

// Two uploads one after the other, the second with ink of a day the first
// run has passed: "Run now" gives that day its entry too.
TEST_F(EndToEndTest, AnUploadOfAnEarlierDayGetsItsEntryOnRunNow) {
    QLocale::setDefault(QLocale("en_US"));
    const Seconds now = std::time(nullptr);
    const Seconds fourDaysAgo = wendle::dayBounds(wendle::localTime(now - 4 * kDay)).start;
    const Seconds twoDaysAgo = wendle::dayBounds(wendle::localTime(now - 2 * kDay)).start;
    const fs::path padFile = archiveDir_ / "p1.pad";
    writePad(padFile, {fourDaysAgo + 36000});
    quenby::test::archiveKey("Archive").setDword("Pad Count", 1);
    quenby::test::seedPad(1, padFile, 0, 0);
    serveArchive();

    const CWendleProfile profile = makeWendleProfile();
    profile.WriteProfileInt(kSectionOutlook, kValueEnable, 1);
    zoq::platform::ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("WendleRes.dll", "missing %s"));
    CMainFrame frame([profile]() -> std::unique_ptr<CalendarWork> {
        SyncServices services;
        services.profile = profile;
        services.openArchive = wendle::quenbyArchiveOpener();
        services.openPad = wendle::padFileOpener();
        services.now = [] { return static_cast<Seconds>(std::time(nullptr)); };
        return std::make_unique<CSyncInk>(
            std::move(services),
            calendarTexts(wendle::viewerCommand(), zoq::platform::resourceString));
    });
    ASSERT_TRUE(frame.createFrame());
    const fs::path calendar = home_.path() / "Outlook/calendar.ics";
    // Reads the file anew at each call, so it can be used as a condition to wait for.
    const auto hasDay = [&](Seconds day) {
        return readUnfoldedCalendar(calendar).find("DTSTART;VALUE=DATE:" + dateText(day)) !=
               std::string::npos;
    };
    // The second upload must not come before the first run has stored its ink marks, or that run
    // could take in both uploads and "Run now" would have nothing left to show.
    ASSERT_TRUE(processUntil([&] {
        return !profile.GetProfileString(kSectionOutlook, kValueInkMarks).empty() &&
               hasDay(fourDaysAgo);
    })) << readUnfoldedCalendar(calendar);

    // The file exists by now, so this appends to the pad. The new ink is two days old, earlier
    // than the run that has just finished.
    writePad(padFile, {twoDaysAgo + 36000});
    zoq::platform::ui::UiScript script;
    // The answer has to be ready before the tray notification, which opens the menu that it is
    // meant for.
    script.answerMenu(CMainFrame::kCommandRunNow);
    frame.onTrayNotify(CMainFrame::kButtonUp);
    EXPECT_TRUE(processUntil([&] { return hasDay(twoDaysAgo); })) << readUnfoldedCalendar(calendar);
    frame.stopWorker();
    const std::string text = readUnfoldedCalendar(calendar);
    for (const Seconds day : {fourDaysAgo, twoDaysAgo}) {
        const std::string start = "DTSTART;VALUE=DATE:" + dateText(day);
        const auto first = text.find(start);
        // The search goes on one character after the first hit, so it can only find a second entry
        // for the same day. The second run must not write the earlier day again.
        EXPECT_EQ(text.find(start, first + 1), std::string::npos) << "one entry a day: " << text;
    }
}

}  // namespace
