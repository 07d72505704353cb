// The notebook viewer started as the program starts it, over a served
// archive: its entities and view kinds, the command line, the hand-over of a
// later start, and the program itself in processes of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMdiArea>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/resources/Prompter.h"
#include "platform/testing/EventWait.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/tests/KeysAndMenus.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/views/CThumbnailView.h"
#include "viewers/leafwell/CLeafwellApp.h"
#include "viewers/leafwell/CLeafwellDoc.h"
#include "viewers/leafwell/CMainFrame.h"
#include "viewers/leafwell/CTNFrame.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

using quenby::test::archiveKey;
using quenby::test::seedPad;

constexpr int kPads = 5;
constexpr int kPagesPerPad = 4;  // page n of each pad written at 100 * n

// Replaces what would tie the application to its process: the arguments come from the test, no
// transfer program is started because the fixture serves the archive, and the user allowed to hand
// over can be changed.
class TestApp : public CLeafwellApp {
public:
    std::vector<std::string> arguments;
    uid_t allowed = ::getuid();

protected:
    std::vector<std::string> CommandLineArguments() const override { return arguments; }
    void StartTransferProgram() override {}
    uid_t AllowedCaller() const override { return allowed; }
};

// Handling an event can post further ones, so one pass may leave work queued; the fixed count
// keeps the wait bounded.
void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Runs the application object inside the test process. A test seeds its pads, then calls start(),
// which serves the archive and fills frame_ and document_. Both pointers are borrowed from app_
// and hold only while it lives.
class LeafwellTest : public quenby::test::ServedArchiveFixture {
protected:
    void TearDown() override {
        // The application ends before the base fixture takes the archive away. app_ is null in
        // tests that only launch separate programs.
        if (app_ != nullptr) {
            app_->exitInstance();
            app_.reset();
        }
        ServedArchiveFixture::TearDown();
    }

    // Pads 1 to kPads; pad `live` is the one being written.
    void seedPads(int live) {
        archiveKey("Archive").setDword("Pad Count", reg::DWORD(kPads));
        for (int n = 1; n <= kPads; ++n) {
            const fs::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
            seedPad(n, file, reg::DWORD(10 * n), reg::DWORD(10 * n + 5));
            notebook::test::writePad(file, kPagesPerPad);
        }
        // CLeafwellDoc::InitDataModel selects the live pad, so a start without /pad shows this
        // one.
        archiveKey("Archive").setDword("Active Pad", reg::DWORD(live));
    }
    bool start(std::vector<std::string> arguments = {}, bool serve = true) {
        if (serve) {
            serveArchive();
        }
        app_ = std::make_unique<TestApp>();
        // The arguments and the allowed user must be in place before initInstance, so that
        // start-up already works with the test's values.
        app_->arguments = std::move(arguments);
        app_->allowed = callerUid_;
        const bool started = app_->initInstance();
        frame_ = dynamic_cast<CMainFrame*>(app_->mainWindow());
        // Start-up can end without a main window; frame_ and document_ then stay null.
        if (frame_ != nullptr) {
            frame_->resize(800, 600);
            pump();
            document_ = dynamic_cast<CLeafwellDoc*>(frame_->GetDocument());
        }
        return started;
    }
    // Gives the command id of the shown kind, or 0 when no view is active; the two registered
    // kinds use 32770 and 32771, so 0 cannot be mistaken for one.
    unsigned shownKind() const {
        const ViewType* kind = frame_->ActiveViewType();
        return kind != nullptr ? kind->commandId : 0;
    }
    static long activeEntity() {
        const Lumora::Handle<UIEntity> entity = UIModel::instance().getActiveEntity();
        return entity ? entity->getId() : 0;
    }
    // The seeded pads are numbered from 1, so 0 means that no pad is selected.
    std::int32_t activePad() const {
        const Lumora::Handle<ArchivePad> pad = document_->GetPadList()->getActivePad();
        return pad ? pad->getPadNumber() : 0;
    }
    // Null while the active child is a window of another kind, such as a page window.
    CTNFrame* thumbnailFrame() const { return dynamic_cast<CTNFrame*>(frame_->activeChild()); }

    zoq::platform::ScriptedPrompter prompter_;
    // Declared after prompter_, which it is built from, so it is made later and destroyed earlier.
    zoq::platform::ScopedPrompter installed_{prompter_};
    uid_t callerUid_ = ::getuid();
    std::unique_ptr<TestApp> app_;
    CMainFrame* frame_ = nullptr;
    CLeafwellDoc* document_ = nullptr;
};

