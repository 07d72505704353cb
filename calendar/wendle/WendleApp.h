#pragma once

#include <memory>
#include <optional>

#include "calendar/wendle/ApplicationSheet.h"
#include "calendar/wendle/WendleProfile.h"
#include "calendar/wendle/WendlePrompter.h"
#include "platform/ipc/FileLock.h"
#include "platform/ui/framework/App.h"

class CMainFrame;

// The tray program: one per session, with its resources, profile and hidden
// frame. (A calendar link file on the command line is run before this is
// made; see main.)
class CWendleApp : public zoq::platform::ui::App {
public:
    bool initInstance() override;
    int exitInstance() override;

    CMainFrame* frame() const;
    // The settings sheet, modal to the hidden frame.
    void openSettingsSheet(CMainFrame& main);

private:
    CalendarDetection detection_ = CalendarDetection::system();
    bool sheetOpen_ = false;
    std::optional<zoq::platform::ipc::FileLock> lock_;
    std::unique_ptr<CWendleProfile> profile_;
    std::unique_ptr<WendlePrompter> prompter_;
};

// The lock that keeps Wendle to one per session.
inline constexpr const char* kWendleMutex = "WENDLE Support Mutex";
