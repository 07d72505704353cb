// The main program's window started as the program starts it, over a served
// archive: the navigation bar and trees, view kinds, menus, settings, the
// command line and its hand-over, drops on the folder tree, and new pads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/bus/BusScope.h"
#include "platform/bus/SingleInstance.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/tests/KeysAndMenus.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/CBrowserWnd.h"
#include "scrivo/shell/CFolderTreeWnd.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CPadTreeWnd.h"
#include "scrivo/shell/CQVButton.h"
#include "scrivo/shell/CScrivoApp.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/CSearchTreeWnd.h"
#include "scrivo/shell/CSplash.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/PageClipboard.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/shell/tests/ProgramResources.h"
#include "scrivo/uimodel/CPrefsDlg.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CInkSepView.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

using quenby::test::archiveKey;
using quenby::test::seedPad;

// Sits under HKEY_LOCAL_MACHINE. The settings test appends "\\Recent File List" and "\\Settings"
// to it, so it must match the key the program itself reads and writes.
constexpr const char* kRoot = "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Scrivello Pro";

// The program as it starts, without the transfer program and the splash.
class TestApp : public CScrivoApp {
public:
    // Must be filled before initInstance(), which is when the command line is acted on. The test
    // process's own arguments belong to the test runner and would mean nothing to the program.
    std::vector<std::string> arguments;
    // Help paths in the order they were asked for. Recording them here keeps a help viewer from
    // being opened during the tests.
    std::vector<std::string> helpOpened;

protected:
    std::vector<std::string> CommandLineArguments() const override { return arguments; }
    void OpenHelpFile(const std::string& path) override { helpOpened.push_back(path); }
    void StartTransferProgram() override {}
    std::unique_ptr<CSplash> CreateSplash() override { return nullptr; }
};

// The program as a later start runs it in a process of its own, with that
// process's command line; without the transfer program and the splash.
class ProcessApp : public CScrivoApp {
protected:
    void StartTransferProgram() override {}
    std::unique_ptr<CSplash> CreateSplash() override { return nullptr; }
};

// Saves a default-constructed page set, so the notebook holds no pages and pages filed into it
// later can be counted from 0. The parent directory must exist already. The storage is closed on
// return, before the program opens the file.
void writeNotebook(const fs::path& path) {
    Lumora::CachedPageSet set;
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

// Handling one event can post further ones, so several rounds are run. Nothing is waited for here:
// work that needs time or another process goes through pumpUntil() instead.
void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class MainWindowTest : public quenby::test::ServedArchiveFixture {
protected:
    // Only the archive's data root is set up here; start() serves the archive. That leaves a test
    // room to seed pads, registry values and notebooks which the program then finds at start-up.
    // Profile caches and preferences are shared by the tests of one process, so both are put back
    // first.
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().Default();
    }
    // The program is ended while its archive and data root are still there, and the fixture takes
    // those away afterwards. app_ is null in a test that starts no program of its own. It is
    // already set when initInstance() fails, so exitInstance() runs then too.
    void TearDown() override {
        if (app_ != nullptr) {
            app_->exitInstance();
            app_.reset();
        }
        ServedArchiveFixture::TearDown();
    }

    // `count` pads of two pages each; pad `live` is the one being written.
    void seedPads(int count, int live) {
        // Call this before start(), which reads the pads from the registry and the archive
        // directory. With count 4, pad 3 becomes p3.pad with the two values 30 and 35; steps of 10
        // keep the values of different pads apart.
        archiveKey("Archive").setDword("Pad Count", reg::DWORD(count));
        for (int n = 1; n <= count; ++n) {
            const fs::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
            seedPad(n, file, reg::DWORD(10 * n), reg::DWORD(10 * n + 5));
            notebook::test::writePad(file, 2);
        }
        // Names the pad that counts as live. It is left out of the pad tree, and start-up offers
        // the finished pads before it for filing.
        archiveKey("Archive").setDword("Active Pad", reg::DWORD(live));
    }
    // Without `serve` the transfer program is not there.
    void start(std::vector<std::string> arguments = {}, bool serve = true) {
        if (serve) {
            serveArchive();
        }
        app_ = std::make_unique<TestApp>();
        // The arguments have to be in place before initInstance() below, since the command line is
        // handled during start-up.
        app_->arguments = std::move(arguments);
        // Start-up offers the pads finished before it; they are left as they are.
        ui::UiScript startUp;
        // The ASSERT macros return from the function they stand in and need it to be void, so
        // start() leaves its results in frame_ and document_ instead of returning them.
        ASSERT_TRUE(app_->initInstance());
        frame_ = dynamic_cast<CMainFrame*>(app_->mainWindow());
        ASSERT_NE(frame_, nullptr);
        // A set size, given before the window is shown, makes the layout that the geometry checks
        // rely on independent of any default.
        frame_->resize(800, 600);
        frame_->show();
        pump();
        document_ = dynamic_cast<CScrivoDoc*>(frame_->GetDocument());
        ASSERT_NE(document_, nullptr);
    }
    bool send(unsigned command) { return ui::sendCommand(frame_, command); }
    // Sends a CmdUI through the frame's update handlers and reads the state they leave in it. The
    // command itself is not carried out, so asking changes nothing in the program.
    bool enabled(unsigned command) {
        ui::CmdUI cmd(command);
        ui::updateCommandUI(*frame_, cmd);
        return cmd.enabled();
    }
    // Finds the first widget of the given class below the frame, or null when there is none. The
    // frame keeps ownership, so the pointer must not be used after the program has ended.
    template <class Tree>
    Tree* tree() {
        const std::vector<Tree*> found = ui::descendantsOf<Tree>(frame_);
        return found.empty() ? nullptr : found.front();
    }
    // Gives the command id of the view kind on show, 0 when there is none. Tests compare it with
    // kFirstViewCommand plus an offset: 0 is the page kind, 1 the thumbnails and 2 the search
    // kind.
    unsigned shownKind() {
        const ViewType* kind = frame_->ActiveViewType();
        return kind != nullptr ? kind->commandId : 0;
    }
    // Gives the id of the active entity, 0 when there is none. The ids seen in these tests are 201
    // for the live pad, 202 for the other pads, 203 for the folders and 204 for the searches.
    long activeEntity() {
        const Lumora::Handle<UIEntity> entity = UIModel::instance().getActiveEntity();
        return entity ? entity->getId() : 0;
    }
    // Pads are numbered from 1, so 0 can stand for no active pad.
    std::int32_t activePad() {
        const Lumora::Handle<ArchivePad> pad = document_->GetPadList()->getActivePad();
        return pad ? pad->getPadNumber() : 0;
    }
    std::string caption() { return frame_->windowTitle().toStdString(); }

    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    // Declared after prompter_ because it refers to it: members are built in this order and
    // destroyed in reverse. app_ comes later still, so the program is gone before the prompter and
    // the resources are.
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::unique_ptr<TestApp> app_;
    // Borrowed from app_, as is document_. Both are null until start() has run and are valid while
    // the program lives.
    CMainFrame* frame_ = nullptr;
    CScrivoDoc* document_ = nullptr;
};

// --- the window -------------------------------------------------------------------

