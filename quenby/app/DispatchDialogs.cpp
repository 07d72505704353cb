/*
 * Shows what the upload dispatcher has to say through the main window. Messages and system errors
 * go straight to the window's own functions, while the two dialogs are built for one call and run
 * modally inside scopes that count them and blink the tray icon.
 */
#include "quenby/app/DispatchDialogs.h"

#include <utility>

#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/CAppLaunchDlg.h"
#include "quenby/app/CMainWindow.h"
#include "quenby/app/CUnknownInkDlg.h"

namespace ui = zoq::platform::ui;

namespace {

// The tray icon blinks while the dialog waits for the user.
class AttentionScope {
public:
    explicit AttentionScope(CMainWindow& window) : window_(window) { window_.BeginAttention(); }
    ~AttentionScope() { window_.EndAttention(); }
    AttentionScope(const AttentionScope&) = delete;
    AttentionScope& operator=(const AttentionScope&) = delete;

private:
    CMainWindow& window_;
};

}  // namespace

// The window is held by reference and must outlive this object; QuenbyRuntime therefore destroys
// the dialogs before the window.
DispatchDialogs::DispatchDialogs(CMainWindow& window, ProgramStarter start,
                                 std::function<void(const std::string& file)> appendToArchive)
    : window_(window), start_(std::move(start)), appendToArchive_(std::move(appendToArchive)) {}

void DispatchDialogs::showMessage(const std::string& text, bool warning) {
    window_.messageBox(text, warning ? ui::MB_ICONEXCLAMATION : ui::MB_ICONSTOP, nullptr);
}

void DispatchDialogs::showSystemError(std::int64_t code) {
    window_.ShowSystemError(code);
}

void DispatchDialogs::showLaunchPrompt(std::shared_ptr<glyphon::IInkType> type,
                                       const std::string& file) {
    CAppLaunchDlg dialog(window_, std::move(type), GetUploadsFolder(), file, start_);
    // Locals end in reverse order: the blink stops, then the modal count falls, then the dialog
    // goes, also when an exception unwinds.
    const ModalScope modal(window_);
    const AttentionScope attention(window_);
    dialog.doModal();
}

void DispatchDialogs::showUnknownInk(const std::string& typeName, const std::string& file) {
    CUnknownInkDlg dialog(window_, file, typeName, appendToArchive_);
    const ModalScope modal(window_);
    const AttentionScope attention(window_);
    dialog.doModal();
}
