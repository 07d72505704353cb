/*
 * Tests the application framework from start-up to shutdown by building a small application with
 * its own document, view and frame classes and driving it without a user. Most cases share a
 * fixture that starts the application and opens one new document; the start-up cases build their
 * own so that they can make it fail, quit or idle. UiScript supplies the answers to message boxes
 * and menus and keeps the messages shown. Commands, signals and Qt events are sent by code, and
 * queued work runs where a test pumps events or enters run(). Later cases cover stored settings,
 * window placement, key routing, runtime classes and logging.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <csignal>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/log/Log.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Placement.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"

namespace ui = zoq::platform::ui;

namespace {

// Adds no behaviour; having a class of its own gives it the name "TestDocument", which the routing
// tests look for in the recorded route.
class TestDocument : public ui::Document {
    ZOQ_UI_DECLARE_CLASS(TestDocument)
};
ZOQ_UI_IMPLEMENT_CREATABLE(TestDocument, ui::Document)

class TestView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(TestView)

public:
    // Keeps the calls in order of arrival, so a test can tell from the last entry whether a later
    // update was skipped.
    void onUpdate(ui::View* sender, long hint, ui::Object*) override {
        updates.push_back({sender, hint});
    }
    std::vector<std::pair<ui::View*, long>> updates;
};
ZOQ_UI_IMPLEMENT_CREATABLE(TestView, ui::View)

class TestFrame : public ui::MdiFrame {
    ZOQ_UI_DECLARE_CLASS(TestFrame)

public:
    // Counts a popup only if it already holds items when the hook runs; an empty menu adds 0.
    void onInitMenuPopup(ui::Menu& menu) override { initMenuCount += menu.itemCount() > 0 ? 1 : 0; }
    int initMenuCount = 0;
};
ZOQ_UI_IMPLEMENT_CREATABLE(TestFrame, ui::MdiFrame)

class TestApp : public ui::App {
    ZOQ_UI_DECLARE_CLASS(TestApp)

public:
    // The resource library comes first: when it fails to load, the method returns before a frame
    // exists, which is why mainWindow() is still null after a refused start.
    bool initInstance() override {
        if (!loadResourceLibrary(resourceName, "The resource library %s was not found.")) {
            return false;
        }
        auto frame = std::make_unique<TestFrame>();
        // The raw pointer is taken before the move hands the frame to the application. It does not
        // own the frame and is valid only as long as the application keeps it.
        this->frame = frame.get();
        setMainWindow(std::move(frame));
        addDocTemplate(std::make_unique<ui::DocTemplate>(
            129, TestDocument::classObject, ui::ChildFrame::classObject, TestView::classObject));
        return true;
    }
    // Must be changed before run() or initInstance(), which read it once; a name that cannot be
    // found makes the start fail.
    std::string resourceName = "ZoqUiTestRes.dll";
    TestFrame* frame = nullptr;
};
ZOQ_UI_IMPLEMENT_CLASS(TestApp, ui::App)

class AppTest : public ::testing::Test {
protected:
    // Assertions rather than expectations, because the test bodies use these pointers unchecked;
    // GoogleTest skips the body after a fatal failure here.
    void SetUp() override {
        ASSERT_TRUE(app.initInstance());
        frame = app.frame;
        // No file name is passed, so the template makes a new document along with its view and
        // child frame.
        document = app.firstDocTemplate()->openDocumentFile(std::nullopt, true);
        ASSERT_NE(document, nullptr);
        view = dynamic_cast<TestView*>(document->views().front());
        ASSERT_NE(view, nullptr);
    }

    // Members are built in this order and destroyed in reverse: the script is in place before the
    // application exists and outlasts it, so it covers the application's teardown too.
    ui::UiScript script;
    TestApp app;
    TestFrame* frame = nullptr;
    // This pointer and the view below are borrowed. A test that removes the last view or closes
    // the frame must not count on them afterwards.
    ui::Document* document = nullptr;
    TestView* view = nullptr;
};

TEST(AppStartTest, MissingResourceLibraryShowsTheMessageAndDoesNotStart) {
    ui::UiScript script;
    TestApp app;
    app.resourceName = "NoSuchResources.dll";
    EXPECT_NE(app.run(), 0);  // would hang in the event loop if it started
    ASSERT_EQ(script.messages().size(), 1u);
    // The %s in the format that initInstance() passes has been replaced by the library's name.
    EXPECT_EQ(script.messages()[0], "The resource library NoSuchResources.dll was not found.");
    EXPECT_EQ(app.mainWindow(), nullptr);
}

TEST(AppStartTest, TheStoredDoubleClickTimeBecomesTheInterval) {
    zoq::test::TempHome home;
    namespace reg = zoq::platform::registry;
    reg::RegKey::create(reg::HKEY_CURRENT_USER, "Control Panel\\Mouse")
        .setString("DoubleClickSpeed", "650");
    ui::UiScript script;
    TestApp app;
    // The run is meant to fail at the library, so it returns without entering the loop; the
    // interval must be applied even so.
    app.resourceName = "NoSuchResources.dll";
    app.run();
    EXPECT_EQ(QApplication::doubleClickInterval(), 650);
    reg::RegKey::create(reg::HKEY_CURRENT_USER, "Control Panel\\Mouse")
        .setString("DoubleClickSpeed", "none");
    // Reads the setting again. "none" is not a number, so the interval stays at 650 instead of
    // dropping to 0 or a default.
    ui::App::applyPointerSettings();
    EXPECT_EQ(QApplication::doubleClickInterval(), 650);
    // The interval belongs to the process-wide QApplication, so 650 would otherwise carry over
    // into later tests.
    QApplication::setDoubleClickInterval(400);
}

// Start-up that decides not to go on: the loop it enters ends at once.
class QuittingApp : public TestApp {
public:
    bool initInstance() override {
        if (!TestApp::initInstance()) {
            return false;
        }
        // Called before the loop has started, so the framework has to remember the request and its
        // code until run() can act on it.
        quit(5);
        return true;
    }
    int exitInstance() override {
        exited = true;
        return TestApp::exitInstance();
    }
    bool exited = false;
};

TEST(AppStartTest, QuitDuringStartUpEndsTheLoopWithItsCode) {
    ui::UiScript script;
    QuittingApp app;
    EXPECT_EQ(app.run(), 5);
    EXPECT_TRUE(app.exited);
    // Unlike a refused start, this one completed its set-up, so the frame is there after run()
    // returns.
    EXPECT_NE(app.mainWindow(), nullptr);
}

// Runs its loop for a moment with the frame shown and counts idle passes.
class IdleApp : public TestApp {
public:
    // The base class must run first, since it creates the frame that is shown here.
    bool initInstance() override {
        if (!TestApp::initInstance()) {
            return false;
        }
        frame->show();
        // The timer fires only inside the loop, which leaves about 100 ms of waiting in which idle
        // passes can happen. The captured pointer stays good because run() returns before the
        // application is destroyed.
        QTimer::singleShot(100, [this] { quit(0); });
        return true;
    }
    bool onIdle(int count) override {
        ++idles;
        return TestApp::onIdle(count);
    }
    int idles = 0;
};

// The signals a session's end sends run the program's end in its event loop
// instead of killing it; the program then leaves through run() as always.
TEST(AppStartTest, TheSessionsEndingSignalsEndTheLoopInOrder) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ui::UiScript script;
        TestApp app;
        int ends = 0;
        {
            // The inner block ends the watch's life before the handler check below, which is about
            // what its destructor leaves behind.
            const ui::TerminationWatch watch([&] {
                ++ends;
                app.quit(0);
            });
            ASSERT_TRUE(watch.active());
            // Raised from a timer so that the signal arrives while the loop is running, not before
            // run() has entered it.
            QTimer::singleShot(50, [signal] {
                ::raise(signal);
                ::raise(signal);  // a second one while ending changes nothing
            });
            EXPECT_EQ(app.run(), 0);
        }
        // Two signals were raised but the callback ran once: the first began the ending and the
        // second was absorbed.
        EXPECT_EQ(ends, 1);
        // Passing a null new action makes sigaction() read the current handler without changing
        // it.
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the watch left its handler";
    }
}

// A start-up that waits where no loop runs ends at the signal itself, with
// status 0; once deferred, the signal waits for the loop and is remembered.
TEST(AppStartTest, AStartUpEndsAtOnceUntilItDefersToTheLoop) {
    ui::UiScript script;
    int ends = 0;
    ui::TerminationWatch watch([&ends] { ++ends; });
    ASSERT_TRUE(watch.active());
    // The immediate ending would take the test process with it, so it is tried in a child, which
    // inherits the watch and its signal handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal should end the child inside raise(). Status 3 is reached only if it did not,
        // and _exit() keeps the child from running the parent's exit handlers or the remaining
        // tests.
        watch.endAtOnce();
        ::raise(SIGTERM);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if the signal killed the child outright, so this separates an orderly exit from the
    // default signal action.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the signal did not end the start-up";

    // The parent switches the immediate mode on and then off again. Both calls must come before
    // its own raise(), which would otherwise end the test program.
    watch.endAtOnce();
    watch.deferFromNow();
    EXPECT_FALSE(watch.requested());
    ::raise(SIGTERM);
    // The request is visible as soon as raise() returns, while the callback is counted after
    // events have been processed.
    EXPECT_TRUE(watch.requested());
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}

TEST(AppStartTest, IdleProcessingRunsWhenTheLoopWaits) {
    ui::UiScript script;
    IdleApp app;
    EXPECT_EQ(app.run(), 0);
    // A lower bound only, as the number of idle passes in the 100 ms depends on timing.
    EXPECT_GE(app.idles, 1);
}

TEST(AppStartTest, LoadedLibraryBecomesTheCurrentResources) {
    ui::UiScript script;
    {
        TestApp app;
        // Loaded directly, without initInstance(), so no frame or template takes part.
        ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes.dll", "missing %s"));
        EXPECT_EQ(zoq::platform::resourceString(1001), "Navigation");
    }
    // Leaving the block destroyed the application, which must also withdraw its library as the
    // current resources.
    EXPECT_EQ(zoq::platform::currentResources(), nullptr);
}

TEST_F(AppTest, FrameBuildsMenuAndToolBarFromTheResourceLibrary) {
    ASSERT_TRUE(frame->loadMenu(128));
    // 999 is not in the test library: loading reports false, and the menu bar loaded before it
    // keeps its two entries.
    EXPECT_FALSE(frame->loadMenu(999));
    ASSERT_EQ(frame->menuBar()->actions().size(), 2);
    EXPECT_EQ(frame->menuBar()->actions()[0]->text(), "&File");

    ui::ToolBar* bar = frame->addToolBarResource(128, 0xE800);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->commandIds(), (std::vector<unsigned>{40001, 40002, 40003, 32802}));
    EXPECT_EQ(bar->buttonAction(40001)->toolTip(), "Route");
    EXPECT_EQ(bar->buttonAction(40001)->statusTip(), "Sends the routed command");
    EXPECT_EQ(frame->addToolBarResource(999, 0xE801), nullptr);
}

TEST_F(AppTest, CommandRoutesViewDocumentChildFrameMainFrameApplication) {
    int taken = 0;
    // Handled by the application, the last stop, so the command has to pass through the four
    // targets before it, and the recorder sees the full route.
    app.onCommand(40001, [&] { ++taken; });
    ui::CommandRecorder recorder;
    EXPECT_TRUE(ui::sendCommand(frame, 40001));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(recorder.route(40001),
              (std::vector<std::string>{"TestView", "TestDocument", "ChildFrame", "TestFrame",
                                        "TestApp"}));

    // The first handler on the way takes it; nothing behind it is asked.
    recorder.clear();
    int byDocument = 0;
    document->onCommand(40001, [&] { ++byDocument; });
    EXPECT_TRUE(ui::sendCommand(frame, 40001));
    EXPECT_EQ(byDocument, 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(recorder.route(40001), (std::vector<std::string>{"TestView", "TestDocument"}));

    // No target on the route has a handler for this id, and the false result tells the sender so.
    EXPECT_FALSE(ui::sendCommand(frame, 49999));
}

TEST_F(AppTest, CommandRangesAndPostedCommands) {
    std::vector<unsigned> seen;
    // Both ends belong to the range: the posted 32890 is its upper bound and still reaches the
    // handler.
    frame->onCommandRange(32880, 32890, [&](unsigned id) { seen.push_back(id); });
    ui::sendCommand(frame, 32882);
    ui::postCommand(frame, 32890);
    // The posted command is not here yet; it waits in the event queue until processEvents() below,
    // whereas sendCommand() has already delivered its own.
    EXPECT_EQ(seen, (std::vector<unsigned>{32882}));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<unsigned>{32882, 32890}));
}

TEST_F(AppTest, MenuItemsTakeTheirStateFromUpdateHandlersWhenShown) {
    ASSERT_TRUE(frame->loadMenu(128));
    app.onCommand(40001, [] {});
    frame->onUpdate(40002, [](ui::CmdUI& cmd) { cmd.setCheck(1); });
    app.onUpdate(40003, [](ui::CmdUI& cmd) { cmd.enable(false); });
    int hookCalls = 0;
    QMenu* file = frame->menuBar()->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    // The wrapper is a temporary, yet the hook still runs when the menu is shown, so it has to be
    // kept with the QMenu and not in the wrapper.
    ui::Menu(file).setAboutToShow([&](ui::Menu&) { ++hookCalls; });

    // Emitting the signal runs the update pass as opening the menu would, without a popup on
    // screen that waits for input.
    emit file->aboutToShow();

    ui::Menu menu(file);
    EXPECT_EQ(menu.itemState(40001), 0u);                        // a handler exists
    EXPECT_EQ(menu.itemState(40002), unsigned(ui::MF_CHECKED));  // update handler checks it
    EXPECT_EQ(menu.itemState(40003), unsigned(ui::MF_GRAYED));
    EXPECT_EQ(menu.itemState(40004), unsigned(ui::MF_GRAYED));  // nobody handles it
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(frame->initMenuCount, 1);

    // Choosing an item sends its command to the frame that owns the menu.
    int chosen = 0;
    view->onCommand(40005, [&] { ++chosen; });
    // The last entry of the file menu is a submenu whose first item carries 40005. Its command
    // enters at the frame and is routed on to the view, where the handler sits.
    menu.subMenu(menu.itemCount() - 1)->qmenu()->actions()[0]->trigger();
    EXPECT_EQ(chosen, 1);
}

TEST_F(AppTest, ToolBarButtonsUpdateOnIdleAndSendTheirCommand) {
    ui::ToolBar* bar = frame->addToolBarResource(128, 0xE800);
    ASSERT_NE(bar, nullptr);
    int taken = 0;
    view->onCommand(40001, [&] { ++taken; });
    frame->onUpdate(40002, [](ui::CmdUI& cmd) { cmd.setRadio(true); });

    // Buttons are visible without being opened, so their state is refreshed by an idle pass, not
    // by a show signal as in menus.
    app.runIdle();

    EXPECT_TRUE(bar->buttonAction(40001)->isEnabled());
    EXPECT_TRUE(bar->buttonAction(40002)->isChecked());
    // Neither a command handler nor an update handler exists for 40003, so the idle pass disables
    // it.
    EXPECT_FALSE(bar->buttonAction(40003)->isEnabled());
    bar->buttonAction(40001)->trigger();
    EXPECT_EQ(taken, 1);
}

TEST(ToolBarTest, TwoPartButtonFillsItsDropDownMenuOnShow) {
    ui::UiScript script;
    TestApp app;
    ASSERT_TRUE(app.initInstance());
    auto* bar = new ui::ToolBar(app.frame);
    // The button's kind and the handler are set before loadToolBar(), which creates the buttons.
    bar->setTwoPartButton(32802);
    bar->setDropDownHandler([](unsigned id, ui::Menu& menu) {
        // The id passed in is checked through the item it yields: with a wrong button id the first
        // item would be 1, and the last expectation would fail.
        menu.appendItem(0, id == 32802 ? 32770 : 1, "Page");
        menu.appendItem(0, 32771, "Thumbnails");
    });
    ASSERT_TRUE(bar->loadToolBar(128));
    QToolButton* button = bar->button(32802);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    emit button->menu()->aboutToShow();
    emit button->menu()->aboutToShow();  // refilled, not appended to
    ui::Menu menu(button->menu());
    ASSERT_EQ(menu.itemCount(), 2);
    EXPECT_EQ(menu.itemId(0), 32770u);
}

TEST(ToolBarTest, ArrowButtonTellsItsOwnerOnlyWhenTheArrowIsPressed) {
    ui::UiScript script;
    TestApp app;
    ASSERT_TRUE(app.initInstance());
    auto* bar = new ui::ToolBar(app.frame);
    // This kind of button has the same popup mode as a two-part one but no menu, so a press on the
    // arrow is reported to the handler instead of opening something.
    bar->setArrowButton(32802);
    std::vector<std::pair<unsigned, QRect>> arrows;
    bar->setArrowHandler([&](unsigned id, QRect rect) { arrows.emplace_back(id, rect); });
    ASSERT_TRUE(bar->loadToolBar(128));
    // The bar is docked and shown first, because the presses below are placed by the button's real
    // width and height.
    app.frame->addToolBar(bar);
    app.frame->show();
    QToolButton* button = bar->button(32802);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(button->menu(), nullptr);

    // Sends the event straight to the button. As in real mouse input, the left button counts as
    // held during the press and no longer at the release.
    const auto mouse = [button](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, QPointF(at), button->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button, &event);
    };
    // A press on the arrow part, then a click on the button's face.
    mouse(QEvent::MouseButtonPress, QPoint(button->width() - 2, button->height() / 2));
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].first, 32802u);
    // The rectangle is the button's geometry, which Qt gives in the coordinates of its parent; an
    // owner placing a popup on screen has to map it first.
    EXPECT_EQ(arrows[0].second, button->geometry());
    mouse(QEvent::MouseButtonPress, QPoint(3, button->height() / 2));
    mouse(QEvent::MouseButtonRelease, QPoint(3, button->height() / 2));
    EXPECT_EQ(arrows.size(), 1u);

    // The same notification without a mouse; the result tells whether the id belongs to an arrow
    // button.
    EXPECT_TRUE(bar->pressArrow(32802));
    EXPECT_EQ(arrows.size(), 2u);
    EXPECT_FALSE(bar->pressArrow(40001));  // not an arrow button
}

TEST_F(AppTest, ThrowingHandlerShowsOnePlainMessageAndTheAppGoesOn) {
    view->onCommand(40001, [] { throw std::runtime_error("disk full"); });
    // The exception does not leave sendCommand(): it becomes one message box that contains its
    // text, and the command counts as not handled.
    EXPECT_FALSE(ui::sendCommand(frame, 40001));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("disk full"), std::string::npos);

    // A second command after the failure shows that routing still works and the earlier exception
    // left nothing blocking it.
    int taken = 0;
    view->onCommand(40002, [&] { ++taken; });
    EXPECT_TRUE(ui::sendCommand(frame, 40002));
    EXPECT_EQ(taken, 1);
}

TEST_F(AppTest, TrackedMenuSendsOrReturnsTheChoice) {
    int taken = 0;
    frame->onCommand(40001, [&] { ++taken; });
    ui::Menu popup;
    popup.appendItem(0, 40001, "One");
    popup.appendItem(ui::MF_SEPARATOR, 0, {});
    // Inserted at position 0, it moves the others down: the order becomes 40002, 40001, separator.
    popup.insertItem(0, ui::MF_CHECKED, 40002, "Zero");

    // An answer is queued before each track() call and stands in for the user's choice.
    script.answerMenu(40001);
    // With TPM_RETURNCMD the choice is only returned and the frame's handler stays at 0 calls;
    // without the flag, below, the same choice is sent to the frame.
    EXPECT_EQ(popup.track(ui::TPM_RETURNCMD, QPoint(10, 10), frame), 40001u);
    EXPECT_EQ(taken, 0);
    script.answerMenu(40001);
    popup.track(0, QPoint(10, 10), frame);
    EXPECT_EQ(taken, 1);

    EXPECT_EQ(popup.itemId(0), 40002u);
    EXPECT_EQ(popup.itemId(2), 0u);  // separator
    // Shown without a handler for it: still checked, but greyed by the update pass.
    EXPECT_EQ(popup.itemState(40002), unsigned(ui::MF_CHECKED | ui::MF_GRAYED));
    EXPECT_TRUE(popup.removeAt(0));
    EXPECT_EQ(popup.itemCount(), 2);
}

TEST_F(AppTest, DocumentUpdatesItsViewsAndClosesWithTheLastOne) {
    document->updateAllViews(nullptr, 7);
    document->updateAllViews(view, 8);  // the sender is skipped
    ASSERT_FALSE(view->updates.empty());
    // Had the view not been skipped as sender, its last entry would be 8.
    EXPECT_EQ(view->updates.back().second, 7);

    // Detached views keep an auto-delete-cleared document alive.
    document->m_bAutoDelete = false;
    document->removeView(view);
    EXPECT_EQ(app.firstDocTemplate()->documents().size(), 1u);
    document->addView(view);
    document->m_bAutoDelete = true;

    document->removeView(view);
    // From here the test asks the template and the view, and no longer touches the document
    // pointer.
    EXPECT_TRUE(app.firstDocTemplate()->documents().empty());
    EXPECT_EQ(view->document(), nullptr);
}

TEST_F(AppTest, PreviewModeTakesTheCloseRequest) {
    ASSERT_TRUE(frame->loadMenu(128));
    frame->show();
    int closes = 0;
    // The frame takes over the preview widget. The callback ends the mode from inside its own
    // call, so the frame must cope with the mode going away while the callback is running.
    frame->setPreviewMode(std::make_unique<QWidget>(), [&] {
        ++closes;
        frame->endPreviewMode();
        return true;  // the frame stays open
    });
    EXPECT_TRUE(frame->inPreviewMode());
    EXPECT_TRUE(frame->menuBar()->isHidden());
    // Returning true from the callback means the close request has been used up, so close()
    // reports false and the window stays.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(frame->inPreviewMode());
    EXPECT_FALSE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(AppTest, ClosingAskesModifiedDocumentsAndHonoursCancel) {
    frame->show();
    document->setModifiedFlag();
    document->setTitle("Notes");
    // The answer must be waiting before close(), because the question is asked during that call.
    script.answerMessageBox(ui::IDCANCEL);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], "Save changes to Notes?");
}

class RefusingDocument : public ui::Document {
    ZOQ_UI_DECLARE_CLASS(RefusingDocument)

public:
    // Refusing here makes the template give up after it has begun to open the document, which is
    // the case where a half-made frame could be left over.
    bool onNewDocument() override { return false; }
};
ZOQ_UI_IMPLEMENT_CREATABLE(RefusingDocument, ui::Document)

TEST_F(AppTest, DocumentThatCannotOpenLeavesNoFrameBehind) {
    ui::DocTemplate refusing(130, RefusingDocument::classObject, ui::ChildFrame::classObject,
                             TestView::classObject);
    const auto before = frame->mdiArea()->subWindowList().size();
    EXPECT_EQ(refusing.openDocumentFile(std::nullopt), nullptr);
    EXPECT_TRUE(refusing.documents().empty());
    // deleteLater() takes effect only when its event is delivered. No loop runs here, so the
    // deletions are forced before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), before);
    EXPECT_EQ(frame->activeView(), view);
}

TEST_F(AppTest, DestroyedChildFrameGoesUnlessItsAutoDeleteIsCleared) {
    ui::DocTemplate* docTemplate = app.firstDocTemplate();
    // QPointer turns null when its object is deleted, so the test can ask about a frame that may
    // be gone.
    QPointer<ui::ChildFrame> plain =
        docTemplate->createFrame(document, ui::ChildFrame::classObject, TestView::classObject);
    QPointer<ui::ChildFrame> kept =
        docTemplate->createFrame(document, ui::ChildFrame::classObject, TestView::classObject);
    ASSERT_TRUE(plain && kept);
    kept->m_bAutoDelete = false;
    plain->destroyWindow();
    kept->destroyWindow();
    // A second call on a frame that is kept must change nothing; the checks below still find it
    // destroyed, hidden and alive.
    kept->destroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plain.isNull());
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isDestroyed());
    EXPECT_TRUE(kept->isHidden());
    EXPECT_EQ(frame->activeView(), view);
    kept->deleteLater();  // its owner's part
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
    // The two extra frames had added a view each; with them gone, the document is back to the one
    // from the fixture.
    EXPECT_EQ(document->views().size(), 1u);
}

TEST_F(AppTest, UpdateHandlersSetMenuTextAndToolBarWindows) {
    ASSERT_TRUE(frame->loadMenu(128));
    app.onCommand(40001, [] {});
    frame->onUpdate(40001, [](ui::CmdUI& cmd) { cmd.setText("&Routed now"); });
    QMenu* file = frame->menuBar()->actions()[0]->menu();
    emit file->aboutToShow();
    EXPECT_EQ(ui::Menu(file).itemText(0), "&Routed now");

    auto* bar = new ui::ToolBar(frame);  // the frame owns it
    auto* combo = new QComboBox;         // the bar takes it
    combo->setEditable(true);
    bar->setButtonWindow(40003, combo);
    std::vector<std::pair<unsigned, int>> notes;
    // Set before the bar is loaded, since the first note expected below is the one for the
    // window's creation.
    bar->setWindowNotify([&](unsigned id, int code, QWidget* window) {
        EXPECT_EQ(window, combo);
        notes.emplace_back(id, code);
    });
    ASSERT_TRUE(bar->loadToolBar(128));
    EXPECT_EQ(bar->widgetForAction(bar->buttonAction(40003)), combo);
    // Stands for Enter typed in the combo box, which arrives as the second note with the same
    // button id.
    emit combo->lineEdit()->returnPressed();
    EXPECT_EQ(notes, (std::vector<std::pair<unsigned, int>>{{40003, ui::ToolBar::kWindowCreated},
                                                            {40003, ui::ToolBar::kWindowEnter}}));
}

TEST_F(AppTest, OwnerDrawnMenuItemsMeasureDrawAndChoose) {
    std::vector<unsigned> widths;
    // The offset turns the id back into a line width: 32786 gives 1 and 32788 gives 3.
    frame->onCommandRange(32786, 32794, [&](unsigned id) { widths.push_back(id - 32785); });
    ui::Menu lines;
    lines.setOwner(frame);
    // The first function measures an item, the second draws it. Both receive the number given to
    // appendOwnerDrawItem(), so one description serves three items with different widths.
    ui::OwnerDrawItem item{
        [](std::uintptr_t) { return QSize(45, 16); },
        [](ui::DC& dc, const ui::Rect& rect, unsigned state, std::uintptr_t width) {
            dc.fillSolidRect(rect, (state & ui::ODS_SELECTED) != 0 ? Qt::blue : Qt::white);
            dc.fillSolidRect({rect.left + 2, 8, rect.right - 2, 8 + int(width)}, Qt::black);
        }};
    for (unsigned k = 1; k <= 3; ++k) {
        lines.appendOwnerDrawItem(32785 + k, k, item);
    }
    ASSERT_EQ(lines.itemCount(), 3);
    EXPECT_EQ(lines.itemId(2), 32788u);
    auto* action = static_cast<QWidgetAction*>(lines.qmenu()->actions()[2]);
    QWidget* face = action->defaultWidget();
    EXPECT_EQ(face->sizeHint(), QSize(45, 16));
    face->resize(45, 16);
    const QImage picture = face->grab().toImage();
    // The bar for width 3 goes from row 8 up to but not including 11, so row 10 is ink and row 11
    // is background. Column 20 is well inside the 2-pixel margins of a 45-pixel face.
    EXPECT_EQ(picture.pixelColor(20, 10), QColor(Qt::black));  // 3 rows of ink from row 8
    EXPECT_EQ(picture.pixelColor(20, 11), QColor(Qt::white));

    // Releasing the mouse over the face chooses the item: the third one sends 32788 to the owner,
    // whose handler records 3.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(face, &up);
    EXPECT_EQ(widths, (std::vector<unsigned>{3}));
}

TEST(AppSettingsTest, ProfileValuesBySectionAndEntry) {
    // Declared first, so it is in place before settings are written and goes away after the
    // application.
    zoq::test::TempHome home;
    ui::App app;
    app.setRegistryKey("ZOQ");
    app.setProfileName("Leafwell");
    // Nothing is stored yet, so the default comes back. Negative numbers are used throughout
    // because window positions can lie left of the screen's origin.
    EXPECT_EQ(app.getProfileInt("Display Settings", "wp.left", -7), -7);
    EXPECT_TRUE(app.writeProfileInt("Display Settings", "wp.left", -20));
    EXPECT_EQ(app.getProfileInt("Display Settings", "wp.left", 0), -20);
    EXPECT_EQ(app.getProfileString("Recent", "File1", "none"), "none");
    EXPECT_TRUE(app.writeProfileString("Recent", "File1", "Notes.nbk"));
    EXPECT_EQ(app.getProfileString("Recent", "File1"), "Notes.nbk");
    // A string is not an int.
    EXPECT_EQ(app.getProfileInt("Recent", "File1", 5), 5);
}

TEST(PlacementTest, NormalRectangleAndShowStateRoundTrip) {
    QWidget window;
    ui::WindowPlacement placement;
    // The four numbers are edges, not a position and a size: 440 - 40 gives the width 400 and 330
    // - 30 the height 300.
    placement.normal = {40, 30, 440, 330};
    ui::setWindowPlacement(&window, placement);
    const ui::WindowPlacement now = ui::getWindowPlacement(&window);
    EXPECT_EQ(now.showCmd, ui::SW_SHOWNORMAL);
    EXPECT_EQ(now.normal.width(), 400);
    EXPECT_EQ(now.normal.height(), 300);
    placement.showCmd = ui::SW_HIDE;
    ui::setWindowPlacement(&window, placement);
    EXPECT_EQ(ui::getWindowPlacement(&window).showCmd, ui::SW_HIDE);
    EXPECT_FALSE(ui::workArea().isEmpty());
    EXPECT_GT(ui::screenSize().width(), 0);
}

TEST_F(AppTest, AcceleratorsSendTheirCommandsExceptInPreview) {
    ASSERT_TRUE(frame->loadAccelerators(128));
    EXPECT_FALSE(frame->loadAccelerators(999));
    int routed = 0;
    view->onCommand(40001, [&] { ++routed; });
    QShortcut* ctrlR = nullptr;
    // The accelerators are QShortcut children of the frame, so the test finds the one for 40001 by
    // its key.
    for (QShortcut* shortcut : frame->findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence("Ctrl+R")) {
            ctrlR = shortcut;
        }
    }
    ASSERT_NE(ctrlR, nullptr);
    // Emitting the signal avoids the need for an active window with keyboard focus, which a real
    // key press would require.
    emit ctrlR->activated();
    EXPECT_EQ(routed, 1);
    frame->setPreviewMode(std::make_unique<QWidget>(), [] { return true; });
    emit ctrlR->activated();
    // Still 1: the shortcut fired, but in preview mode its command must not reach the view.
    EXPECT_EQ(routed, 1);
}

// A frame that swallows Ctrl+F4 before any window inside it sees the key.
class KeyEatingFrame : public QWidget, public ui::Window {
public:
    QWidget* widget() override { return this; }
    // Returning true means the key is used up. Plain F4 lacks the modifier and gets false, so it
    // goes on to the inner window.
    bool preTranslateKey(QKeyEvent& event) override {
        return event.key() == Qt::Key_F4 && (event.modifiers() & Qt::ControlModifier) != 0;
    }
};

class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(PreTranslateTest, OuterWindowsSeeKeysFirst) {
    KeyEatingFrame outer;
    // On the heap because its parent deletes it; as a local object declared after the frame it
    // would not need that.
    auto* inner = new KeyCounter;  // owned by the frame
    inner->setParent(&outer);
    QKeyEvent ctrlF4(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
    // The event is addressed to the inner widget, yet the outer window is asked first and takes
    // it, so the count stays 0.
    QCoreApplication::sendEvent(inner, &ctrlF4);
    EXPECT_EQ(inner->keys, 0);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(inner, &f4);
    EXPECT_EQ(inner->keys, 1);
}

TEST(RuntimeClassTest, ClassesByNameAndKind) {
    ui::RuntimeClass::registerClass(TestView::classObject);
    ui::RuntimeClass::registerClass(ui::Document::classObject);
    // The lookup returns the registered object itself, not a copy, so classes can be compared by
    // address.
    EXPECT_EQ(ui::RuntimeClass::find("TestView"), &TestView::classObject);
    EXPECT_EQ(ui::RuntimeClass::find("Nothing"), nullptr);
    // The registered name carries no namespace: ui::Document is found as "Document".
    std::unique_ptr<ui::Object> made = ui::RuntimeClass::createByName("Document");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOf(ui::CmdTarget::classObject));
    EXPECT_FALSE(made->isKindOf(ui::View::classObject));
    EXPECT_TRUE(TestView::classObject.isDerivedFrom(ui::Window::classObject));
    EXPECT_EQ(ui::View::classObject.createObject(), nullptr);  // abstract: no factory
}

// The tests' GuiApplication routes library log messages to Qt's handler.
std::vector<std::pair<QtMsgType, QString>> qtMessages;

TEST(GuiApplicationTest, LibraryLogReachesQtsHandlerWordForWord) {
    constexpr zoq::platform::log::Category kCategory{"zoq.test.routing"};
    qtMessages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            qtMessages.emplace_back(type, text);
        });
    zoq::platform::log::warning(kCategory, "ERROR : ", "archive gone");
    zoq::platform::log::error(kCategory, "second");
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the collecting handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(qtMessages.size(), 2u);
    EXPECT_EQ(qtMessages[0].first, QtWarningMsg);
    // The two arguments are joined as they are, with nothing added between them and no category in
    // front.
    EXPECT_EQ(qtMessages[0].second, "ERROR : archive gone");
    EXPECT_EQ(qtMessages[1].first, QtCriticalMsg);
}

}  // namespace