TEST_F(MainWindowTest, StartsOnAnEmptyDataRootWithTheDefaultNotebook) {
    start({}, false);
    // The missing transfer program costs its one message.
    EXPECT_EQ(prompter_.requests().size(), 1U);
    frame_->show();
    pump();
    // The first-run step ran before the preferences were read.
    EXPECT_EQ(CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetFolderDirectory(),
              (home_.path() / "Notebooks").string());
    // 203 is the folders' entity, whose default view kind is the thumbnails, offset 1.
    EXPECT_EQ(activeEntity(), 203);
    EXPECT_EQ(caption(), "Scrivello - General");
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand + 1);

    CBrowserWnd* bar = frame_->BrowserBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), CBrowserWnd::kDockedWidth);
    EXPECT_EQ(bar->buttonWidth(), 11 + 4);
    EXPECT_EQ(bar->button()->size(), QSize(11, 11));
    // QRect::right() is the last column inside the button, so a button touching the edge would end
    // at width - 1. The further 2 leave two free columns on the right, half of the 4 that
    // buttonWidth() adds to the button's 11.
    EXPECT_EQ(bar->button()->geometry().right(), bar->widget()->width() - 1 - 2);
    ASSERT_EQ(bar->shortcutBar()->barCount(), 3);  // ink, searches, tasks
    ASSERT_TRUE(bar->shortcutBar()->boldFont().has_value());
    EXPECT_EQ(bar->shortcutBar()->boldFont()->weight(), QFont::Weight(600));

    CFolderTreeWnd* folders = tree<CFolderTreeWnd>();
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->topLevelItemCount(), 1);
    EXPECT_EQ(folders->selectedIndex(), 0);
    // The search tree's entity is not active: nothing is selected in it.
    CSearchTreeWnd* searches = tree<CSearchTreeWnd>();
    ASSERT_NE(searches, nullptr);
    EXPECT_GT(searches->topLevelItemCount(), 0);
    EXPECT_EQ(searches->selectedIndex(), -1);

    // The pixels: the tree's selected row is drawn in the highlight colour.
    const QImage shot = folders->viewport()->grab().toImage();
    const QRect row = folders->visualItemRect(folders->topLevelItem(0));
    // The sample is taken two pixels in from the row's right end at half height, clear of the
    // letters of a short name, so it shows the row's background and not its text.
    EXPECT_EQ(shot.pixelColor(row.right() - 2, row.center().y()),
              folders->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(MainWindowTest, FoldingKeepsOnlyTheButtonAndUnfoldingRestoresTheWidth) {
    start();
    frame_->show();
    pump();
    CBrowserWnd* bar = frame_->BrowserBar();
    // Kept for the comparison after unfolding, which must bring back this very width and not some
    // default.
    const int before = bar->width();
    // The button's command is what the next click will do, so it reads fold while the bar is open
    // and unfold while it is folded.
    EXPECT_EQ(bar->buttonCommand(), CBrowserWnd::kFoldCommand);

    bar->button()->click();  // the button sends its command to the frame
    pump();
    EXPECT_TRUE(bar->IsFolded());
    // Folded, the bar is no wider than its button column, 11 + 4 = 15 pixels, and the shortcut bar
    // inside it is hidden.
    EXPECT_EQ(bar->width(), bar->buttonWidth());
    EXPECT_FALSE(bar->shortcutBar()->isVisible());
    EXPECT_EQ(bar->buttonCommand(), CBrowserWnd::kUnfoldCommand);

    bar->button()->click();
    pump();
    EXPECT_FALSE(bar->IsFolded());
    EXPECT_EQ(bar->width(), before);
    EXPECT_EQ(bar->buttonCommand(), CBrowserWnd::kFoldCommand);
}

TEST_F(MainWindowTest, TheOuterBarsHaveTheirOwnTips) {
    start();
    CBrowserShortcutBar* bars = frame_->BrowserBar()->shortcutBar();
    std::vector<std::string> tips;
    tips.reserve(size_t(bars->barCount()) + 1);
    for (int i = 0; i < bars->barCount(); ++i) {
        // The centre of each outer bar is used as the probe, so the tip found there belongs to
        // that bar and not to a neighbour.
        tips.push_back(bars->ToolAt(bars->bar(i)->geometry().center()).text);
    }
    // A point in the lowest row near the left edge lies on none of the three probes above and
    // gives a fourth text, 1001. The reserve above counts it with its + 1.
    tips.push_back(bars->ToolAt(QPoint(1, bars->height() - 1)).text);
    const auto text = [](unsigned id) { return zoq::platform::resourceString(id); };
    EXPECT_EQ(tips, (std::vector<std::string>{text(1018), text(1019), text(1020), text(1001)}));
}

TEST_F(MainWindowTest, TreesSizeAndSelectByTheirEntity) {
    seedPads(1, 1);  // only the live pad
    start();
    CPadTreeWnd* pads = tree<CPadTreeWnd>();
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(pads->topLevelItemCount(), 0);  // the live pad is never listed
    int minimum = 0;
    int preferred = 0;
    int maximum = 0;
    ASSERT_TRUE(pads->bar()->sizeHints(minimum, preferred, maximum));
    // Even without a single item the pad tree asks for room: at least 20, preferably 25, at most
    // 35.
    EXPECT_EQ(std::vector<int>({minimum, preferred, maximum}), std::vector<int>({20, 25, 35}));

    // A search is clicked with Enter: the search entity becomes active and
    // its tree selects it.
    CSearchTreeWnd* searches = tree<CSearchTreeWnd>();
    EXPECT_EQ(searches->selectedIndex(), -1);
    // Making an item current also selects it, so the selection is cleared again on the next line.
    // Enter then still has a current item to act on, while the selected index 0 found later can
    // come only from the entity becoming active.
    searches->setCurrentItem(searches->topLevelItem(0));
    searches->clearSelection();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(searches, &enter);
    pump();
    EXPECT_EQ(activeEntity(), 204);
    EXPECT_EQ(searches->selectedIndex(), 0);
    // The selection follows the active entity, so activating the search takes it away from the
    // folder tree.
    EXPECT_EQ(tree<CFolderTreeWnd>()->selectedIndex(), -1);

    // A doubled ampersand stands for one and a single one is kept as it is: "&&" becomes "&" while
    // "&Chips" stays unchanged.
    EXPECT_EQ(CSearchTreeWnd::ItemText("Fish && &Chips"), "Fish & &Chips");
}

TEST_F(MainWindowTest, AnActivatedPaneTakesTheFocusAndTheBarsFollowTheSystemColours) {
    start();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // window has to be activated before the focus can be checked.
    frame_->activateWindow();
    pump();
    UIModel& model = UIModel::instance();
    model.setActiveEntity(model.findEntity(204));
    pump();
    EXPECT_EQ(QApplication::focusWidget(), tree<CSearchTreeWnd>());
    model.setActiveEntity(model.findEntity(203));
    pump();
    EXPECT_EQ(QApplication::focusWidget(), tree<CFolderTreeWnd>());

    // The palette belongs to the whole application, so the old one is kept and put back below.
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    changed.setColor(QPalette::Base, QColor(10, 20, 30));
    changed.setColor(QPalette::WindowText, QColor(200, 0, 0));
    QApplication::setPalette(changed);
    CBrowserShortcutBar* bars = frame_->BrowserBar()->shortcutBar();
    // What the running program's event loop delivers to every widget.
    for (QWidget* widget :
         {static_cast<QWidget*>(frame_->BrowserBar()), static_cast<QWidget*>(bars)}) {
        QEvent change(QEvent::PaletteChange);
        QCoreApplication::sendEvent(widget, &change);
    }
    // The colours are read into locals and the palette is restored before anything is compared. A
    // failed comparison therefore leaves no changed palette for the tests after this one.
    const QColor background = bars->backgroundColor();
    const QColor label = bars->bar(0)->labelColor();
    QApplication::setPalette(before);
    EXPECT_EQ(background, QColor(10, 20, 30));
    EXPECT_EQ(label, QColor(200, 0, 0));
}

// --- view kinds and separator mode --------------------------------------------------

TEST_F(MainWindowTest, ViewKindsReplaceTheChildAndFollowTheEntity) {
    start();
    UIModel::instance().setActiveEntity(UIModel::instance().findEntity(203));
    // A QPointer turns null when its object is deleted. The old child can thus be asked about
    // after the switch, whether it is gone already or just marked as destroyed.
    const QPointer<ui::ChildFrame> first = frame_->activeChild();
    ASSERT_NE(first, nullptr);
    // Choosing the kind on show is not ignored: the child is replaced by a new one of the same
    // kind.
    send(CInkAppFrame::kFirstViewCommand + 1);  // the kind already shown
    pump();
    EXPECT_NE(frame_->activeChild(), first);
    EXPECT_TRUE(first == nullptr || first->isDestroyed());

    // The folders offer page and thumbnails: next skips the search kind and wraps.
    send(CInkAppFrame::kNextViewCommand);
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand + 0);
    // The step before went from offset 1 past the search kind, 2, round to 0. This one goes from 0
    // back to 1, so two steps make a full round of the folders' kinds.
    send(CInkAppFrame::kNextViewCommand);
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand + 1);
    // The kinds on offer depend on the active entity. The search kind is greyed here, yet it is
    // the one shown once the searches become active.
    EXPECT_FALSE(enabled(CInkAppFrame::kFirstViewCommand + 2));

    // Page view is picked on purpose, as thumbnails are the folders' default. Coming back from the
    // searches to offset 0 then shows that the folders' last kind is remembered.
    send(CInkAppFrame::kFirstViewCommand);
    UIModel::instance().setActiveEntity(UIModel::instance().findEntity(204));
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand + 2);
    UIModel::instance().setActiveEntity(UIModel::instance().findEntity(203));
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand);
}

TEST_F(MainWindowTest, TheViewKindMenuOpensTheChosenKind) {
    start();
    UIModel::instance().setActiveEntity(UIModel::instance().findEntity(203));
    ui::UiScript script;
    // The answer is queued before the menu is shown, because ShowViewKindMenu() does not return
    // until the menu has been dealt with.
    script.answerMenu(CInkAppFrame::kFirstViewCommand);
    frame_->ShowViewKindMenu(QPoint(10, 10));
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand);
    EXPECT_TRUE(script.unanswered().empty());
}

