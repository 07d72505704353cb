#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPrinter>
#include <QWhatsThis>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommandLineInfo.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "scrivo/shell/CAboutDlg.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkAppFrame.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/CSplash.h"
#include "scrivo/shell/CWindowPlacement.h"

namespace ui = zoq::platform::ui;

namespace {

using Log = std::vector<std::string>;

// Whether closing may go on; set by each test.
bool g_allowClose = true;

class AppDoc : public CInkAppDoc {
    ZOQ_UI_DECLARE_CLASS(AppDoc)

public:
    // Asks a global and not a member, because the template creates the document from its class
    // object and a test has no instance to prepare beforehand.
    bool saveModified() override { return g_allowClose; }
};
ZOQ_UI_IMPLEMENT_CREATABLE(AppDoc, CInkAppDoc)

class PlainDoc : public ui::Document {
    // Can be created by the template but does not derive from CInkAppDoc, which start-up must
    // notice once it has the document.
    ZOQ_UI_DECLARE_CLASS(PlainDoc)
};
ZOQ_UI_IMPLEMENT_CREATABLE(PlainDoc, ui::Document)

class AppView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(AppView)
};
ZOQ_UI_IMPLEMENT_CREATABLE(AppView, ui::View)

class FakeFrame : public CInkAppFrame {
public:
    explicit FakeFrame(Log& log) : log_(log) {}
    // Logs and then does the real work, since tests later ask the frame for its document. The two
    // hooks below just log and report success.
    bool SetDocument(CInkAppDoc* document) override {
        log_.push_back("SetDocument");
        return CInkAppFrame::SetDocument(document);
    }
    bool CreateBrowserBar() override {
        log_.push_back("CreateBrowserBar");
        return true;
    }
    bool PrepareToClose() override {
        log_.push_back("PrepareToClose");
        return true;
    }

private:
    Log& log_;
};

// Records every hook and system operation start-up reaches, and fails where
// a test says so.
class RecordingApp : public CInkApp {
public:
    // These two names become the start of the section the window placement is stored under,
    // "ZOQ\\Scrivo\\Display Settings".
    RecordingApp() {
        setRegistryKey("ZOQ");
        setProfileName("Scrivo");
    }

    // The default null lets start-up continue without a library of its own; a name that cannot be
    // loaded ends it with a message.
    const char* GetResourceLibraryName() override {
        log.push_back("GetResourceLibraryName");
        return resourceLibrary;
    }
    // The answer works the other way round from the hooks that report success: true ends the start
    // here.
    bool IsAnotherInstanceRunning() override { return note("IsAnotherInstanceRunning", other); }
    bool LoadSettings() override { return note("LoadSettings", settings); }
    std::unique_ptr<ui::DocTemplate> CreateDocTemplate() override {
        log.push_back("CreateDocTemplate");
        // The document class is a pointer that a test can exchange before start-up, while the
        // frame and view classes stay fixed.
        return std::make_unique<CInkDocTemplate>(129, *documentClass, ui::ChildFrame::classObject,
                                                 AppView::classObject);
    }
    std::unique_ptr<CInkAppFrame> CreateMainFrame() override {
        log.push_back("CreateMainFrame");
        // A null frame ends the start at this step without a message.
        return frame ? std::make_unique<FakeFrame>(log) : nullptr;
    }
    void RegisterShell() override { log.push_back("RegisterShell"); }
    void UpdateOleRegistry() override { log.push_back("UpdateOleRegistry"); }
    bool ParseAppCommandLine(ui::CommandLineInfo& info) override {
        log.push_back("ParseAppCommandLine");
        // Uses the real parser on the arguments below, so a bad option fails as it would in the
        // program.
        return CInkApp::ParseAppCommandLine(info);
    }
    bool PrepareTemplate(ui::CommandLineInfo&, ui::DocTemplate&) override {
        // Runs test code in the middle of start-up, while the template is ready but the document
        // is not yet in the frame.
        if (duringPrepare) {
            duringPrepare();
        }
        return note("PrepareTemplate", prepare);
    }
    bool ActOnCommandLine(ui::CommandLineInfo&, CInkAppDoc&) override {
        return note("ActOnCommandLine", act);
    }
    void SaveSettings() override { log.push_back("SaveSettings"); }
    void ReleaseInstance() override { log.push_back("ReleaseInstance"); }
    std::unique_ptr<CWindowPlacement> CreateWindowPlacement() override {
        log.push_back("CreateWindowPlacement");
        // The real placement is used, because the closing test reads back what it stored.
        return CInkApp::CreateWindowPlacement();
    }

