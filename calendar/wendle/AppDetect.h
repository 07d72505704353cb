#pragma once

#include <QWidget>

#include "calendar/wendle/ApplicationSheet.h"
#include "calendar/wendle/WendleProfile.h"
#include "platform/ui/framework/Dialog.h"

// Tells the user that Wendle can serve a calendar product it has just found,
// and offers the settings. Its check box asks not to be told again.
class CAppDetect : public zoq::platform::ui::Dialog {
public:
    static constexpr int kTemplate = 134;
    static constexpr int kDontShowAgain = 1034;

    explicit CAppDetect(QWidget* owner) : Dialog(kTemplate, owner) {}

    // The check box counts however the dialog is closed.
    void onOK() override;
    void onCancel() override;
    bool dontShowAgain() const { return dontShowAgain_; }

private:
    void keepCheck();
    bool dontShowAgain_ = false;
};

// The first-run detection, on the UI thread at each finished transfer: the
// calendar products (groupware, planner, Outlook) that are installed and that
// the user was not told of yet are marked "checked", and the user is told of
// them once. True when the user asked for the settings sheet.
bool DetectNewCalendars(const CWendleProfile& profile, const CalendarDetection& detection,
                        QWidget* owner);