TEST_F(MainWindowTest, SeparatorModeSurvivesACloseRequest) {
    // The classes are registered before the separator command below, which needs them to put up
    // its view.
    RegisterSeparatorClasses();
    start();
    frame_->show();
    ui::ChildFrame* child = frame_->activeChild();
    send(CInkAppFrame::kSeparatorCommand);
    ASSERT_TRUE(frame_->InSeparatorMode());
    // The command is greyed while the mode is on, so the mode cannot be entered a second time from
    // within itself.
    EXPECT_FALSE(enabled(CInkAppFrame::kSeparatorCommand));

    // In separator mode a close request ends the mode and not the program: close() returns false,
    // the window stays visible, and the child from before the mode is active again.
    EXPECT_FALSE(frame_->close());
    pump();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(frame_->InSeparatorMode());
    EXPECT_FALSE(frame_->inPreviewMode());
    EXPECT_EQ(frame_->activeChild(), child);
}

// --- menus and captions -------------------------------------------------------------

TEST_F(MainWindowTest, PadMenuCountsFromTheFirstPadWithTheLivePad) {
    // Pad 1 is live, so the other pads are 2 to 12: eleven of them, one more than the ten the menu
    // reaches.
    seedPads(12, 1);
    start();
    ui::UiScript script;
    send(CInkAppFrame::kFirstPadCommand + 1);
    EXPECT_EQ(activePad(), 2);  // the first other pad
    EXPECT_EQ(activeEntity(), 202);
    EXPECT_EQ(caption(), "Scrivello - " + document_->GetPadList()->getActivePad()->getName());
    // The ten entries for other pads cover 2 to 11, hence pad 11 here. Pad 12 is left to the
    // dialog behind the More Pads command.
    send(CInkAppFrame::kLastPadCommand);
    EXPECT_EQ(activePad(), 11);  // the tenth other pad
    send(CInkAppFrame::kLivePadCommand);
    EXPECT_EQ(activePad(), 1);
    EXPECT_EQ(activeEntity(), 201);
    // For the live pad the caption carries a fixed resource text, where the other pads show their
    // own name.
    EXPECT_EQ(caption(), "Scrivello - " + zoq::platform::resourceString(0xF006));

    std::vector<std::string> offered;
    // The callback runs while the dialog is open, inside the send() below. It has to end the
    // dialog, and the entry in `offered` is the proof that it was shown.
    script.answerDialog(ViewFolderMore::IDD, [&](ui::Dialog& dialog) {
        dialog.endDialog(ui::IDCANCEL);
        offered.push_back("more");
    });
    send(CInkAppFrame::kMorePadsCommand);
    EXPECT_EQ(offered.size(), 1U);
}

TEST_F(MainWindowTest, MorePadsShowsNothingWhenThePadsRunOut) {
    seedPads(5, 1);
    start();
    ui::UiScript script;
    // With pad 1 live there are four other pads. The ten menu entries hold them without remainder,
    // so there is nothing more to show and no dialog comes up.
    send(CInkAppFrame::kMorePadsCommand);
    EXPECT_TRUE(script.unanswered().empty());
}

TEST_F(MainWindowTest, FolderMenuCountsFoldersThenFiles) {
    fs::create_directories(home_.path() / "elsewhere");
    const fs::path fileA = home_.path() / "elsewhere" / "a.nbk";
    const fs::path fileB = home_.path() / "elsewhere" / "b.nbk";
    // The files have to exist before they are added to the folder list further down.
    for (const fs::path& file : {fileA, fileB}) {
        writeNotebook(file);
    }
    start();
    FolderList& folders = *document_->GetFolderList();
    folders.addFolder("Ideas");
    folders.addFolder("Work");
    folders.addFile(fileA.string());
    folders.addFile(fileB.string());

    // The offset runs through the folders first: General is 0, Ideas 1 and Work 2, so 3 is the
    // first file, a.nbk. A file outside the folders directory is named by its whole path, in the
    // list and in the caption.
    send(CMainFrame::kFirstFolderCommand + 3);
    EXPECT_EQ(folders.getActiveItem()->getName(), fileA.string());
    EXPECT_EQ(caption(), "Scrivello - " + fileA.string());
    send(CMainFrame::kFirstFolderCommand);
    EXPECT_EQ(folders.getActiveItem()->getName(), "General");
    send(CMainFrame::kLastFolderCommand);  // past every entry: nothing happens
    EXPECT_EQ(folders.getActiveItem()->getName(), "General");
}

TEST_F(MainWindowTest, UndoFollowsTheActiveHistoryAndAutoSaveCanBeOff) {
    start();
    EXPECT_FALSE(enabled(CMainFrame::ID_EDIT_UNDO));
    EXPECT_FALSE(enabled(CMainFrame::ID_EDIT_REDO));
    const Lumora::Handle<DataModelItem> notebook = document_->GetActiveItem();
    Lumora::InkArray<Lumora::Page> pages;
    pages.add(Lumora::Page());
    // The page goes in through a command and not straight into the page set, because undo and redo
    // are enabled from what the history holds. One undo takes the notebook back to no pages and
    // leaves the command ready for redo.
    document_->GetCommandHistory()->submit(
        std::make_unique<InsertPagesCommand>(notebook, pages, 0));
    EXPECT_TRUE(enabled(CMainFrame::ID_EDIT_UNDO));
    send(CMainFrame::ID_EDIT_UNDO);
    EXPECT_EQ(notebook->getPageSet().pageCount(), 0);
    EXPECT_TRUE(enabled(CMainFrame::ID_EDIT_REDO));

    ui::UiScript script;
    // An interval of 0 switches auto-saving off, and without any message. StartAutoSaveTimer()
    // looks at the preference each time it is called, so a changed interval has no effect until
    // the next call.
    CScrivoPrefs::GetPrefs().GetAppPrefs().SetAutoSaveInterval(0);
    frame_->StartAutoSaveTimer();
    EXPECT_FALSE(frame_->IsAutoSaving());
    EXPECT_TRUE(script.messages().empty());
    CScrivoPrefs::GetPrefs().GetAppPrefs().SetAutoSaveInterval(60);
    frame_->StartAutoSaveTimer();
    EXPECT_TRUE(frame_->IsAutoSaving());
}

TEST_F(MainWindowTest, HelpCommandsOpenTheHelpPagesOrAskWhatsThis) {
    start();
    send(CInkAppFrame::ID_HELP);
    send(CInkAppFrame::ID_DEFAULT_HELP);
    EXPECT_EQ(app_->helpOpened.size(), 2U);
    send(CInkAppFrame::ID_CONTEXT_HELP);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    // The mode holds for the whole application and has to be left here, or the tests that follow
    // would begin in it.
    QWhatsThis::leaveWhatsThisMode();
}

TEST_F(MainWindowTest, F1HelpTopicsAndThePreferencesHelpButtonOpenExistingPages) {
    start();
    // F1 and Help > Help Topics open the program's help.
    ASSERT_TRUE(ui::test::pressShortcut(*frame_, QKeySequence(Qt::Key_F1)));
    ASSERT_TRUE(ui::test::chooseMenuCommand(*frame_, CMainFrame::ID_HELP_FINDER));
    ASSERT_EQ(app_->helpOpened.size(), 2U);
    for (const std::string& page : app_->helpOpened) {
        // Both ways must lead to the same page, and the check below makes sure the path names a
        // real file and not just a well-formed string.
        EXPECT_EQ(page, ui::helpFilePath("Brackwell.chm").string());
        EXPECT_TRUE(fs::is_regular_file(page)) << page;
    }

    // Each preference page's Help button opens its own page.
    std::vector<std::string> opened;
    ui::setHelpOpenerForTesting([&](const std::string& page) { opened.push_back(page); });
    ui::UiScript script;
    script.answerDialog(CPrefsDlg::templateId, [&](ui::Dialog& dialog) {
        QTreeWidget* tree = static_cast<CPrefsDlg&>(dialog).tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            tree->setCurrentItem(tree->topLevelItem(i));
            // The Help button acts for the page on show, so the item is made current first. The
            // pages are visited from top to bottom, which is also the order of the paths expected
            // below.
            dialog.clickButton(CPrefsDlg::ID_PAGE_HELP);
        }
        dialog.endDialog(ui::IDCANCEL);
    });
    send(CMainFrame::kPreferencesCommand);
    // The opener refers to the local `opened`, so it is taken out before that goes out of scope.
    ui::setHelpOpenerForTesting({});
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(opened,
              (std::vector<std::string>{ui::helpTopicPath("Bwh2.chm", "Prefapp.htm").string(),
                                        ui::helpTopicPath("Bwh2.chm", "Prefink.htm").string(),
                                        ui::helpTopicPath("Bwh2.chm", "Preflab.htm").string()}));
}