    std::vector<std::string> CommandLineArguments() const override { return arguments; }
    void StartTransferProgram() override { log.push_back("StartTransferProgram"); }
    bool ConnectToSessionBus() override { return note("ConnectToSessionBus", bus); }
    std::unique_ptr<CSplash> CreateSplash() override {
        log.push_back("CreateSplash");
        // No splash is a normal result and start-up goes on without one; most tests run that way.
        return splash ? CSplash::Create(CSplash::kBitmap, 20) : nullptr;
    }
    bool ExecuteOpenRequest(const std::string& path) override {
        // The number of views at the moment of the call goes into the entry, so a request run too
        // early would show 0. A missing frame or document counts as 0 as well.
        auto* frameNow = dynamic_cast<CInkAppFrame*>(mainWindow());
        CInkAppDoc* document = frameNow != nullptr ? frameNow->GetDocument() : nullptr;
        log.push_back("open " + path + " views " +
                      std::to_string(document != nullptr ? document->views().size() : 0));
        return true;
    }
    // A fixed area keeps the window placement independent of the screen the tests run on.
    ui::Rect WorkArea() const override { return {0, 0, 1024, 768}; }
    void OpenHelpFile(const std::string& path) override { log.push_back("help " + path); }

    // Logs before answering, so a step that refuses is still the last entry.
    bool note(const char* hook, bool answer) {
        log.push_back(hook);
        return answer;
    }
    std::size_t count(std::string_view entry) const {
        // Compares whole entries: "open /notes/first.nbk" alone would not match an entry that goes
        // on with its views.
        return std::count(log.begin(), log.end(), std::string(entry));
    }

    Log log;
    // The defaults from here on describe a start that succeeds; a test changes just what it is
    // about, and must do so before initInstance.
    const char* resourceLibrary = nullptr;
    bool other = false;
    bool settings = true;
    bool frame = true;
    bool prepare = true;
    bool act = true;
    bool bus = true;
    bool splash = false;
    const ui::RuntimeClass* documentClass = &AppDoc::classObject;
    std::vector<std::string> arguments;
    std::function<void()> duringPrepare;
};

class CInkAppTest : public ::testing::Test {
protected:
    CInkAppTest() { g_allowClose = true; }
    // Destroys the objects released with deleteLater. Such events wait for an event loop, and
    // without this they could stay behind into the next test. The test's own application is
    // already gone by now, being a local of the test body.
    ~CInkAppTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Keeps the settings that the tests store away from those of the user running them.
    zoq::test::TempHome home;
    ui::UiScript script;
};

