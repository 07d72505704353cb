/*
 * Shows the notepad's settings and sends the edited ones back. refreshFromDevice reads the
 * identity fields and hands the state to showDeviceState, which fills the editable controls;
 * applyToDevice later sends those controls' values, or restores the defaults instead. The control
 * handlers mostly record a request and mark the page, so the device is written in the apply step.
 * filling_ keeps the page's own control updates from counting as edits, and userName_ holds the
 * name last shown, for comparison. Saving the defaults file waits for afterApply.
 */
#include "applet/ComDeviceStatePage.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>

#include "applet/CComTabletSheet.h"
#include "applet/SlatewiseIds.h"
#include "applet/SlatewiseResourcesAccess.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/DialogTemplate.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
using zoq::platform::ui::Notify;

enum Control {
    kUserName = 1002,
    kDeviceId = 1003,
    kContrastText = 1012,
    kFirmware = 1019,
    kClock = 1020,
    kContrast = 1023,
    kSetClock = 1036,
    kBootCode = 1044,
    kAllowName = 1051,
    kSecurity = 1072,
    kRestoreDefaults = 1081,
    kSaveAsDefaults = 1082,
    kHidden = 1100,
};

enum Message : unsigned {
    kPercentFormat = 7004,
    kOffline = 7029,
    kRestoreFailed = 7042,
    kSaveFailed = 7043,
    kRestoring = 7063,
};

}  // namespace

// The factor is 100/63, so 63 gives 100 and 32 gives 50.79, which becomes 51 once 0.5 is added and
// the fraction cut.
int contrastPercent(int contrast) {
    // Rounded as the notepad's own settings show it: a half up, then cut.
    const float scaled = static_cast<float>(contrast) * 1.5873016f;
    const double rounded = static_cast<double>(scaled) + 0.5;
    return std::min(100, static_cast<int>(rounded));
}

// Integer division cuts the fraction: 51 gives 3264 / 100 = 32, the contrast that contrastPercent
// shows as 51. 100 would give 64, one above the range, hence the limit of 63. The slider's lowest
// position, 25, gives 16.
std::int16_t contrastFromPercent(int percent) {
    return static_cast<std::int16_t>(std::min(63, percent * 64 / 100));
}

ComDeviceStatePage::ComDeviceStatePage(bool bringToFront, const SlatewiseServices& services)
    : ComSlatewisePage(kTemplate, bringToFront, services, "DpDevWi.htm") {}

bool ComDeviceStatePage::onInitDialog() {
    connectHandlers();
    ComSlatewisePage::onInitDialog();
    if (auto* button = control<QAbstractButton>(kSetClock)) {
        button->setIcon(slatewise::icon(slatewise::kClockIcon));
    }
    // The name stays read-only until the kAllowName box is ticked.
    if (auto* edit = control<QLineEdit>(kUserName)) {
        edit->setReadOnly(true);
    }
    // Narrowing the range may move the slider: that is no change by the user.
    filling_ = true;
    if (auto* slider = control<QSlider>(kContrast)) {
        slider->setRange(25, 100);
    }
    filling_ = false;
    return true;
}

void ComDeviceStatePage::connectHandlers() {
    onNotify(kAllowName, Notify::Clicked, [this] {
        if (auto* edit = control<QLineEdit>(kUserName)) {
            edit->setReadOnly(!isChecked(kAllowName));
        }
    });
    onNotify(kSecurity, Notify::Clicked, [this] {
        securityOn_ = isChecked(kSecurity);
        markModifiedAndPending();
    });
    // Restoring and saving defaults exclude each other: ticking one box disables the other.
    // Unticking enables it again but does not take back the modified mark.
    onNotify(kRestoreDefaults, Notify::Clicked, [this] {
        restoreDefaultsRequested_ = isChecked(kRestoreDefaults);
        enableControl(kSaveAsDefaults, !restoreDefaultsRequested_);
        if (restoreDefaultsRequested_) {
            markModifiedAndPending();
        }
    });
    onNotify(kSaveAsDefaults, Notify::Clicked, [this] {
        saveAsDefaultsRequested_ = isChecked(kSaveAsDefaults);
        enableControl(kRestoreDefaults, !saveAsDefaultsRequested_);
        if (saveAsDefaultsRequested_) {
            markModifiedAndPending();
        }
    });
    // The click only marks the page as having changes to apply; this handler sends nothing.
    onNotify(kSetClock, Notify::Clicked, [this] { markModifiedAndPending(); });
    onNotify(kUserName, Notify::Changed, [this] { onUserNameEdited(); });
    onNotify(kUserName, Notify::KillFocus, [this] { onUserNameEdited(); });
    onNotify(kContrast, Notify::Changed, [this] { onContrastMoved(); });
}

// Runs on each text change and again when the field loses the focus. Only a text that differs from
// the name last shown marks the page, and typing the old name back does not unmark it.
void ComDeviceStatePage::onUserNameEdited() {
    if (!filling_ && controlTextById(kUserName) != userName_) {
        markModifiedAndPending();
    }
}

void ComDeviceStatePage::onContrastMoved() {
    if (filling_) {
        return;
    }
    const auto* slider = control<QSlider>(kContrast);
    const int position = slider != nullptr ? slider->value() : 0;
    setControlTextById(kContrastText, formatMessage("%d %%", {position}));
    markModifiedAndPending();
}