TEST_F(MainWindowTest, TheStatusBarShowsTheLockKeysThatAreOn) {
    start();
    // A widget has a window handle once its native window exists, which start() brings about by
    // showing the frame. The keys are sent to that window, where the platform would deliver them.
    QWindow* window = frame_->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto key = [&](QEvent::Type type, int code, quint32 state) {
        // The last argument is the native modifier state, here the X11 mask: 0x02 is Caps Lock and
        // 0x10 is Mod2, usually Num Lock. The Qt modifiers are left empty, so the panes can draw
        // on that mask alone.
        QKeyEvent event(type, code, Qt::NoModifier, 0, 0, state);
        QCoreApplication::sendEvent(window, &event);
    };
    const auto panes = [&] {
        std::vector<std::string> texts;
        for (int i = 1; i <= 3; ++i) {
            const auto* label = frame_->statusBar()->findChild<QLabel*>(QString("pane%1").arg(i));
            // A missing pane shows up as "?" in the comparison, where using a null label would end
            // the test program.
            texts.push_back(label != nullptr ? label->text().toStdString() : "?");
        }
        return texts;
    };
    using Texts = std::vector<std::string>;
    key(QEvent::KeyRelease, Qt::Key_CapsLock, 0x02 | 0x10);  // Lock and Mod2
    EXPECT_EQ(panes(), (Texts{"CAP", "NUM", ""}));
    // Scroll Lock has no bit in the masks sent here and is followed by its key presses: the first
    // press turns it on, the release changes nothing, the next press turns it off. CAP goes at the
    // same time because 0x10 no longer contains 0x02.
    key(QEvent::KeyPress, Qt::Key_ScrollLock, 0x10);
    key(QEvent::KeyRelease, Qt::Key_ScrollLock, 0x10);
    EXPECT_EQ(panes(), (Texts{"", "NUM", "SCRL"}));
    key(QEvent::KeyPress, Qt::Key_ScrollLock, 0);
    EXPECT_EQ(panes(), (Texts{"", "", ""}));
}

TEST_F(MainWindowTest, TheUnfiledSearchSelectsItsItemAndSetsUpTheDefaultSearch) {
    start();
    SearchList& searches = *document_->GetSearchList();
    // The list starts without locations, so what is found at the end was put there by the command.
    ASSERT_TRUE(searches.getLocations().empty());
    for (int press = 0; press < 2; ++press) {  // again while its entity is active
        send(CMainFrame::kUnfiledSearch);
        EXPECT_EQ(activeEntity(), 204);
        EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand + 2);
        // A search has no pad or notebook to name, so the caption is the plain program title
        // without the "Scrivello - " form.
        EXPECT_EQ(caption(), zoq::platform::resourceString(CMainFrame::kMainResource));
    }
    EXPECT_EQ(tree<CSearchTreeWnd>()->selectedIndex(), 0);
    EXPECT_EQ(
        searches.getLocations(),
        std::vector<std::string>{zoq::platform::resourceString(CMainFrame::kSearchLocationName)});
    EXPECT_EQ(searches.getScope(), CMainFrame::kDefaultSearchScope);
}

TEST_F(MainWindowTest, PreferencesShowThePluginsPagesAndApplyOnlyOnOk) {
    start();
    CScrivoPrefs::CAppPrefs& prefs = CScrivoPrefs::GetPrefs().GetAppPrefs();
    // The timer has to be running before the dialog opens, so that the two outcomes can be told
    // apart: still saving after a cancel, stopped after an OK with interval 0.
    prefs.SetAutoSaveInterval(600);
    frame_->StartAutoSaveTimer();
    ui::UiScript script;
    std::vector<int> pages;
    // Cancelled: what the pages stored stays, nothing is applied.
    script.answerDialog(CPrefsDlg::templateId, [&](ui::Dialog& dialog) {
        pages = static_cast<CPrefsDlg&>(dialog).treeIds();
        // Stands for a page that stores its value while the dialog is still open. The preference
        // is 0 from here on, but the running timer is not touched unless the dialog ends with OK.
        prefs.SetAutoSaveInterval(0);
        dialog.endDialog(ui::IDCANCEL);
    });
    send(CMainFrame::kPreferencesCommand);
    EXPECT_FALSE(pages.empty());
    EXPECT_TRUE(frame_->IsAutoSaving());

    // Confirmed: the changed interval restarts auto-saving, here not at all.
    script.answerDialog(CPrefsDlg::templateId,
                        [&](ui::Dialog& dialog) { dialog.endDialog(ui::IDOK); });
    // The cancelled run left 0 behind, so 600 is put back. The dialog then opens and closes on the
    // same interval, and auto-saving goes on.
    prefs.SetAutoSaveInterval(600);
    send(CMainFrame::kPreferencesCommand);
    EXPECT_TRUE(frame_->IsAutoSaving());
    script.answerDialog(CPrefsDlg::templateId, [&](ui::Dialog& dialog) {
        prefs.SetAutoSaveInterval(0);
        dialog.endDialog(ui::IDOK);
    });
    send(CMainFrame::kPreferencesCommand);
    EXPECT_FALSE(frame_->IsAutoSaving());
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(MainWindowTest, PreferencesApplyChangedUndoLevelsInRangeToEveryHistory) {
    start();
    CScrivoPrefs::CAppPrefs& prefs = CScrivoPrefs::GetPrefs().GetAppPrefs();
    prefs.SetUndoLevels(10);
    ui::UiScript script;
    // The order matters: 5 is taken over from the starting value of 10, then 30 and 0 lie above
    // and below the range and leave the histories at 5. That is why one expectation serves the
    // three rounds.
    for (const unsigned levels : {5U, 30U, 0U}) {
        script.answerDialog(CPrefsDlg::templateId, [&prefs, levels](ui::Dialog& dialog) {
            prefs.SetUndoLevels(levels);
            dialog.endDialog(ui::IDOK);
        });
        send(CMainFrame::kPreferencesCommand);
        // Only 5 lies within 1 to 25.
        EXPECT_EQ(document_->GetFolderList()->getHistorySize(), 5U) << levels;
        // The folders and the pads keep histories of their own, so the new size has to reach both.
        EXPECT_EQ(document_->GetPadList()->getHistorySize(), 5) << levels;
    }
    EXPECT_TRUE(script.unanswered().empty());
}

// A test installation whose plug-in folder holds the build's preference
// plug-in and two of the tests': one whose page only its dialog destroys,
// one with no items.
class PreferencePluginsTest : public MainWindowTest {
protected:
    using Texts = std::vector<std::string>;

    void SetUp() override {
        MainWindowTest::SetUp();
        const fs::path plugins = install_ / "plugins";
        fs::create_directories(plugins);
        // Two parent steps from the build's plug-in, say from out/plugins/x.so to out, lead to the
        // directory that also holds lib. Linking that in puts lib beside plugins in the test
        // installation too.
        fs::create_directory_symlink(fs::path(QV_PREF_PAGES).parent_path().parent_path() / "lib",
                                     install_ / "lib");
        for (const char* library : {PREF_NO_DELETE, PREF_EMPTY, QV_PREF_PAGES}) {
            fs::create_symlink(library, plugins / fs::path(library).filename());
        }
        // A library outside the plug-in folder, under a name the folder lacks.
        fs::create_directories(install_ / "elsewhere");
        // A copy and not a link: the dynamic loader takes two links to one file for the same
        // library, so a link could not stand for a separate one.
        fs::copy_file(PREF_NO_DELETE, install_ / "elsewhere" / "libPrefOutside.so");
    }
    // Environment variables belong to the process and would point later tests at a directory that
    // is gone. Unsetting one that was not set does no harm.
    void TearDown() override {
        unsetenv("ZOQ_INSTALL_ROOT");
        unsetenv("ZOQ_TEST_PREF_LOG");
        MainWindowTest::TearDown();
    }
    // Replaces the whole list, so the four entries below are what the dialog finds. Their names
    // sort in the order in which they are written.
    void listPlugins() {
        const std::string root = CQVProfile::GetRegAppRoot();
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, root).deleteSubKey("PrefDLLs");
        reg::RegKey list = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root + "\\PrefDLLs");
        // The entries are looked up by file name in the plug-in folder. A bare name and a Windows
        // path with a directory that does not exist here both lead to a plug-in; the last entry
        // names a real file, but the folder has none of that name.
        list.setString("A1", "PrefPagesNoDelete.dll");
        list.setString("QVPrefPages", "C:\\ZOQ\\QVPrefPages.dll");
        list.setString("Z1", "PrefPagesEmpty.dll");
        list.setString("Z2", (install_ / "elsewhere" / "libPrefOutside.so").string());
    }
    // Reads the calls the test plug-ins noted, one per line in the order they happened. Without a
    // log file the result is empty.
    Texts log() {
        Texts lines;
        std::ifstream in(install_ / "calls.log");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    zoq::test::TempDir install_;
};

