#pragma once

#include <sys/types.h>

#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/App.h"

class CInkAppDoc;
class CInkCmdLineInfo;
class CInkAppFrame;
class QPrinter;
class CSplash;
class CWindowPlacement;
namespace zoq::platform::bus {
class SingleInstance;
struct InstanceName;
}  // namespace zoq::platform::bus
namespace zoq::platform::ui {
class CommandLineInfo;
class DocTemplate;
class View;
struct Rect;
}  // namespace zoq::platform::ui

// The application base of the main program and the notebook viewer. It fixes
// the order of start-up and shut-down once and leaves every program-specific
// step to thirteen hooks; it keeps an open request that arrives before the
// document can take it, saves the main window's placement when the user
// quits, and opens the help.
class CInkApp : public zoq::platform::ui::App {
    ZOQ_UI_DECLARE_CLASS(CInkApp)

public:
    static constexpr unsigned kAboutCommand = 57664;
    static constexpr unsigned kPrintSetupCommand = 57606;
    static constexpr const char* kHelpFile = "Brackwell.chm";

    CInkApp();
    ~CInkApp() override;

    bool initInstance() override;
    int exitInstance() override;
    bool saveAllModified() override;
    // This start handed its command line to the running instance, which took
    // it: the start succeeded (its exit status is 0).
    bool HandedOver() const { return handedOver_; }

    // An open request handed over by another start: run now when the
    // document has an active item, else kept (the latest wins) until the
    // views are attached at start-up. Always taken.
    virtual bool OnDDECommand(std::string_view command);
    // Leaves context-help mode and opens the help in the browser; the
    // arguments are not used.
    virtual void WinHelp(unsigned long data = 0, unsigned command = 0);

    // A later start's argument vector: parsed at once (refused with string
    // 2500, shown once no dialog runs, when it does not parse), acted on once
    // start-up has acted on its own command line and no dialog or drag is
    // running. Empty arguments only raise the window.
    bool OnHandOver(const QStringList& arguments);
    // Parses and acts on a handed-over command line at once, then raises
    // the main window.
    void OnCommandLineMessage(const std::vector<std::string>& arguments);
    bool IsFirstInstance() const { return instance_ != nullptr; }

    // "<registry key>\<profile>\Display Settings".
    std::string PlacementSection() const;
    const std::string& HelpFilePath() const { return helpFilePath_; }
    const std::string& PendingDDECommand() const { return m_strPendingDDECommand; }
    // The page set-up chosen this session; null before the first set-up.
    QPrinter* PrinterSetup() const { return printer_.get(); }

    // The hooks a program overrides, in the order they are first called.
    virtual const char* GetResourceLibraryName() { return nullptr; }
    virtual bool IsAnotherInstanceRunning() { return false; }
    virtual bool LoadSettings() { return true; }
    virtual std::unique_ptr<zoq::platform::ui::DocTemplate> CreateDocTemplate() { return nullptr; }
    virtual std::unique_ptr<CInkAppFrame> CreateMainFrame() { return nullptr; }
    virtual void RegisterShell() {}
    virtual void UpdateOleRegistry() {}
    virtual bool ParseAppCommandLine(zoq::platform::ui::CommandLineInfo& info);
    virtual bool PrepareTemplate(zoq::platform::ui::CommandLineInfo& info,
                                 zoq::platform::ui::DocTemplate& docTemplate);
    virtual bool ActOnCommandLine(zoq::platform::ui::CommandLineInfo& info, CInkAppDoc& document);
    virtual void SaveSettings() {}
    virtual void ReleaseInstance();
    virtual std::unique_ptr<CWindowPlacement> CreateWindowPlacement();

protected:
    // What start-up needs of the system, one operation each so that a test
    // application can stand in for them.
    // The process's arguments after the program name.
    virtual std::vector<std::string> CommandLineArguments() const;
    // Starts the transfer program from the installation (it keeps to one
    // instance itself); no search path, no shell, the result is not looked at.
    virtual void StartTransferProgram();
    virtual bool ConnectToSessionBus();
    // The start-up picture, or null when there is none.
    virtual std::unique_ptr<CSplash> CreateSplash();
    // Runs an open request through the template; answers whether it opened.
    virtual bool ExecuteOpenRequest(const std::string& path);
    // The desktop's work area, for the first run's placement.
    virtual zoq::platform::ui::Rect WorkArea() const;
    virtual void OpenHelpFile(const std::string& path);

    CSplash* Splash() const { return m_pSplash.get(); }

    enum class InstanceClaim { First, HandedOver, Unanswered };
    // Takes the program's one-instance lock; the first instance publishes
    // the hand-over, a later start hands its arguments to it and says
    // whether it answered.
    InstanceClaim ClaimInstance(const zoq::platform::bus::InstanceName& name);
    // The user id whose calls the running instance takes; tests stand in another.
    virtual uid_t AllowedCaller() const;
    // Start-up has acted on its own command line: the hand-overs kept until
    // now run.
    void MarkCommandLineActed();
    bool CommandLineActed() const { return commandLineActed_; }
    void RaiseMainWindow();
    // Shows the pad the command line names, and its page or the page written
    // at its time; `showPadCommand` is the main frame's command that shows a pad.
    void ActOnPad(const CInkCmdLineInfo& info, CInkAppDoc& document, unsigned showPadCommand);

private:
    bool FailStartup(bool destroyFrame);
    void AttachViews(CInkAppDoc& document, const std::vector<zoq::platform::ui::View*>& views);
    void RestorePlacement(CInkAppFrame& frame);
    void OnAppAbout();
    void OnFilePrintSetup();
    void RunPendingHandOvers();

    std::string helpFilePath_ = kHelpFile;
    std::string m_strPendingDDECommand;
    std::unique_ptr<CSplash> m_pSplash;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<zoq::platform::bus::SingleInstance> instance_;
    bool commandLineActed_ = false;
    bool handedOver_ = false;
    std::vector<std::vector<std::string>> pendingHandOvers_;
};