// No pads are seeded and the archive is not served, so this covers a start where nothing answers:
// the pad list is empty, yet the thumbnail window still opens.
TEST_F(LeafwellTest, StartsOnAFreshDataRootWithAnEmptyPadList) {
    ASSERT_TRUE(start({}, false));
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(document_, nullptr);
    EXPECT_EQ(document_->GetPadList()->getFirstPad(), Lumora::Handle<ArchivePad>());
    EXPECT_LE(prompter_.requests().size(), 1U);  // the missing archive says so once
    EXPECT_EQ(shownKind(), CMainFrame::kThumbnailViewCommand);
}

// F1 and the menu must both reach the handler for ID_HELP_FINDER. A replaced opener records the
// page, so no help window appears.
TEST_F(LeafwellTest, F1AndHelpTopicsOpenTheViewersHelpPage) {
    seedPads(1);
    ASSERT_TRUE(start());
    std::vector<std::string> opened;
    ui::setHelpOpenerForTesting([&](const std::string& page) { opened.push_back(page); });
    ui::UiScript script;
    EXPECT_TRUE(ui::test::pressShortcut(*frame_, QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(ui::test::chooseMenuCommand(*frame_, CMainFrame::ID_HELP_FINDER));
    // The opener holds a reference to the local list, so it is reset before the test ends.
    ui::setHelpOpenerForTesting({});
    EXPECT_TRUE(script.messages().empty());
    // The names are written out here instead of taken from CMainFrame, so a changed constant makes
    // the test fail.
    const std::string page = ui::helpTopicPath("Bwh2.chm", "Utlfwv.htm").string();
    EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
}

TEST_F(LeafwellTest, FileExitIsOfferedAndClosesTheWindow) {
    seedPads(1);
    ASSERT_TRUE(start());
    // A window never shown would pass the last check without having been closed.
    frame_->show();
    ui::CmdUI exit(CLeafwellApp::kExitCommand);
    ui::updateCommandUI(*frame_, exit);
    EXPECT_TRUE(exit.enabled());
    EXPECT_TRUE(ui::executeCommand(*frame_, CLeafwellApp::kExitCommand));
    pump();
    EXPECT_FALSE(frame_->isVisible());
}

// A pad that cannot be read says which file it is and why, not an empty box.
TEST_F(LeafwellTest, ADamagedPadIsNamedWithItsDamage) {
    seedPads(1);
    const fs::path damaged = archiveDir_ / "p2.pad";
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites bytes 4 to 15 and leaves the first four alone. Opening for both reading and
        // writing keeps the rest of the file, which opening for writing alone would cut off.
        file.seekp(4);
        file << std::string(12, 'X');
    }
    // In place before start(), because the command line already opens the pad there and the
    // message comes up during it.
    ui::UiScript script;
    ASSERT_TRUE(start({"/pad", "2"}));
    pump();
    ASSERT_FALSE(script.messages().empty());
    const std::string& message = script.messages().front();
    EXPECT_NE(message.find("could not be read"), std::string::npos) << message;
    // The file's path must be followed by a colon and the reason, while the name IndexedDeviceFile
    // must not reach the user.
    EXPECT_NE(message.find(damaged.string() + ": "), std::string::npos) << message;
    EXPECT_EQ(message.find("IndexedDeviceFile"), std::string::npos) << message;
}

// Checks what CMainFrame::SetDocument and RegisterViewKinds leave behind. The entity ids appear as
// plain numbers because their enum is local to CMainFrame.cpp.
TEST_F(LeafwellTest, BuildsTheInkAndViewByEntitiesWithTheActivePadActive) {
    seedPads(1);
    ASSERT_TRUE(start());
    UIModel& model = UIModel::instance();
    const Lumora::Handle<UIEntity> ink = model.findEntity(200);
    ASSERT_TRUE(ink);
    ASSERT_EQ(ink->getChildCount(), 2);
    EXPECT_EQ(ink->getChild(0)->getId(), 201);
    EXPECT_EQ(ink->getChild(1)->getId(), 202);
    EXPECT_TRUE(model.findEntity(206));
    EXPECT_EQ(activeEntity(), 201);
    for (const long id : {201L, 202L}) {
        const Lumora::Handle<UIEntity> entity = model.findEntity(id);
        EXPECT_TRUE(entity->hasCommand(int(CMainFrame::kPageViewCommand)));
        EXPECT_TRUE(entity->hasCommand(int(CMainFrame::kThumbnailViewCommand)));
    }
    ASSERT_EQ(frame_->ViewTypes().size(), 2U);
    // Thumbnails are registered second, hence index 1.
    EXPECT_EQ(frame_->ViewTypes()[1].frameClass, &CTNFrame::classObject);
    EXPECT_EQ(frame_->ViewTypes()[1].viewClass, &CThumbnailView::classObject);
    EXPECT_EQ(activePad(), 1);
}

// With four pages the first thumbnail is page 1 in normal order and page 4 when reversed. The
// check mark and the order are tested together after each toggle, so neither can change without
// the other.
TEST_F(LeafwellTest, ThumbnailsReverseWithTheirCheckMarkAndViewByHoldsOneEntry) {
    seedPads(1);
    ASSERT_TRUE(start({"/pad", "2"}));
    pump();
    CTNFrame* tn = thumbnailFrame();
    ASSERT_NE(tn, nullptr);
    ASSERT_EQ(tn->GetItemCount(), kPagesPerPad);
    EXPECT_EQ(tn->GetPageNumber(0, tn->GetItemKey(0)), 1);

    // Asks afresh on each call and through the main frame, so it also covers the way from there to
    // the handler in the active child.
    const auto checked = [&] {
        ui::CmdUI cmd(CTNFrame::kReverseOrderCommand);
        ui::updateCommandUI(*frame_, cmd);
        return cmd.check();
    };
    EXPECT_EQ(checked(), 0);
    ASSERT_TRUE(ui::sendCommand(frame_, CTNFrame::kReverseOrderCommand));
    EXPECT_EQ(checked(), 1);
    EXPECT_EQ(tn->GetPageNumber(0, tn->GetItemKey(0)), kPagesPerPad);
    ASSERT_TRUE(ui::sendCommand(frame_, CTNFrame::kReverseOrderCommand));
    EXPECT_EQ(checked(), 0);
    EXPECT_EQ(tn->GetPageNumber(0, tn->GetItemKey(0)), 1);

    // The handle from findEntity ends with this statement; the plain pointer stays good because
    // the model holds the entity too.
    auto* viewBy = dynamic_cast<ViewByUIEntity*>(UIModel::instance().findEntity(206).get());
    ASSERT_NE(viewBy, nullptr);
    ASSERT_EQ(viewBy->choices().size(), 1U);
    EXPECT_EQ(viewBy->choices()[0]->commandId(), CTNFrame::kReverseOrderCommand);
}

// The start shows thumbnails, so the loop goes to the page kind, back to thumbnails and to the
// page kind again. After each switch the new child must have the full size of the MDI viewport.
TEST_F(LeafwellTest, AKindOpenedInAShownWindowFillsItsClientArea) {
    seedPads(1);
    ASSERT_TRUE(start({"/pad", "2"}));
    frame_->show();
    pump();
    for (const unsigned kind : {CMainFrame::kPageViewCommand, CMainFrame::kThumbnailViewCommand,
                                CMainFrame::kPageViewCommand}) {
        ASSERT_TRUE(ui::sendCommand(frame_, kind));
        pump();
        EXPECT_EQ(shownKind(), kind);
        ASSERT_NE(frame_->activeChild(), nullptr);
        EXPECT_EQ(frame_->activeChild()->size(), frame_->mdiArea()->viewport()->size()) << kind;
    }
}

// One command line and what it must lead to. The page is an index from 0 while /page counts from
// 1, so "/page 3" expects 2.
struct CommandLineCase {
    std::vector<std::string> arguments;
    std::int32_t pad;   // selected afterwards
    unsigned kind;      // view kind shown
    std::int32_t page;  // current page index; -2: not looked at
};

class CommandLineTest : public LeafwellTest,
                        public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, SelectsThePadAndOpensThePage) {
    const CommandLineCase& c = GetParam();
    // Pad 1 is live, so a case that ends on pad 1 shows that its /pad argument changed nothing.
    seedPads(1);
    ASSERT_TRUE(start(c.arguments));
    pump();
    EXPECT_EQ(activePad(), c.pad);
    EXPECT_EQ(shownKind(), c.kind);
    if (c.page != -2) {
        EXPECT_EQ(document_->GetCurrentPageIndex(), c.page);
    }
}