TEST_F(PreferencePluginsTest, PagesComeInProfileOrderAndGoBeforeTheirPluginIsUnloaded) {
    start();
    // The list and the two variables are set after start(), so it is the opening of the dialog
    // that has to read them, not the program's start.
    listPlugins();
    setenv("ZOQ_INSTALL_ROOT", install_.path().c_str(), 1);
    setenv("ZOQ_TEST_PREF_LOG", (install_ / "calls.log").c_str(), 1);
    ui::UiScript script;
    Texts titles;
    script.answerDialog(CPrefsDlg::templateId, [&](ui::Dialog& dialog) {
        QTreeWidget* tree = static_cast<CPrefsDlg&>(dialog).tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            titles.push_back(tree->topLevelItem(i)->text(0).toStdString());
        }
        // The user looks at the second page and back at the first.
        if (tree->topLevelItemCount() > 1) {
            // Going to the second page and back must not make the first one again: the log checked
            // below holds "page made" once.
            tree->setCurrentItem(tree->topLevelItem(1));
            tree->setCurrentItem(tree->topLevelItem(0));
        }
        dialog.endDialog(ui::IDCANCEL);
    });
    send(CMainFrame::kPreferencesCommand);
    ASSERT_GE(titles.size(), 2U);
    // The test plug-in's item first, then the build's; the outside library's
    // copy of it is never loaded.
    EXPECT_EQ(titles.front(), "No Delete");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "No Delete"), 1);
    // The empty plug-in was freed at once, without being asked to delete;
    // the page went with its dialog, before its plug-in was unloaded.
    EXPECT_EQ(log(), (Texts{"empty counted", "page made", "page destroyed"}));
    for (const char* library : {PREF_NO_DELETE, PREF_EMPTY}) {
        const fs::path loaded = install_ / "plugins" / fs::path(library).filename();
        // RTLD_NOLOAD loads nothing and gives a handle only for a library that is in memory
        // already, so null proves the unloading. A handle that does come back counts as one more
        // reference, hence the dlclose() below.
        void* handle = dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_EQ(handle, nullptr) << library;
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    EXPECT_TRUE(script.unanswered().empty());
}

// --- files, settings and the command line ---------------------------------------------

TEST_F(MainWindowTest, FileOpenAndRecentFilesOpenThroughTheTemplate) {
    // The folder name is long on purpose, to give the shortening of recent files in the menu
    // something to shorten.
    const fs::path outside = home_.path() / "somewhere-with-a-long-folder-name" / "trip.nbk";
    fs::create_directories(outside.parent_path());
    writeNotebook(outside);
    start();
    {
        ui::UiScript script;
        script.answerFileDialog(outside.string());
        ui::executeCommand(*app_, CScrivoApp::ID_FILE_OPEN);
    }
    pump();
    FolderList& folders = *document_->GetFolderList();
    ASSERT_TRUE(folders.getActiveItem());
    EXPECT_EQ(folders.getActiveItem()->getName(), outside.string());
    EXPECT_EQ(app_->RecentFileList()[0], outside.string());

    ui::Menu menu;
    // FillRecentFileMenu() replaces this placeholder and does not append to it: one recent file
    // leaves the menu with one item.
    menu.appendItem(ui::MF_STRING, CScrivoApp::ID_FILE_MRU_FIRST, "Recent File");
    app_->FillRecentFileMenu(menu);
    ASSERT_EQ(menu.itemCount(), 1);
    EXPECT_LE(menu.itemText(0).size(), 3 + CScrivoApp::kRecentDisplayLength);

    // Another entry is made active first. Otherwise the file would still be active from before,
    // and the recent-file command could do nothing without being noticed.
    send(CMainFrame::kFirstFolderCommand);  // back to the default folder
    ui::executeCommand(*app_, CScrivoApp::ID_FILE_MRU_FIRST);
    pump();
    EXPECT_EQ(folders.getActiveItem()->getName(), outside.string());
}

TEST_F(MainWindowTest, SettingsRoundTripWritesOnlyTheRecentFilesThereAre) {
    const std::string section = std::string(kRoot) + "\\Recent File List";
    // Written before start(), which reads the recent files. File2 is left out on purpose: slots
    // keep their numbers, so the gap becomes an empty string and File3 stays in the fourth place.
    reg::RegKey recent = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, section);
    recent.setString("File0", "/n/a.nbk");
    recent.setString("File1", "/n/b.nbk");
    recent.setString("File3", "/n/d.nbk");
    start();
    EXPECT_EQ(app_->RecentFileList(),
              (std::array<std::string, 4>{"/n/a.nbk", "/n/b.nbk", "", "/n/d.nbk"}));
    // The value is written as 2 and is back at 0 in memory once SaveSettings() has run, as the
    // last check shows.
    app_->SetPreviewPages(2);
    // File0 is deleted behind the program's back, so finding it again proves that the save wrote
    // it. The empty slot, File2, gets no value at all.
    recent.deleteValue("File0");
    app_->SaveSettings();
    EXPECT_EQ(recent.queryString("File0"), "/n/a.nbk");
    EXPECT_FALSE(recent.queryString("File2").has_value());
    const reg::RegKey settings =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, std::string(kRoot) + "\\Settings");
    EXPECT_EQ(settings.queryDword("PreviewPages"), 2U);
    EXPECT_EQ(app_->PreviewPages(), 0);
}

TEST_F(MainWindowTest, CommandLineNamesAPadAndPage) {
    seedPads(4, 4);
    // Pages count from 1 on the command line and from 0 in the document, so page 2 becomes index
    // 1. Pad 3 is not the live one, which makes 202 the active entity.
    start({"/pad", "3", "/page", "2"});
    pump();
    EXPECT_EQ(activePad(), 3);
    EXPECT_EQ(activeEntity(), 202);
    EXPECT_EQ(document_->GetCurrentPageIndex(), 1);
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand);
}

TEST_F(MainWindowTest, AFileOfTheFoldersDirectoryOpensAsThatFolder) {
    const fs::path notebooks = home_.path() / "Notebooks";
    fs::create_directories(notebooks);
    // The notebook lies in the folders directory before the program starts, so it is listed as a
    // folder under its name without ".nbk", and not as a file under its path.
    writeNotebook(notebooks / "Trips.nbk");
    start({(notebooks / "Trips.nbk").string()});
    pump();
    const FolderList& folders = *document_->GetFolderList();
    EXPECT_FALSE(folders.find("Trips").atEnd());
    EXPECT_EQ(folders.getActiveItem()->getName(), "Trips");
    EXPECT_EQ(activeEntity(), 203);
    EXPECT_EQ(app_->RecentFileList()[0], "");  // folders do not enter the recent files
}

// Has to agree with the lock, bus name, object path and method the program uses itself. Otherwise
// the tests would call, or try to lock, some other instance.
zoq::platform::bus::InstanceName instanceName() {
    return {CScrivoApp::kInstanceLock, CScrivoApp::kBusName, CScrivoApp::kObjectPath, "HandOver"};
}

// A second start calls the first over the bus, from a connection of its own.
std::optional<bool> handOver(const QStringList& arguments) {
    // The call waits for an answer that this thread's event loop has to give. Made here it would
    // block the loop it depends on, so it runs on a thread of its own while this one goes on
    // handling events.
    auto call = std::async(std::launch::async, [arguments] {
        QDBusConnection second =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-start");
        const std::optional<bool> answer =
            zoq::platform::bus::SingleInstance::call(instanceName(), arguments, second, 2000);
        // Takes the named connection away again, so that the next call can open a new one under
        // the same name.
        QDBusConnection::disconnectFromBus("second-start");
        return answer;
    });
    while (call.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // The answer may be back before the command line has been acted on, as that is left to the
    // event loop. This gives it the chance to run before the caller checks the result.
    pump();
    return call.get();
}

TEST_F(MainWindowTest, ASecondStartHandsItsCommandLineOver) {
    seedPads(4, 4);
    start();
    ASSERT_TRUE(app_->IsFirstInstance());
    ui::UiScript script;
    EXPECT_EQ(handOver({}), true);  // only raises the window
    EXPECT_EQ(activePad(), 4);

    EXPECT_EQ(handOver({"/pad", "3", "/page", "2"}), true);
    EXPECT_EQ(activePad(), 3);
    EXPECT_EQ(document_->GetCurrentPageIndex(), 1);
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand);

    // "two" is not a page number. The command line is refused with false, the user gets one
    // message, and the pad shown stays as it was.
    EXPECT_EQ(handOver({"/page", "two"}), false);
    pump();
    ASSERT_EQ(script.messages().size(), 1U);
    EXPECT_EQ(activePad(), 3);

    // A further start finds the lock taken.
    EXPECT_EQ(zoq::platform::bus::SingleInstance::acquire(instanceName()), nullptr);
}

