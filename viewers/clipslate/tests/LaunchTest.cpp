/*
 * Follows selected ink on its way to a started reminder program: percent codes in a template are
 * expanded, a private file is created and the resulting command line is run. The fixture opens a
 * one-scribble file in a real main frame and view; the tests select by sending mouse events, then
 * expand text directly or store a template in the registry and run the launch command. A failed
 * opening leaves view_ null, so each test asserts it first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QMouseEvent>
#include <chrono>
#include <fstream>
#include <thread>

#include "lumcore/model/Stroke.h"
#include "platform/registry/Registry.h"
#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/DocTemplate.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/LaunchList.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
using namespace clipslate::test;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a two-point scribble from (x, 1.0) to (x + 0.5, 1.5), so scribbles with different x values
// lie apart.
Lumora::Scribble timed(std::int64_t time, float x) {
    const float xs[] = {x, x + 0.5f};
    const float ys[] = {1.0f, 1.5f};
    return Lumora::Scribble(time, Lumora::Stroke(xs, ys, 2));
}

// A view on one scribble, with the whole page selected.
class LaunchTest : public ::testing::Test {
protected:
    LaunchTest() {
        useClipslateResources();
        writeInkFile(dir_ / "ink.ink", {page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}})})});
        app_.addDocTemplate(std::make_unique<ui::DocTemplate>(
            IDR_CLIPTYPE, CClipslateDoc::classObject, CChildFrame::classObject,
            CClipslateView::classObject));
        auto frame = std::make_unique<CMainFrame>();
        // The application takes ownership of the frame two lines on, so the plain pointer is
        // fetched before the move.
        frame_ = frame.get();
        app_.setMainWindow(std::move(frame));
        EXPECT_TRUE(frame_->OnCreate(IDR_MAINFRAME));
        ClipslateSource source;
        source.plainFile = 1;
        source.path = (dir_ / "ink.ink").string();
        // The source is handed to the document class, not to one document, and therefore has to be
        // set before openDocumentFile creates the document.
        CClipslateDoc::setSource(source);
        ui::Document* doc = app_.firstDocTemplate()->openDocumentFile(source.path);
        if (doc != nullptr && !doc->views().empty()) {
            view_ = dynamic_cast<CClipslateView*>(doc->views().front());
            // The fixed size goes with the coordinates in selectAll, whose drag from (2, 2) to
            // (390, 290) covers nearly all of 400 by 300.
            view_->resize(400, 300);
        }
    }
    // The window goes while the application and the temporary folders still exist; those members
    // are destroyed after this body.
    ~LaunchTest() override { app_.destroyMainWindow(); }

    void selectAll() const {
        for (const auto& [type, point] :
             {std::pair{QEvent::MouseButtonPress, QPoint(2, 2)},
              std::pair{QEvent::MouseMove, QPoint(390, 290)},
              std::pair{QEvent::MouseButtonRelease, QPoint(390, 290)}}) {
            // In Qt a move has no button of its own but reports the left one as held, while a
            // release names the left button and reports none held. sendEvent delivers at once, so
            // the selection is settled on return.
            QMouseEvent event(type, QPointF(point), view_->viewport()->mapToGlobal(QPointF(point)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view_->viewport(), &event);
        }
    }
    std::string expand(std::string_view text) {
        return clipslate::ExpandLaunchTemplate(
            text, [this](char code) { return view_->ExpandLaunchCode(code, dir_.path()); });
    }
    static void setTemplate(const std::string& text) {
        reg::RegKey product =
            reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Scrivello Pro");
        // This value names the subkey that holds the list: "2.5" here leads to the
        // "2.5\LaunchList" key below, so the two must agree.
        product.setString("Current Version", "2.5");
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE,
                            "Software\\ZOQ\\ZOQ Scrivello Pro\\2.5\\LaunchList")
            .setString("Reminder", text);
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    ui::App app_;
    CMainFrame* frame_ = nullptr;
    CClipslateView* view_ = nullptr;
};

TEST_F(LaunchTest, CodesExpandByTheTableInOnePass) {
    ASSERT_NE(view_, nullptr);
    selectAll();
    ASSERT_TRUE(view_->hasSelection());
    // One pass means that output is not scanned again: "%%L" becomes "%L" and stops there. A lone
    // percent at the end stays, the unknown %Q vanishes, %L and %y each give a pair of quotes, and
    // the five number codes each give 0.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"a%%b", "a%b"},        {"%%L", "%L"},           {"end%", "end%"}, {"x%Qy", "xy"},
        {"%L %y", "\"\" \"\""}, {"%p%A%d%R%s", "00000"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand(c.text), c.expanded) << c.text;
    }
}

TEST_F(LaunchTest, TheEarliestTimestampOfTheSelectedInk) {
    ASSERT_NE(view_, nullptr);
    // Edits made through this page object reach the ink that the view selects from, as the checks
    // below rely on.
    Lumora::Page page = view_->GetDocument()->GetCurrentPage();
    page.deleteScribbleAt(0);
    selectAll();
    EXPECT_FALSE(view_->hasSelection());
    // The smallest time is added second, so picking the first or the last scribble would give 300
    // or 400 instead of 200.
    page.addScribble(timed(300, 1.0f));
    page.addScribble(timed(200, 2.0f));
    page.addScribble(timed(400, 3.0f));
    selectAll();
    ASSERT_TRUE(view_->hasSelection());
    EXPECT_EQ(expand("%C"), "200");
    // Deleting from the highest index down keeps the remaining indexes valid.
    page.deleteScribbleAt(2);
    page.deleteScribbleAt(1);
    page.deleteScribbleAt(0);
    EXPECT_EQ(expand("%c"), "0");
}

TEST_F(LaunchTest, LaunchFilesAreNewPrivateAndNamedApart) {
    ASSERT_NE(view_, nullptr);
    const clipslate::LaunchFile first = clipslate::CreateLaunchFile(dir_.path(), ".txt");
    // The trailing slash must not change the folder, and a second file made right after the first
    // must still get another name.
    const clipslate::LaunchFile second =
        clipslate::CreateLaunchFile(dir_.path().string() + "/", ".txt");
    EXPECT_NE(first.path, second.path);
    EXPECT_EQ(second.path.parent_path(), dir_.path());
    struct stat st {};
    ASSERT_EQ(::stat(first.path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(first.path.filename().string().rfind("Note_", 0), 0u);
    // Month and day are not padded, while the time has two digits per part; the 42 and the
    // extension follow.
    EXPECT_EQ(clipslate::LaunchFileName(0, 42, ".bmp"), "Note_1970_1_1_00_00_00_42.bmp");  // TZ=UTC
}

TEST_F(LaunchTest, TheReminderGetsPlainArgumentsAndTheSelectionsBitmap) {
    ASSERT_NE(view_, nullptr);
    const zoq::test::TempDir root;
    std::filesystem::create_directories(root / "bin");
    // The recorder stands in under the name Reminder, without the .exe that the template carries.
    std::filesystem::copy_file(RECORD_ARGS, root / "bin" / "Reminder");
    const zoq::test::ScopedEnv install("ZOQ_INSTALL_ROOT", root.path().string());
    const auto record = dir_ / "args.txt";
    const zoq::test::ScopedEnv out("RECORD_ARGS_OUT", record.string());
    // Characters that a shell would act on must arrive as plain arguments, and the quoted "a b" as
    // a single one.
    setTemplate("Reminder.exe %B ; rm -rf x \"a b\" $(true) %L");
    selectAll();
    ASSERT_TRUE(view_->hasSelection());
    ASSERT_TRUE(ui::executeCommand(*view_, ID_LAUNCH_REMINDER));
    // The launched program runs on its own, so its record file has to be waited for.
    std::string line = zoq::test::waitForFileText(record, std::chrono::seconds(5));
    ASSERT_FALSE(line.empty());
    line.pop_back();  // the newline
    std::vector<std::string> args;
    // Splits at each bar and keeps empty fields, so the last argument, the "" from %L, is counted
    // too.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t bar = line.find('|', at);
        args.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
        at = bar == std::string::npos ? bar : bar + 1;
    }
    // The nine are the leading entry, the bitmap path, four plain words, "a b", "$(true)" and the
    // empty string.
    ASSERT_EQ(args.size(), 9u);
    const std::filesystem::path bitmap = args[1];
    EXPECT_EQ(bitmap.extension(), ".bmp");
    EXPECT_EQ(readAll(bitmap).substr(0, 2), "BM");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
              (std::vector<std::string>{";", "rm", "-rf", "x", "a b", "$(true)", ""}));
}

TEST_F(LaunchTest, NoTemplateStartsNothing) {
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(clipslate::GetLaunchTemplate(), "");
    selectAll();
    view_->OnLaunchReminder();  // says nothing either
    // A text of 300 characters is treated as if no template were set.
    setTemplate(std::string(300, 'x'));
    EXPECT_EQ(clipslate::GetLaunchTemplate(), "");
}

}  // namespace
