#pragma once

#include <QColor>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

// Message boxes and the common dialogs (file, colour). Each goes through the
// installed UiScript when a test has one, else through Qt's own dialogs.
namespace zoq::platform::ui {

// Message box types and answers, with the values callers already use.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows `text` and answers the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
int messageBox(std::string_view text, unsigned type = MB_OK, std::string_view caption = {},
               QWidget* owner = nullptr);

struct FileDialogRequest {
    bool open = true;  // open, else save as
    std::string title;
    std::string fileName;  // proposed name or folder
    std::string filter;    // Qt filter text: "Notebooks (*.nbk);;All files (*)"
};
// A filter text in the Windows form ("Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png||":
// pairs of a description and its patterns) in Qt's form ("Bitmap (*.bmp);;PNG
// (*.png)"). A description that does not show its patterns gets them.
std::string qtFileFilter(std::string_view windowsFilter);

// The chosen path, or nothing when cancelled or failed.
std::optional<std::string> fileDialog(const FileDialogRequest& request, QWidget* owner = nullptr);

// A file dialog's outcome with its error: the common dialogs' code when the
// dialog failed instead of answering (12290: the proposed name is not a valid
// file name), else 0. Qt's dialog reports no errors, so only a test's script
// can answer one.
struct FileDialogResult {
    std::optional<std::string> path;
    unsigned long error = 0;
};
FileDialogResult fileDialogResult(const FileDialogRequest& request, QWidget* owner = nullptr);

// The chosen colour, or nothing when cancelled.
std::optional<QColor> colorDialog(QColor initial, QWidget* owner = nullptr);

// The desktop's alert sound (`type` is the message-box icon it stands for).
void messageBeep(unsigned type = 0);
// Test only: `hook` hears every beep instead of the desktop (empty: none).
void setBeepHookForTesting(std::function<void(unsigned)> hook);

}  // namespace zoq::platform::ui