TEST_F(MainWindowTest, HandOversWaitForTheEventLoop) {
    seedPads(4, 4);
    start();
    // What the bus delivers to the running instance is taken at once and
    // acted on from the event loop, outside any dialog.
    EXPECT_TRUE(app_->OnHandOver({"/pad", "2"}));
    EXPECT_EQ(activePad(), 4);
    pump();
    EXPECT_EQ(activePad(), 2);
}

TEST_F(MainWindowTest, AHandOverDuringADialogRunsOnceTheDialogEnds) {
    seedPads(4, 4);
    start();
    std::int32_t padDuringDialog = 0;
    // The program's own event loop, with a dialog's loop inside it.
    QTimer::singleShot(0, frame_, [&] {
        QDialog dialog(frame_);
        // A zero timer fires once the event loop turns, here the one inside dialog.exec(), so the
        // hand-over arrives while the dialog is up.
        QTimer::singleShot(0, &dialog, [&] { EXPECT_TRUE(app_->OnHandOver({"/pad", "2"})); });
        // For 300 ms the dialog's loop could have run the hand-over. Pad 4 still being active then
        // shows that it was held back.
        QTimer::singleShot(300, &dialog, [&] {
            padDuringDialog = activePad();
            dialog.reject();
        });
        dialog.exec();
        // Gives the main loop 300 ms after the dialog to carry out the waiting hand-over, then
        // ends the exec() below.
        QTimer::singleShot(300, frame_, [] { QCoreApplication::exit(0); });
    });
    QCoreApplication::exec();
    EXPECT_EQ(padDuringDialog, 4);
    EXPECT_EQ(activePad(), 2);
}

// --- two processes ------------------------------------------------------------------

constexpr const char* kStartRole = "SCRIVO_TEST_START";

// This test program started again as a start of the program in `role`
// ("second" or "holder"), on this test's data root and bus.
std::unique_ptr<QProcess> startProcess(const char* role, const QStringList& arguments = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The role travels in the environment, which leaves the arguments free to be the program's own
    // command line.
    environment.insert(kStartRole, role);
    process->setProcessEnvironment(environment);
    // The child's error output goes straight to the test's, while its standard output stays
    // readable here, where the tests look for "ready". Destroying a QProcess kills a process still
    // running, so a test that stops early leaves none behind.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), arguments);
    return process;
}

// Runs the event loop until `done`; false when that takes over twenty
// seconds. A bus name's owner and a child's output come with no event to
// this thread, so they are looked at again every 10 ms as well.
bool pumpUntil(const std::function<bool()>& done) {
    return zoq::test::processEventsUntil(done, std::chrono::seconds(20),
                                         std::chrono::milliseconds(10));
}

TEST_F(MainWindowTest, ASecondProcessHandsItsCommandLineOverAndEnds) {
    seedPads(4, 4);
    start();
    const auto second = startProcess("second", {"/pad", "3", "/page", "2"});
    // Events are handled while waiting because the second process needs an answer from the program
    // running in this one.
    ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    // The second process ends once its command line is taken, which can be before the first has
    // acted on it, so the pad is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return activePad() == 3; }));
    pump();
    EXPECT_EQ(activeEntity(), 202);
    EXPECT_EQ(caption(), "Scrivello - " + document_->GetPadList()->getActivePad()->getName());
    EXPECT_EQ(document_->GetCurrentPageIndex(), 1);
    EXPECT_EQ(shownKind(), CInkAppFrame::kFirstViewCommand);
}

TEST_F(MainWindowTest, AStartAfterTheFirstCrashedRunsNormally) {
    const auto first = startProcess("holder");
    ASSERT_TRUE(pumpUntil([&] {
        // The wait also stops when the child has ended, so a failed start does not use up the
        // twenty seconds; the check below tells the two cases apart. peek() leaves the output in
        // the buffer, so a partial "rea" is looked at again whole.
        return first->state() == QProcess::NotRunning ||
               first->peek(64).contains(QByteArrayLiteral("ready"));
    }));
    ASSERT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(zoq::platform::bus::SingleInstance::acquire(instanceName()), nullptr);

    // kill() sends SIGKILL, which the child cannot handle: it ends without running any of its
    // clean-up, as in a crash.
    first->kill();
    ASSERT_TRUE(first->waitForFinished());
    // The bus lets the name go once the connection is gone.
    ASSERT_TRUE(pumpUntil([] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
            zoq::platform::bus::scopedBusName(QString::fromLatin1(CScrivoApp::kBusName)));
    }));
    start();
    EXPECT_TRUE(app_->IsFirstInstance());
}

// The session's end (SIGTERM) ends the program in order: status 0, the
// instance lock free, and the unsaved change offered at the next start.
TEST_F(MainWindowTest, TheSessionsEndKeepsUnsavedWorkForTheNextStart) {
    const auto ending = startProcess("ending");
    ASSERT_TRUE(pumpUntil([&] {
        return ending->state() == QProcess::NotRunning ||
               ending->peek(64).contains(QByteArrayLiteral("ready"));
    }));
    ASSERT_EQ(ending->state(), QProcess::Running);
    // SIGTERM can be handled, unlike the kill in the test before, so the child gets to end in
    // order and return its own exit code.
    ASSERT_EQ(::kill(static_cast<pid_t>(ending->processId()), SIGTERM), 0);
    ASSERT_TRUE(pumpUntil([&] { return ending->state() == QProcess::NotRunning; }));
    EXPECT_EQ(ending->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ending->exitCode(), 0);
    const fs::path notebook = home_.path() / "Notebooks" / "General.nbk";
    EXPECT_FALSE(ScrivelloFolder::isOpenForWriting(notebook.string()));
    // The change went into the auto-save file beside the notebook, and the check above shows that
    // the notebook is no longer held open for writing. The next start can take up both.
    ASSERT_TRUE(fs::exists(ScrivelloFolder::makeAutoSaveFileName(notebook.string())));

    serveArchive();
    // start() is not used here because its own script has no answer queued. The offer to restore
    // comes up within initInstance(), so the Yes has to be waiting before that call.
    app_ = std::make_unique<TestApp>();
    ui::UiScript startUp;
    startUp.answerMessageBox(ui::IDYES);
    ASSERT_TRUE(app_->initInstance());
    EXPECT_TRUE(app_->IsFirstInstance());
    const std::string offer = FormatResourceString(7015, {"General"});
    EXPECT_NE(std::find(startUp.messages().begin(), startUp.messages().end(), offer),
              startUp.messages().end());
    // The notebook is read afresh from its file, so the one page counted is on disk and not merely
    // in the program's memory.
    Lumora::FileStorage storage(notebook.string());
    EXPECT_EQ(Lumora::CachedPageSet(storage, nullptr).pageCount(), 1) << "not restored";
}

// --- new pads -------------------------------------------------------------------------

// A finished pad of three pages named on the notepad: Ideas, Work, Ideas.
void writeNamedPad(const fs::path& file) {
    std::vector<std::uint8_t> table(99, 0);
    table[0] = 1;
    Lumora::test::Upload upload;
    upload.start3()
        .pageTable(table)
        .menuList(true, {{1, "Ideas"}, {2, "Work"}})
        .menuList(false, {{1, "Alice"}});
    // The first number of rightItem() picks from the first menu list: 1 is Ideas and 2 is Work.
    // Pages 1 and 3 thus go to Ideas and page 2 to Work.
    upload.page(1, 100).stroke(101).rightItem(1, 102);
    upload.page(2, 110).stroke(111).rightItem(2, 112);
    upload.page(3, 120).stroke(121).rightItem(1, 122);
    notebook::test::appendUpload(file, upload);
}

