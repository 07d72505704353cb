/*
 * Looks for installed calendar products that are not yet marked as checked, records the new ones
 * in the profile and shows one dialog for all of them. Each product has its own mark in its own
 * section, while a single value in the configuration section switches the whole detection off.
 */
#include "calendar/wendle/AppDetect.h"

#include <QAbstractButton>
#include <string_view>

#include "platform/ui/framework/CommonDialogs.h"

void CAppDetect::onOK() {
    // Kept before the base class closes the dialog, so that DetectNewCalendars can ask for it
    // after doModal.
    keepCheck();
    Dialog::onOK();
}

void CAppDetect::onCancel() {
    keepCheck();
    Dialog::onCancel();
}

void CAppDetect::keepCheck() {
    const auto* box = control<QAbstractButton>(kDontShowAgain);
    dontShowAgain_ = box != nullptr && box->isChecked();
}

bool DetectNewCalendars(const CWendleProfile& profile, const CalendarDetection& detection,
                        QWidget* owner) {
    const int showDialog = profile.GetProfileInt(kSectionConfig, kValueShowDialog, 1);
    if (showDialog == 0) {
        return false;
    }
    const struct {
        std::string_view section;
        std::function<bool()> detect;
    } products[] = {
        {kSectionQuiren, detection.quiren},
        {kSectionAlmanor, [&detection] { return detection.almanor && detection.almanor().found; }},
        // On the UI thread here: the check must be over before the run starts.
        {kSectionOutlook, detection.outlook},
    };
    bool allChecked = true;
    bool newlyFound = false;
    for (const auto& product : products) {
        if (profile.GetProfileInt(product.section, kValueChecked, 0) != 0) {
            continue;
        }
        allChecked = false;
        // A product that is already enabled is marked without telling the user. One that is not
        // found stays unmarked and is looked for again next time.
        if (profile.GetProfileInt(product.section, kValueEnable, 0) != 0) {
            profile.WriteProfileInt(product.section, kValueChecked, 1);
        } else if (product.detect && product.detect()) {
            profile.WriteProfileInt(product.section, kValueChecked, 1);
            newlyFound = true;
        }
    }
    // True only if all marks were there before this call, so the call that sets the last mark does
    // not switch detection off.
    if (allChecked) {
        profile.WriteProfileInt(kSectionConfig, kValueShowDialog, 0);
    }
    if (!newlyFound) {
        return false;
    }
    CAppDetect dialog(owner);
    const int answer = dialog.doModal();
    profile.WriteProfileInt(kSectionConfig, kValueShowDialog,
                            dialog.dontShowAgain() ? 0 : showDialog);
    return answer == zoq::platform::ui::IDOK;
}