TEST_F(CInkAppTest, StartUpCallsTheHooksInOrder) {
    RecordingApp app;
    app.splash = true;
    ASSERT_TRUE(app.initInstance());
    // The whole log is compared, so a hook added, dropped or moved in start-up must be changed
    // here too. StartTransferProgram comes before the check for another instance, so a second
    // start reaches it as well.
    const Log expected = {"GetResourceLibraryName",
                          "StartTransferProgram",
                          "ConnectToSessionBus",
                          "IsAnotherInstanceRunning",
                          "LoadSettings",
                          "CreateDocTemplate",
                          "CreateMainFrame",
                          "RegisterShell",
                          "ParseAppCommandLine",
                          "CreateSplash",
                          "UpdateOleRegistry",
                          "PrepareTemplate",
                          "SetDocument",
                          "ActOnCommandLine",
                          "CreateBrowserBar",
                          "CreateWindowPlacement"};
    EXPECT_EQ(app.log, expected);
    EXPECT_EQ(app.HelpFilePath(), "Brackwell.chm");
    auto* frame = dynamic_cast<CInkAppFrame*>(app.mainWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    ASSERT_NE(frame->GetDocument(), nullptr);
    // The views are back and the document closes with them again.
    EXPECT_EQ(frame->GetDocument()->views().size(), 1u);
    EXPECT_TRUE(frame->GetDocument()->m_bAutoDelete);
    EXPECT_TRUE(script.messages().empty());

    // Cleared so that the comparison covers the hooks of the exit alone.
    app.log.clear();
    app.exitInstance();
    EXPECT_EQ(app.log, (Log{"SaveSettings", "ReleaseInstance"}));
}

// One row for each way start-up can fail: `setUp` changes the application before initInstance, and
// the other fields say what must be found afterwards.
struct FailureCase {
    const char* name;
    std::function<void(RecordingApp&)> setUp;
    const char* lastHook;
    const char* message;  // "" when none is shown
    // Whether a main window remains. It is false even in the rows that fail after CreateMainFrame,
    // so start-up has to remove the frame it made.
    bool frameLeft;
};

class StartUpFailures : public CInkAppTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailures, EndAtTheirStep) {
    const FailureCase& c = GetParam();
    RecordingApp app;
    c.setUp(app);
    EXPECT_FALSE(app.initInstance());
    ASSERT_FALSE(app.log.empty());
    EXPECT_EQ(app.log.back(), c.lastHook);
    if (*c.message == '\0') {
        EXPECT_TRUE(script.messages().empty());
    } else {
        ASSERT_EQ(script.messages().size(), 1u);
        // Looks for the text inside the message, so a row can give just the part that matters,
        // such as the library's name.
        EXPECT_NE(script.messages()[0].find(c.message), std::string::npos) << script.messages()[0];
    }
    EXPECT_EQ(app.mainWindow() != nullptr, c.frameLeft);
}