TEST_F(MainWindowTest, NewPadsAreFiledByPageNameOrAllIntoTheDefaultFolder) {
    archiveKey("Archive").setDword("Pad Count", 3);
    for (int n = 1; n <= 3; ++n) {
        const fs::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
        seedPad(n, file, reg::DWORD(10 * n), reg::DWORD(10 * n + 5));
        // Pads 1 and 2 carry the named pages. Pad 3 is the live one, which is not offered for
        // filing, so a single plain page will do.
        if (n < 3) {
            writeNamedPad(file);
        } else {
            notebook::test::writePad(file, 1);
        }
    }
    archiveKey("Archive").setDword("Active Pad", 3);
    start();  // offered pads 1 and 2 once; they were cancelled
    // Turns the record of the last filing back to 0, so that pads 1 and 2 count as new again.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Archive")
        .setDword("Last Active Pad", 0);
    FolderList& folders = *document_->GetFolderList();
    // The folders must bear the very names the pages carry, as filing by name looks for those.
    for (const char* name : {"Ideas", "Work"}) {
        writeNotebook(home_.path() / "Notebooks" / (std::string(name) + ".nbk"));
        folders.addFolder(name);
    }

    ui::UiScript script;
    // The answers are used in the order they are queued, and the pads are offered from the first
    // on. Pad 1 is filed by name, pad 2 as a whole.
    for (const int answer : {CProcessNewpadsDlg::kFileByName, CProcessNewpadsDlg::kFileAll}) {
        script.answerDialog(CProcessNewpadsDlg::IDD,
                            [answer](ui::Dialog& dialog) { dialog.endDialog(answer); });
    }
    frame_->ProcessNewPads();
    EXPECT_TRUE(script.unanswered().empty());
    const auto pages = [&](const std::string& name) {
        return folders.find(name).get()->getPageSet().pageCount();
    };
    // Pad 1 by page name, pad 2 all into the default folder.
    EXPECT_EQ(pages("Ideas"), 2);
    EXPECT_EQ(pages("Work"), 1);
    EXPECT_EQ(pages(folders.getDefaultFolder()->getName()), 3);
    // Walks the finished pads and stops at the live one, whose pages were not filed. Filing has to
    // mark each page in its pad as well as copy it to a notebook.
    for (Lumora::Handle<ArchivePad> pad = document_->GetPadList()->getFirstPad();
         pad && pad != document_->GetPadList()->getLivePad(); pad = pad->getNext()) {
        auto* scrivello = dynamic_cast<ScrivelloPad*>(pad.get());
        ASSERT_NE(scrivello, nullptr);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(scrivello->isPageFiled(i)) << pad->getName() << " page " << i;
        }
    }
}

TEST_F(MainWindowTest, ASynchronisationDuringFilingRunsOnceAfterIt) {
    seedPads(3, 3);
    start();  // offered pads 1 and 2 once; they were cancelled
    // As if the filing had never run.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Archive")
        .setDword("Last Active Pad", 0);

    ui::UiScript script;
    int offered = 0;
    const std::function<void(ui::Dialog&)> answer = [&](ui::Dialog& dialog) {
        ++offered;
        // The transfer program announces another synchronisation meanwhile.
        frame_->OnSynchronisation();
        dialog.endDialog(ui::IDCANCEL);
    };
    // Two more answers than the two finished pads need. If the later pass offered the pads again,
    // its dialogs would be answered too and the count would come out above 2.
    for (int i = 0; i < 4; ++i) {
        script.answerDialog(CProcessNewpadsDlg::IDD, answer);
    }
    frame_->OnSynchronisation();
    // Each finished pad once; the pass the signals asked for runs afterwards.
    EXPECT_EQ(offered, 2);
    const reg::RegKey archive = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE,
                                                  "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Archive");
    // The record now names pad 3, the live one. That is why the pass run afterwards finds no
    // finished pad to offer.
    EXPECT_EQ(archive.queryDword("Last Active Pad"), 3U);
}

// --- the folder tree --------------------------------------------------------------------

// Drag data of `pages` empty pages, and where they stand in `pad` when named.
std::unique_ptr<QMimeData> pageData(int pages, const std::string& pad = {},
                                    const std::vector<std::int32_t>& padIndexes = {}) {
    auto data = std::make_unique<QMimeData>();
    Lumora::PageSet set;
    for (int i = 0; i < pages; ++i) {
        set.addPage(Lumora::Page());
    }
    Lumora::AttributesAggregator marshaller;
    const std::string bytes = Lumora::test::write<Lumora::WriterV10>(set, &marshaller);
    // The length is passed along because the serialized pages are binary and may contain zero
    // bytes. QByteArray makes its own copy, so `bytes` may go out of scope.
    data->setData(PageClipboard::kPageSetFormat, QByteArray(bytes.data(), qsizetype(bytes.size())));
    // Without a pad name the block is left out, and the data then counts as pages of a notebook,
    // which may be moved as well as copied.
    if (!pad.empty()) {
        data->setData(PageClipboard::kPadInfoFormat,
                      PageClipboard::WritePadInfo(PageClipboard::PadInfo{pad, padIndexes}));
    }
    return data;
}

TEST_F(MainWindowTest, FolderTreeDropsAndMenus) {
    start();
    CFolderTreeWnd* folders = tree<CFolderTreeWnd>();
    // The centre of the first row, which is the default folder, in the coordinates of the tree's
    // viewport.
    const QPoint onDefault = folders->visualItemRect(folders->topLevelItem(0)).center();
    const auto plain = std::make_unique<QMimeData>();
    const auto pages = pageData(2);
    auto badPad = pageData(1);
    badPad->setData(PageClipboard::kPadInfoFormat, QByteArray::fromHex("0001417fffffff"));

    // Built on plain pointers; the unique_ptrs above keep the drag data alive for as long as these
    // objects are used.
    const ui::DataObject none(plain.get());
    const ui::DataObject withPages(pages.get());
    EXPECT_EQ(folders->OnDragOver(none, 0, onDefault), ui::DROPEFFECT_NONE);
    // The effect follows the data and the keys: nothing without pages, a move without keys, a copy
    // with Control, and nothing with Control and Shift together.
    EXPECT_EQ(folders->OnDragOver(withPages, 0, onDefault), ui::DROPEFFECT_MOVE);
    EXPECT_EQ(folders->OnDragOver(withPages, ui::MK_CONTROL, onDefault), ui::DROPEFFECT_COPY);
    EXPECT_EQ(folders->OnDragOver(withPages, ui::MK_CONTROL | ui::MK_SHIFT, onDefault),
              ui::DROPEFFECT_NONE);
    {
        ui::UiScript script;
        // While the right button is the drag key, the effect comes from a menu and not from the
        // keyboard, so the choice has to be queued first.
        script.answerMenu(CFolderTreeWnd::kCopyCommand);
        folders->SetDragKeys(ui::MK_RBUTTON);
        EXPECT_EQ(folders->OnDragOver(withPages, 0, onDefault), ui::DROPEFFECT_COPY);
        // Back to an ordinary drag, so that the drops below do not bring up the menu.
        folders->SetDragKeys(0);
    }

    // Pages of a page set go after the notebook's last page, in one step.
    const Lumora::Handle<ScrivelloFolder> notebook = document_->GetFolderList()->getDefaultFolder();
    const std::int32_t before = notebook->getPageSet().pageCount();
    EXPECT_TRUE(folders->OnDrop(withPages, ui::DROPEFFECT_COPY, onDefault));
    EXPECT_EQ(notebook->getPageSet().pageCount(), before + 2);
    EXPECT_TRUE(notebook->getHistory()->canUndo());

    // A malformed pad-info block files nothing and says so.
    ui::UiScript script;
    EXPECT_FALSE(folders->OnDrop(ui::DataObject(badPad.get()), ui::DROPEFFECT_COPY, onDefault));
    ASSERT_EQ(script.messages().size(), 1U);
    EXPECT_EQ(script.messages()[0], zoq::platform::resourceString(7019));
    EXPECT_EQ(notebook->getPageSet().pageCount(), before + 2);
}

TEST_F(MainWindowTest, DroppedPadPagesAreFiledAndMarkedInTheirPad) {
    // Pad 2 is live, which leaves pad 1 as the finished pad the page comes from.
    seedPads(2, 2);
    start();
    CFolderTreeWnd* folders = tree<CFolderTreeWnd>();
    const QPoint onDefault = folders->visualItemRect(folders->topLevelItem(0)).center();
    const Lumora::Handle<ArchivePad> pad = document_->GetPadList()->getFirstPad();
    ASSERT_TRUE(pad);
    // Page positions in the pad count from 0, so {1} is its second page. The checks at the end
    // expect that page to be marked as filed and the first one not.
    const auto data = pageData(1, pad->getName(), {1});
    const Lumora::Handle<ScrivelloFolder> notebook = document_->GetFolderList()->getDefaultFolder();
    const std::int32_t before = notebook->getPageSet().pageCount();
    EXPECT_TRUE(folders->OnDrop(ui::DataObject(data.get()), ui::DROPEFFECT_COPY, onDefault));
    EXPECT_EQ(notebook->getPageSet().pageCount(), before + 1);
    auto* scrivello = dynamic_cast<ScrivelloPad*>(pad.get());
    ASSERT_NE(scrivello, nullptr);
    EXPECT_TRUE(scrivello->isPageFiled(1));
    EXPECT_FALSE(scrivello->isPageFiled(0));
}

