#pragma once

#include "platform/ui/framework/Dialog.h"

// The about box: dialog template 100, with nothing of its own.
class CAboutDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int kTemplate = 100;
    explicit CAboutDlg(QWidget* parent = nullptr) : Dialog(kTemplate, parent) {}
};
