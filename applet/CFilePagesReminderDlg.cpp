#include "applet/CFilePagesReminderDlg.h"

#include <QAbstractButton>

#include "applet/SlatewiseRegistry.h"
#include "platform/registry/Registry.h"

namespace {

namespace reg = zoq::platform::registry;
constexpr int kDoNotRemind = 1101;
constexpr std::string_view kHideValue = "HideNewPadReminder";

}  // namespace

CFilePagesReminderDlg::CFilePagesReminderDlg() : Dialog(kTemplate) {}

void CFilePagesReminderDlg::onOK() {
    const auto* box = control<QAbstractButton>(kDoNotRemind);
    if (box != nullptr && box->isChecked()) {
        reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, slatewise::kPropertiesKey);
        if (key) {
            key.setDword(kHideValue, 1);
        }
    }
    Dialog::onOK();
}

bool CFilePagesReminderDlg::isHidden() {
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, slatewise::kPropertiesKey, reg::KEY_READ);
    return key && key.queryDword(kHideValue).value_or(0) != 0;
}