// In the last row PrepareTemplate succeeds and is still the last entry: the document it leads to
// has the wrong class, so SetDocument is not reached. The closing lambda makes the row names part
// of the test names, which GoogleTest wants unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StartUpFailures,
    ::testing::Values(
        FailureCase{"MissingResourceLibrary",
                    [](RecordingApp& app) { app.resourceLibrary = "NoSuchShellResources"; },
                    "GetResourceLibraryName", "NoSuchShellResources", false},
        FailureCase{"NoSessionBus", [](RecordingApp& app) { app.bus = false; },
                    "ConnectToSessionBus", "The session bus cannot be reached.", false},
        FailureCase{"AnotherInstance", [](RecordingApp& app) { app.other = true; },
                    "IsAnotherInstanceRunning", "", false},
        FailureCase{"NoSettings", [](RecordingApp& app) { app.settings = false; }, "LoadSettings",
                    "", false},
        FailureCase{"NoFrame", [](RecordingApp& app) { app.frame = false; }, "CreateMainFrame", "",
                    false},
        FailureCase{"BadCommandLine", [](RecordingApp& app) { app.arguments = {"/pad"}; },
                    "ParseAppCommandLine", "Command line: Bad pad", false},
        FailureCase{"TemplateRefused", [](RecordingApp& app) { app.prepare = false; },
                    "PrepareTemplate", "", false},
        FailureCase{"NotADocumentBase",
                    [](RecordingApp& app) { app.documentClass = &PlainDoc::classObject; },
                    "PrepareTemplate", "No document.", false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(CInkAppTest, RefusedCommandLineActionQuitsButStartsUp) {
    RecordingApp app;
    app.act = false;
    // Start-up counts as successful although the action was refused, but the steps after it, from
    // the browser bar on, are left out.
    EXPECT_TRUE(app.initInstance());
    EXPECT_EQ(app.log.back(), "ActOnCommandLine");
    EXPECT_EQ(app.count("CreateBrowserBar"), 0u);
}

TEST_F(CInkAppTest, EmbeddingStartsHiddenWithoutDocumentOrSplash) {
    RecordingApp app;
    // Switched on to show that the command line, and not this setting, keeps the splash away.
    app.splash = true;
    app.arguments = {"/Embedding"};
    EXPECT_TRUE(app.initInstance());
    // The start ends here with success: the frame exists but stays hidden, and the template has
    // made no document.
    EXPECT_EQ(app.log.back(), "ParseAppCommandLine");
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_FALSE(app.mainWindow()->isVisible());
    EXPECT_TRUE(app.firstDocTemplate()->documents().empty());
    EXPECT_EQ(app.count("CreateSplash"), 0u);
}

TEST_F(CInkAppTest, EarlyOpenRequestRunsOnceAfterTheViewsAreBack) {
    RecordingApp app;
    app.duringPrepare = [&] {
        // A request during start-up is accepted at once but held back. There is room for one, so
        // the second takes the first one's place.
        EXPECT_TRUE(app.OnDDECommand("/notes/first.nbk"));
        EXPECT_TRUE(app.OnDDECommand("/notes/latest.nbk"));  // replaces the first
    };
    ASSERT_TRUE(app.initInstance());
    const auto browserBar = std::find(app.log.begin(), app.log.end(), "CreateBrowserBar");
    const auto opened = std::find(app.log.begin(), app.log.end(), "open /notes/latest.nbk views 1");
    ASSERT_NE(opened, app.log.end());
    // If the browser bar entry were missing, its iterator would be the end of the log and this
    // check would fail too.
    EXPECT_LT(browserBar, opened);
    EXPECT_EQ(app.count("open /notes/latest.nbk views 1"), 1u);
    EXPECT_EQ(app.count("open /notes/first.nbk views 1"), 0u);
}

TEST_F(CInkAppTest, CancelledCloseLeavesTheStoredPlacement) {
    RecordingApp app;
    ASSERT_TRUE(app.initInstance());
    const std::string section = app.PlacementSection();
    EXPECT_EQ(section, "ZOQ\\Scrivo\\Display Settings");

    g_allowClose = false;
    EXPECT_FALSE(app.saveAllModified());
    // The default -999 comes back when nothing is stored, so it shows that the refused close wrote
    // no placement.
    EXPECT_EQ(app.getProfileInt(section, "wp.right", -999), -999);
    EXPECT_EQ(app.count("PrepareToClose"), 0u);

    g_allowClose = true;
    EXPECT_TRUE(app.saveAllModified());
    EXPECT_NE(app.getProfileInt(section, "wp.right", -999), -999);
    // Still one after two attempts: the frame is prepared when the documents have agreed to close,
    // not at the refused attempt.
    EXPECT_EQ(app.count("PrepareToClose"), 1u);
}

TEST_F(CInkAppTest, HelpOpensTheLocalPages) {
    RecordingApp app;
    QWhatsThis::enterWhatsThisMode();
    app.WinHelp(7, 3);
    // Asking for help must also end the What's This mode entered above.
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    ASSERT_FALSE(app.log.empty());
    EXPECT_NE(app.log.back().find("help/Brackwell.html"), std::string::npos) << app.log.back();
}

TEST_F(CInkAppTest, AboutCommandShowsTheAboutBox) {
    RecordingApp app;
    ASSERT_TRUE(app.initInstance());
    bool shown = false;
    // The answer is set before the command runs, because the dialog is open during the command and
    // this function has to close it.
    script.answerDialog(CAboutDlg::kTemplate, [&](ui::Dialog& dialog) {
        shown = dialog.findChild<QLabel*>() != nullptr;  // the template was loaded
        dialog.clickButton(ui::IDOK);
    });
    EXPECT_TRUE(ui::executeCommand(app, CInkApp::kAboutCommand));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(script.unanswered().empty());
}

TEST_F(CInkAppTest, PrintSetUpCommandKeepsTheChoiceForTheSession) {
    RecordingApp app;
    ASSERT_TRUE(app.initInstance());
    // The answers are used in order: this one changes the orientation and accepts, the second
    // looks at what the dialog starts with and cancels.
    script.answerPageSetup([](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return ui::IDOK;
    });
    // Starts as the opposite of the expected value, so the check below fails if the second dialog
    // never opens.
    QPageLayout::Orientation seen = QPageLayout::Portrait;
    script.answerPageSetup([&](QPrinter& printer) {
        seen = printer.pageLayout().orientation();
        return ui::IDCANCEL;
    });
    EXPECT_TRUE(ui::executeCommand(app, CInkApp::kPrintSetupCommand));
    EXPECT_TRUE(ui::executeCommand(app, CInkApp::kPrintSetupCommand));
    EXPECT_EQ(seen, QPageLayout::Landscape);
    ASSERT_NE(app.PrinterSetup(), nullptr);
    EXPECT_TRUE(script.unanswered().empty());
}

}  // namespace
