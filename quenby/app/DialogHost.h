#pragma once

#include <string_view>

class QWidget;

// What the program's dialogs need of the main window: message boxes with the
// program title that raise the modal count and make the tray icon blink, and
// the modal count around a dialog.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual int messageBox(std::string_view text, unsigned type, QWidget* owner) = 0;
    virtual void beginModal() = 0;
    virtual void endModal() = 0;
};

// Raises the modal count for its lifetime.
class ModalScope {
public:
    explicit ModalScope(DialogHost& host) : host_(host) { host_.beginModal(); }
    ~ModalScope() { host_.endModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    DialogHost& host_;
};