TEST_F(MainWindowTest, RightDragMenusOfferOnlyCopyForPadPages) {
    const auto notebookPages = pageData(1);
    const auto padPages = pageData(1, "Pad", {0});
    struct Case {
        const QMimeData* data;
        std::vector<unsigned> items;
        unsigned preferred;
    };
    const std::vector<Case> cases = {
        {notebookPages.get(),
         {CFolderTreeWnd::kMoveCommand, CFolderTreeWnd::kCopyCommand, ui::IDCANCEL},
         CFolderTreeWnd::kMoveCommand},
        {padPages.get(),
         {CFolderTreeWnd::kCopyCommand, ui::IDCANCEL},
         CFolderTreeWnd::kCopyCommand},
    };
    for (const Case& c : cases) {
        // DropMenu() is static and works from the drag data, so this test gets by without start().
        const std::optional<ui::Menu> menu = CFolderTreeWnd::DropMenu(ui::DataObject(c.data));
        ASSERT_TRUE(menu);
        const std::optional<ui::Menu> choices = menu->subMenu(0);
        ASSERT_TRUE(choices);
        std::vector<unsigned> items;
        for (int i = 0; i < choices->itemCount(); ++i) {
            // Separators have the id 0. Leaving them out lets the comparison look at the commands
            // alone.
            if (choices->itemId(i) != 0) {
                items.push_back(choices->itemId(i));
            }
        }
        EXPECT_EQ(items, c.items);
        // The default action is what the menu highlights: move for notebook pages, copy for pad
        // pages.
        EXPECT_EQ(ui::actionCommand(choices->qmenu()->defaultAction()), c.preferred);
    }
}

TEST_F(MainWindowTest, PagesDroppedFromTheLivePadAreLabelledAsTheLivePad) {
    seedPads(1, 1);
    start();
    CFolderTreeWnd* folders = tree<CFolderTreeWnd>();
    const QPoint onDefault = folders->visualItemRect(folders->topLevelItem(0)).center();
    const Lumora::Handle<ArchivePad> live = document_->GetPadList()->getLivePad();
    ASSERT_TRUE(live);
    const auto data = pageData(1, live->getName(), {0});
    // The first drop goes in without a question and puts the page into the notebook, which is what
    // makes the next drop of the same data a repeat.
    ASSERT_TRUE(folders->OnDrop(ui::DataObject(data.get()), ui::DROPEFFECT_COPY, onDefault));

    // Dropped again, the page is offered as a copy under the source's label.
    ui::UiScript script;
    std::string source;
    script.answerDialog(CReplacePageDlg::IDD, [&](ui::Dialog& dialog) {
        // Casting to a reference throws if some other dialog came up, so a wrong dialog cannot
        // pass unnoticed.
        source = dynamic_cast<CReplacePageDlg&>(dialog).GetFirstCaption();
    });
    EXPECT_TRUE(folders->OnDrop(ui::DataObject(data.get()), ui::DROPEFFECT_COPY, onDefault));
    // The label must be the text for the live pad. The check after it makes sure the location of
    // the pad's file does not appear in it as well.
    EXPECT_NE(source.find(zoq::platform::resourceString(CFolderTreeWnd::kLivePadSource)),
              std::string::npos)
        << source;
    EXPECT_EQ(source.find(live->getLocation()), std::string::npos) << source;
}

TEST_F(MainWindowTest, FolderMenuGreysByTheNotebook) {
    const fs::path outside = home_.path() / "o.nbk";
    writeNotebook(outside);
    start();
    FolderList& folders = *document_->GetFolderList();
    // Written after start(), whose first-run step provides the Notebooks directory.
    writeNotebook(home_.path() / "Notebooks" / "Work.nbk");
    folders.addFolder("Work");
    folders.addFile(outside.string());
    ui::UiScript script;
    // The local has the name of the fixture's template, hence the call through `this`.
    CFolderTreeWnd* tree = this->tree<CFolderTreeWnd>();
    struct Case {
        std::string item;
        std::vector<bool> enabled;  // save, remove, rename, device menu
    };
    // General is the default folder and can be neither removed nor renamed. A file from outside
    // can be taken off the list but not renamed. Save is greyed in the three rows, as none of the
    // notebooks has been changed.
    const std::vector<Case> cases = {
        {"General", {false, false, false, false}},
        {"Work", {false, true, true, true}},
        {outside.string(), {false, true, false, false}},
    };
    for (const Case& c : cases) {
        folders.setActiveItem(c.item);
        // Loaded anew in each round, so that no greying from the item before is carried over.
        std::optional<ui::Menu> menu = ui::Menu::load(CFolderTreeWnd::kContextMenu);
        ASSERT_TRUE(menu);
        std::optional<ui::Menu> items = menu->subMenu(0);
        tree->SetMenuState(*items);
        std::vector<bool> state;
        for (const unsigned id :
             {CFolderTreeWnd::kSaveCommand, CFolderTreeWnd::kRemoveCommand,
              CFolderTreeWnd::kRenameCommand, CFolderTreeWnd::kDeviceMenuCommand}) {
            // An item counts as enabled when the grayed bit is not set in its state.
            state.push_back((items->itemState(id) & ui::MF_GRAYED) == 0);
        }
        EXPECT_EQ(state, c.enabled) << c.item;
    }
}

}  // namespace

namespace shelltest {

// A start of the program in a process of its own, for the two-process tests:
// "second" hands its command line over and ends (0 when it did not start);
// "holder" starts, says "ready" and runs until it is killed.
int runProgramStart(std::string_view role) {
    const ProgramResources resources;
    zoq::platform::ScriptedPrompter prompter;
    const zoq::platform::ScopedPrompter installed(prompter);
    const ui::UiScript script;
    // Built after the resources, the prompter and the script, which start-up relies on, and
    // therefore destroyed before them.
    ProcessApp app;
    const bool started = app.initInstance();
    if (!started) {
        // Tells two failed starts apart: 0 when another instance held the lock and took the
        // command line, 2 when this process was the first instance and still did not start.
        return app.IsFirstInstance() ? 2 : 0;
    }
    // In this role the process makes an unsaved change, says "ready" and runs on until SIGTERM
    // ends it.
    if (role == "ending") {
        // As the program's main wires it, with a change not yet saved.
        const ui::TerminationWatch ending([&app] { app.EndSession(); });
        auto* frame = dynamic_cast<CInkAppFrame*>(app.mainWindow());
        auto* document =
            frame != nullptr ? dynamic_cast<CScrivoDoc*>(frame->GetDocument()) : nullptr;
        const auto general = document != nullptr ? document->GetFolderList()->find("General").get()
                                                 : Lumora::Handle<ScrivelloFolder>();
        if (!general) {
            return 4;
        }
        // The page goes straight into the page set and not through a command, so addChange() is
        // needed to mark the notebook as changed. Without it there would be no unsaved work to
        // keep.
        general->getPageSet().addPage(Lumora::Page(Lumora::PageSize::_letterSize, 0));
        general->addChange();
        // Printed after the change is in place, because the parent sends its signal as soon as it
        // reads this. std::endl flushes, so the word does not stay in the buffer of a pipe.
        std::cout << "ready" << std::endl;
        // A way out in case no signal comes: 60 seconds is well past the parent's limit of 20. The
        // code 3 cannot be taken for an orderly end.
        QTimer::singleShot(60000, [] { std::_Exit(3); });
        const int code = QCoreApplication::exec();
        // The orderly end runs after the event loop has returned and before the exit code is
        // handed back.
        app.exitInstance();
        return code;
    }
    if (role == "holder") {
        std::cout << "ready" << std::endl;
        // Should the test not end it, it ends on its own.
        QTimer::singleShot(60000, [] { std::_Exit(3); });
        QCoreApplication::exec();
    }
    // Reached by a "second" that started although it should have handed over, and by a "holder"
    // whose event loop ended. Neither is expected, so the code is not 0.
    return 1;
}

}  // namespace shelltest
