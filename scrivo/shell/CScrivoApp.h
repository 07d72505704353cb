#pragma once

#include <QStringList>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework/DocTemplate.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/shell/CInkAppFrame.h"
#include "scrivo/shell/CWindowPlacement.h"

class CInkCmdLineInfo;
class CMainFrame;
class CScrivoDoc;
namespace zoq::platform::ui {
class Menu;
}

// The main program's application: one instance per user, the registry names
// and settings, the document template with the thumbnail window first (a
// page window when the command line names a page), the main frame, and
// what a command line, its own or a later start's, names: a notebook file,
// a pad, a page or a time.
class CScrivoApp : public CInkApp {
    ZOQ_UI_DECLARE_CLASS(CScrivoApp)

public:
    static constexpr const char* kResourceLibrary = "QVResources.dll";
    static constexpr const char* kInstanceLock = "Scrivello Pro Mutex";
    static constexpr const char* kBusName = "com.zoq.Scrivo";
    static constexpr const char* kObjectPath = "/com/zoq/Scrivo";
    static constexpr unsigned kMainResource = 128;
    static constexpr unsigned kTemplateResource = 129;
    static constexpr unsigned kRegistryKey = 2003;
    static constexpr unsigned kProfileName = 2004;
    static constexpr unsigned kAppTitle = 0xE000;
    static constexpr unsigned kCommandLineMessage = 2500;
    static constexpr unsigned kReadFailedMessage = 2552;
    static constexpr unsigned ID_FILE_OPEN = 57601;
    static constexpr unsigned ID_APP_EXIT = 57665;
    static constexpr unsigned ID_FILE_MRU_FIRST = 57616;
    static constexpr unsigned ID_FILE_MRU_LAST = 57619;
    static constexpr std::size_t kRecentCount = 4;
    static constexpr std::size_t kRecentDisplayLength = 30;
    static constexpr const char* kRecentSection = "Recent File List";
    static constexpr const char* kRecentEntry = "File%d";
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kPreviewPages = "PreviewPages";
    static constexpr const char* kFileFilter = "Notebooks (*.nbk);;All files (*)";

    CScrivoApp();
    ~CScrivoApp() override;

    bool initInstance() override;
    // Deletes the attachments mailed during the run, then ends as the base does.
    int exitInstance() override;
    // The session ends (SIGTERM, SIGINT, SIGHUP): nobody answers a question
    // now, so every notebook's unsaved changes stay in its back-up, which the
    // next start offers to restore, and the program quits with 0.
    void EndSession();

    const char* GetResourceLibraryName() override { return kResourceLibrary; }
    bool IsAnotherInstanceRunning() override;
    bool LoadSettings() override;
    std::unique_ptr<zoq::platform::ui::DocTemplate> CreateDocTemplate() override;
    std::unique_ptr<CInkAppFrame> CreateMainFrame() override;
    bool PrepareTemplate(zoq::platform::ui::CommandLineInfo& info,
                         zoq::platform::ui::DocTemplate& docTemplate) override;
    bool ActOnCommandLine(zoq::platform::ui::CommandLineInfo& info, CInkAppDoc& document) override;
    void SaveSettings() override;
    std::unique_ptr<CWindowPlacement> CreateWindowPlacement() override;

    void addToRecentFileList(std::string_view path) override;
    // The recent files by entry, most recent first; empty entries stay empty.
    const std::array<std::string, kRecentCount>& RecentFileList() const { return recent_; }
    // The menu text of a recent file: the path, shortened to the display length.
    static std::string RecentFileMenuName(const std::string& path);
    void SetPreviewPages(int pages) { previewPages_ = pages; }
    int PreviewPages() const { return previewPages_; }
    // The settings root: registry key and profile name.
    std::string SettingsRoot() const;

    // Puts the recent files into a menu in place of the items of their commands.
    void FillRecentFileMenu(zoq::platform::ui::Menu& menu) const;

protected:
    // Whether the settings store is read at start (tests turn it off to keep
    // their own values).
    virtual bool RunFirstRunStep();
    // Tracks every named label type with the labels preferences.
    virtual void TrackLabelTypes();

private:
    void ActOnFile(const CInkCmdLineInfo& info, CScrivoDoc& document);
    void ShowDefaultNotebookWithoutLivePad(CScrivoDoc& document);
    void OnFileOpen();
    void OpenRecentFile(unsigned commandId);

    std::array<std::string, kRecentCount> recent_;
    int previewPages_ = 0;
    const zoq::platform::ui::RuntimeClass* savedFrameClass_ = nullptr;
    const zoq::platform::ui::RuntimeClass* savedViewClass_ = nullptr;
};
