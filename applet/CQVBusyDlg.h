#pragma once

#include "platform/ui/framework/BusyDialog.h"

// The window in which every progress and error message of the program
// appears.
class CQVBusyDlg : public zoq::platform::ui::BusyDialog {
public:
    CQVBusyDlg();
    // Sets the text to resource string `id` and repaints it.
    void setMessage(unsigned id);
};
