#pragma once

#include <string>

#include "platform/ui/framework/Dialog.h"

// The about box: dialog template 100, with the suite's version and the
// commit it was built from under the template's text.
class CAboutDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int kTemplate = 100;
    explicit CAboutDlg(QWidget* parent = nullptr) : Dialog(kTemplate, parent) {}

    // "Version 1.0 (commit 0123abc)".
    static std::string VersionText();

    bool onInitDialog() override;
};