// The pages of each pad are written at 100, 200, 300 and 400. Time 250 therefore leads to the page
// of 300, index 2, and 999999 lies past them all and gives the last index, 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        // The earliest ink from 250 on is page 3's.
        CommandLineCase{{"/pad", "2", "/time", "250"}, 2, CMainFrame::kPageViewCommand, 2},
        CommandLineCase{{"/pad", "2", "/page", "3"}, 2, CMainFrame::kPageViewCommand, 2},
        CommandLineCase{{"/pad", "2"}, 2, CMainFrame::kThumbnailViewCommand, -2},
        // No ink after the time: the last page, not one past it.
        CommandLineCase{
            {"/pad", "3", "/time", "999999"}, 3, CMainFrame::kPageViewCommand, kPagesPerPad - 1},
        // An unknown pad changes nothing.
        CommandLineCase{{"/pad", "9"}, 1, CMainFrame::kThumbnailViewCommand, -2}));

// A bare name sets no pad flag, so CLeafwellApp::ActOnCommandLine shows its refusal and returns
// false. The exact count also rules out a second message on the way out.
TEST_F(LeafwellTest, AFileNameIsRefusedAndTheProgramEnds) {
    seedPads(1);
    ui::UiScript script;
    start({"notes.nbk"});
    ASSERT_EQ(script.messages().size(), 1U);
    EXPECT_NE(script.messages()[0].find("opens no files"), std::string::npos);
}