void ComDeviceStatePage::refreshFromDevice() {
    showControl(kHidden, false);
    showControl(kDeviceId, false);
    const auto state = getDeviceState();
    std::int16_t id = 0;
    std::string boot;
    std::string firmware;
    if (deviceOk_ && state) {
        id = readOr(*state, &glyphon::IDuvAdedozState::get_DeviceID, std::int16_t{0});
        boot = readOr(*state, &glyphon::IDuvAdedozState::get_BootCodeVersion, std::string());
        firmware = readOr(*state, &glyphon::IDuvAdedozState::get_FirmwareVersion, std::string());
    } else {
        boot = firmware = resourceString(kOffline);
    }
    // The id is read as a signed 16-bit number; the cast keeps large ones positive, so -1 is shown
    // as 65535.
    deviceId_ = static_cast<std::uint16_t>(id);
    setControlTextById(kDeviceId, std::to_string(deviceId_));
    setControlTextById(kBootCode, boot);
    setControlTextById(kFirmware, firmware);
    showDeviceState(state.get());
}

// `state` may be null. Without a usable notepad the controls are disabled, the contrast is shown
// as 0 and the offline text takes the place of the name.
void ComDeviceStatePage::showDeviceState(glyphon::IDuvAdedozState* state) {
    const bool online = deviceOk_ && state != nullptr;
    for (int id : {int(kContrast), int(kAllowName), int(kSecurity), int(kSetClock),
                   int(kSaveAsDefaults), int(kRestoreDefaults)}) {
        enableControl(id, online);
    }
    int percent = 0;
    std::int32_t clock = 0;
    if (online) {
        using State = glyphon::IDuvAdedozState;
        userName_ = readOr(*state, &State::get_UserName, std::string());
        percent = contrastPercent(readOr(*state, &State::get_Contrast, std::int16_t{0}));
        clock = readOr(*state, &State::get_CurrTimeSecs, std::int32_t{0});
        securityOn_ = readOr(*state, &State::get_SecurityState, std::int32_t{0}) == 1;
    } else {
        // Kept in userName_ too, so that the field's text equals it and does not pass for an edit.
        userName_ = resourceString(kOffline);
        if (state != nullptr) {
            // With a state object but no working notepad, the default time is still read for the
            // clock.
            clock = readOr(*state, &glyphon::IDuvAdedozState::get_DefaultTimeSec, std::int32_t{0});
        }
        securityOn_ = false;
    }
    // The calls below can set off the same change notifications as the user's edits; without the
    // flag, a refresh would mark the page as modified.
    filling_ = true;
    setControlTextById(kClock, notepadClockText(clock));
    setControlTextById(kContrastText, formatMessage(resourceString(kPercentFormat), {percent}));
    if (auto* slider = control<QSlider>(kContrast)) {
        slider->setValue(percent);
    }
    setCheck(kSecurity, securityOn_);
    setControlTextById(kUserName, userName_);
    filling_ = false;
    // Changes still waiting for the notepad keep the page marked after it has been filled again.
    if (pendingDeviceChanges_) {
        setModified(true);
    }
}

void ComDeviceStatePage::applyToDevice(glyphon::IDuvAdedoz& device) {
    // A restore replaces the whole write: contrast, name and security in the controls are not
    // sent, as they would overwrite the restored values.
    if (restoreDefaultsRequested_) {
        restoreDefaults(device);
        return;
    }
    const auto* slider = control<QSlider>(kContrast);
    // The values go one by one, and a failed call stops the rest, so the earlier ones may have
    // reached the notepad already. markChanged is reached only when all three succeeded.
    checkCom(device.setContrast(contrastFromPercent(slider != nullptr ? slider->value() : 0)),
             "IDuvAdedoz");
    checkCom(device.setUserName(controlTextById(kUserName)), "IDuvAdedoz");
    checkCom(device.setSecurityState(securityOn_ ? 1 : 0), "IDuvAdedoz");
    if (CComTabletSheet* sheet = tabletSheet()) {
        sheet->markChanged();
    }
}

// Catches its own failures, so applyToDevice returns normally even when nothing was restored;
// `restored` keeps the sheet from being told of a reset that did not happen.
void ComDeviceStatePage::restoreDefaults(glyphon::IDuvAdedoz& device) {
    busy().setMessage(kRestoring);
    bool restored = false;
    try {
        std::shared_ptr<glyphon::IDuvAdedozSettings> settings;
        const auto manager = glyphonManager(services());
        const auto hr = manager->get_InkDevSettings(&settings);
        comObject(hr, settings, "IDuvAdedozManager");
        checkCom(settings->restoreDefaultsFromFile(&device), "IDuvAdedozSettings");
        restored = true;
    } catch (const std::exception&) {
        // The clock is still set and the page read again.
        showMessage(resourceString(kRestoreFailed));
    }
    // The request is used up whether or not it succeeded, so the next apply does not repeat it
    // unless the box is ticked again.
    restoreDefaultsRequested_ = false;
    setCheck(kRestoreDefaults, false);
    enableControl(kSaveAsDefaults, true);
    CComTabletSheet* sheet = tabletSheet();
    if (restored && sheet != nullptr) {
        sheet->markReset();
        sheet->markChanged();
        // Read after markReset, so that this page has the time of the reset it has just reported.
        resetTimeSeen_ = sheet->lastResetTime();
    }
}

// Writes the defaults file if that was asked for. A failure is only shown; the request is cleared
// either way and the restore box enabled again.
void ComDeviceStatePage::afterApply() {
    if (saveAsDefaultsRequested_) {
        try {
            std::shared_ptr<glyphon::IDuvAdedozSettings> settings;
            const auto manager = glyphonManager(services());
            const auto hr = manager->get_InkDevSettings(&settings);
            comObject(hr, settings, "IDuvAdedozManager");
            checkCom(settings->saveDeviceSettingsToDefaultsFile(), "IDuvAdedozSettings");
        } catch (const std::exception&) {
            flashMessage(resourceString(kSaveFailed));
        }
    }
    saveAsDefaultsRequested_ = false;
    setCheck(kSaveAsDefaults, false);
    enableControl(kRestoreDefaults, true);
}
