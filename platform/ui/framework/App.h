#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/CmdTarget.h"

class QWidget;

namespace zoq::platform {
class ResourceLibrary;
}

// The application object: one per program, made before the event loop.
// run() calls initInstance(); when that answers true it runs the event loop
// and then exitInstance(). It owns the main window, the document templates
// and the resource library, runs idle processing (command state of the main
// frame's bars) when the event loop is about to wait after input, and is the
// last target of command routing.
namespace zoq::platform::ui {

class DocTemplate;

class App : public CmdTarget {
    ZOQ_UI_DECLARE_CLASS(App)

public:
    App();
    ~App() override;

    static App* instance();

    virtual bool initInstance() { return true; }
    virtual int exitInstance();
    // Needs a QApplication. Takes the user's pointer settings, then starts.
    // Answers the exit code; 1 when start-up failed.
    int run();

    // The user's double-click time ("DoubleClickSpeed" under HKEY_CURRENT_USER
    // "Control Panel\Mouse", as the notepad settings write it) becomes the
    // program's double-click interval. Nothing outside the program changes.
    static void applyPointerSettings();

    // Loads the program's resource library by name ("QVResources.dll") and
    // makes it the process's current one: its strings, pictures and Qt
    // resources (menus, tool bars, dialog templates). When it cannot be
    // loaded, shows `missingMessage` (a "%s" in it becomes the name) with a
    // stop icon and answers false: the program does not start.
    bool loadResourceLibrary(std::string_view name, std::string_view missingMessage);
    bool hasResourceLibrary() const { return resources_ != nullptr; }

    // Settings by section and entry, below HKEY_CURRENT_USER
    // "Software\<registry key>\<profile name>\<section>".
    void setRegistryKey(std::string_view key) { registryKey_ = std::string(key); }
    void setProfileName(std::string_view name) { profileName_ = std::string(name); }
    const std::string& registryKey() const { return registryKey_; }
    const std::string& profileName() const { return profileName_; }
    int getProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    bool writeProfileInt(std::string_view section, std::string_view entry, int value);
    std::string getProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    bool writeProfileString(std::string_view section, std::string_view entry,
                            std::string_view value);

    // The main window; the application owns it from here on.
    void setMainWindow(std::unique_ptr<QWidget> window);
    QWidget* mainWindow() const { return mainWindow_.get(); }
    void destroyMainWindow();

    void addDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    DocTemplate* firstDocTemplate() const;
    const std::vector<std::unique_ptr<DocTemplate>>& docTemplates() const { return templates_; }

    // The recent-file list, most recent first; a path already in it moves to the front.
    virtual void addToRecentFileList(std::string_view path);
    const std::vector<std::string>& recentFiles() const { return recentFiles_; }

    // Asks every modified document; false when the user cancels.
    virtual bool saveAllModified();
    // Leaves the event loop with `code` once control returns to it.
    void quit(int code = 0);
    int exitCode() const { return exitCode_; }

    // Idle work; answers true to be called again before waiting. Base: updates
    // the command state of the main frame's bars.
    virtual bool onIdle(int count);
    // Runs idle processing at once (tests).
    void runIdle();

private:
    class IdleHook;
    std::shared_ptr<const zoq::platform::ResourceLibrary> resources_;
    std::unique_ptr<QWidget> mainWindow_;
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    std::unique_ptr<IdleHook> idle_;
    std::vector<std::string> recentFiles_;
    std::string registryKey_;
    std::string profileName_;
    int exitCode_ = 0;
};

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace zoq::platform::ui
