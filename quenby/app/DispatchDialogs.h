#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "quenby/app/LaunchCommands.h"
#include "quenby/app/UploadDispatcher.h"

class CMainWindow;

// The dispatch as the user meets it: boxes and dialogs with the program
// title, each with the modal count raised and the tray icon blinking, and no
// owner window (the main window is never shown).
class DispatchDialogs : public DispatchView {
public:
    DispatchDialogs(CMainWindow& window, ProgramStarter start,
                    std::function<void(const std::string& file)> appendToArchive);

    void showMessage(const std::string& text, bool warning) override;
    void showSystemError(std::int64_t code) override;
    void showLaunchPrompt(std::shared_ptr<glyphon::IInkType> type,
                          const std::string& file) override;
    void showUnknownInk(const std::string& typeName, const std::string& file) override;

private:
    CMainWindow& window_;
    ProgramStarter start_;
    std::function<void(const std::string& file)> appendToArchive_;
};