// Calls OnHandOver directly on the running application, without a second process; ProgramTest
// covers the way between processes.
TEST_F(LeafwellTest, AHandOverSelectsThePadAndABadOneIsRefused) {
    seedPads(1);
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_->IsFirstInstance());
    // Time 150 lies between the pages of 100 and 200, so the second page opens, index 1.
    EXPECT_TRUE(app_->OnHandOver({"/pad", "5", "/time", "150"}));
    pump();
    EXPECT_EQ(activePad(), 5);
    EXPECT_EQ(shownKind(), CMainFrame::kPageViewCommand);
    EXPECT_EQ(document_->GetCurrentPageIndex(), 1);

    // Empty arguments only raise the window.
    EXPECT_TRUE(app_->OnHandOver({}));
    pump();
    EXPECT_EQ(activePad(), 5);

    ui::UiScript script;
    // "x" is not a number, so the hand-over returns false and the running instance itself shows
    // the message.
    EXPECT_FALSE(app_->OnHandOver({"/pad", "x"}));
    pump();
    ASSERT_EQ(script.messages().size(), 1U);
    EXPECT_NE(script.messages()[0].find("could not be understood"), std::string::npos);
}

// --- the program in processes of its own -------------------------------------------

class ProgramTest : public LeafwellTest {
protected:
    // Starts the real program with ZOQ_SCRIPTED_UI set, which makes main() dismiss its message
    // boxes and print them, along with what the window shows, on the error stream. The fixture
    // owns the process; the returned pointer is good until the fixture is destroyed.
    QProcess* launch(const QStringList& arguments) {
        auto* process = new QProcess();
        processes_.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZOQ_SCRIPTED_UI", "1");
        process->setProcessEnvironment(environment);
        process->start(LEAFWELL_PROGRAM, arguments);
        return process;
    }
    // Runs the event loop (this process serves the archive) until `process` ends.
    static bool finishes(QProcess& process, int ms = 20000) {
        return zoq::test::processEventsUntil(
            [&process] { return process.state() == QProcess::NotRunning; },
            std::chrono::milliseconds(ms));
    }
    // Runs the event loop until `process` has said `text` on its error stream
    // (the program says there what its window shows whenever that changes).
    bool says(QProcess& process, const QByteArray& text, int ms = 20000) {
        // Reading the stream empties it, so the text is gathered per process. A text said before
        // this call therefore counts as well.
        QByteArray& seen = said_[&process];
        const auto saidOrEnded = [&] {
            seen += process.readAllStandardError();
            // Also stops when the process ends, so a program that quits early fails the test at
            // once instead of after the full wait.
            return seen.contains(text) || process.state() == QProcess::NotRunning;
        };
        zoq::test::processEventsUntil(saidOrEnded, std::chrono::milliseconds(ms));
        return seen.contains(text);
    }
    // Everything `process` has said so far.
    QByteArray said(QProcess& process) {
        QByteArray& seen = said_[&process];
        seen += process.readAllStandardError();
        return seen;
    }
    static void runFor(int ms) { zoq::test::processEventsFor(std::chrono::milliseconds(ms)); }
    // A test can leave programs running, so they are killed while the archive is still served, and
    // only then does the base fixture take it down.
    void TearDown() override {
        for (const auto& process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        LeafwellTest::TearDown();
    }
    std::vector<std::unique_ptr<QProcess>> processes_;
    // Keyed by address, which stays unique because processes_ keeps each process until the fixture
    // goes.
    std::map<QProcess*, QByteArray> said_;
};

TEST_F(ProgramTest, AStartWithATimeOpensItsPageAndAFileNameEndsWithOneMessage) {
    seedPads(1);
    serveArchive();
    QProcess* first = launch({"/pad", "2", "/time", "250"});
    // The program prints the page as an index from 0: time 250 is the third page, so "page 2".
    EXPECT_TRUE(says(*first, "shows: pad 2 view 32770 page 2")) << said(*first).toStdString();
    // The first program must be gone before the next start, which would otherwise hand the file
    // name over and print nothing itself.
    first->kill();
    first->waitForFinished(5000);

    QProcess* refused = launch({"notes.nbk"});
    ASSERT_TRUE(finishes(*refused));
    const QByteArray text = said(*refused);
    EXPECT_EQ(text.count("message: "), 1) << text.toStdString();
    EXPECT_NE(text.indexOf("opens no files"), -1);
}

// Follows one running window through several later starts. Each of these must end with status 0,
// which main() sets after a hand-over, while the effect shows in the first program's output.
TEST_F(ProgramTest, LaterStartsHandTheirArgumentsToTheRunningWindow) {
    seedPads(1);
    serveArchive();
    QProcess* first = launch({"/pad", "2"});
    ASSERT_TRUE(says(*first, "shows: pad 2 view 32771")) << said(*first).toStdString();

    QProcess* second = launch({"/pad", "5", "/time", "150"});
    ASSERT_TRUE(finishes(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(says(*first, "shows: pad 5 view 32770 page 1")) << said(*first).toStdString();

    // Empty arguments only raise the window.
    const qsizetype before = said(*first).count("shows: ");
    QProcess* empty = launch({});
    ASSERT_TRUE(finishes(*empty));
    EXPECT_EQ(empty->exitCode(), 0);
    // main() compares what is shown every 50 ms, so half a second leaves room for about ten looks
    // in which an unwanted change would be printed.
    runFor(500);
    EXPECT_EQ(said(*first).count("shows: "), before);

    // A long argument list arrives whole: the time's digits that count come
    // after 300 zeros.
    QProcess* longer = launch({"/pad", "3", "/time", QString(300, QLatin1Char('0')) + "250"});
    ASSERT_TRUE(finishes(*longer));
    EXPECT_EQ(longer->exitCode(), 0);
    // The zeros in front do not change the number, so the time is still 250 and the index 2; a
    // list cut short would lose those last digits.
    EXPECT_TRUE(says(*first, "shows: pad 3 view 32770 page 2")) << said(*first).toStdString();

    // After the first is killed outright, the next start is first again and
    // shows the refusal of a file name itself.
    first->kill();
    first->waitForFinished(5000);
    QProcess* refused = launch({"notes.nbk"});
    ASSERT_TRUE(finishes(*refused));
    EXPECT_NE(said(*refused).indexOf("opens no files"), -1);
}

// The session's end (SIGTERM, SIGINT, SIGHUP) ends the program through its
// orderly exit: status 0, and the next start is the first one again.
TEST_F(ProgramTest, TheSessionsEndingSignalsEndTheProgramInOrder) {
    seedPads(1);
    serveArchive();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess* running = launch({"/pad", "2"});
        // The line is printed from a timer inside the running event loop, so once it is seen the
        // TerminationWatch is already in place and the signal can be sent.
        ASSERT_TRUE(says(*running, "shows: pad 2 view 32771")) << said(*running).toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(running->processId()), signal), 0);
        ASSERT_TRUE(finishes(*running));
        // A signal left to its default action would count as a crash exit, so this tells the
        // orderly end from being struck down.
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running->exitCode(), 0);
    }
    // If the ended programs still held the instance, this start would not be the first one. Its
    // own refusal message shows that it is.
    QProcess* refused = launch({"notes.nbk"});
    ASSERT_TRUE(finishes(*refused));
    EXPECT_NE(said(*refused).indexOf("opens no files"), -1) << "the lock outlived the program";
}

TEST_F(ProgramTest, AnotherUsersHandOverIsRefused) {
    seedPads(1);
    // start() copies this into the application, so AllowedCaller() names a user that the launched
    // program does not run as. It must be set before start().
    callerUid_ = ::getuid() + 1;  // every caller is then another user
    ASSERT_TRUE(start());
    ASSERT_TRUE(app_->IsFirstInstance());
    QProcess* second = launch({"/pad", "5"});
    // Refused, the later start has nobody to hand over to and runs on its own.
    EXPECT_TRUE(says(*second, "shows: pad 5")) << said(*second).toStdString();
    pump();
    // Still the live pad: the other program's pad 5 did not reach this window.
    EXPECT_EQ(activePad(), 1);
}

}  // namespace
