#pragma once

#include "platform/ui/framework/Dialog.h"

// The reminder shown when the user asks for a new pad, until the user asks
// not to see it again.
class CFilePagesReminderDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int kTemplate = 157;

    CFilePagesReminderDlg();
    void onOK() override;

    // True once the user asked not to be reminded again.
    static bool isHidden();
};
