#pragma once

#include <string>
#include <string_view>

#include "platform/ui/framework/Dialog.h"

// A modeless window that tells the user what the program is waiting for: a
// dialog from a template with one text control. Showing it centres it on its
// parent, sets the wait cursor and paints it at once, so that it is seen
// before the blocking call that follows; setting the text repaints it too.
namespace zoq::platform::ui {

class BusyDialog : public Dialog {
    ZOQ_UI_DECLARE_CLASS(BusyDialog)

public:
    // `defaultText` is shown when no text was set before the window was made.
    BusyDialog(int templateId, int textControlId, std::string defaultText = {});
    ~BusyDialog() override;

    // Makes the (hidden) window; `parent` is the window it centres on.
    bool createBusy(QWidget* parent);
    bool isCreated() const { return created_; }

    void setText(std::string_view text);
    const std::string& text() const { return text_; }

    void showBusy();
    void hideBusy();

    bool onInitDialog() override;

protected:
    bool event(QEvent* event) override;

private:
    void paintNow();
    int textControlId_;
    std::string defaultText_;
    std::string text_;
    QWidget* centreOn_ = nullptr;
    bool created_ = false;
    bool cursorSet_ = false;
};

}  // namespace zoq::platform::ui
