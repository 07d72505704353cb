#include "applet/CComTabletSheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <QEvent>

#include "applet/SlatewiseIds.h"
#include "device/glyphon/settings/SettingsPaths.h"

namespace {

// Opens the file for reading and writing without creating it, as the test
// for an existing settings file.
bool settingsFileOpens(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

CComTabletSheet::CComTabletSheet(const SlatewiseServices& services, const std::string& caption,
                                 int startPage)
    : PropertySheet(caption, nullptr, startPage),
      services_(services),
      busy_(std::make_unique<CQVBusyDlg>()) {
    // Made before the sheet has a window: it has no parent to centre on.
    busy_->createBusy(nullptr);
}

CComTabletSheet::~CComTabletSheet() = default;

CComTabletSheet* CComTabletSheet::of(const zoq::platform::ui::PropertyPage& page) {
    return dynamic_cast<CComTabletSheet*>(page.sheet());
}

void CComTabletSheet::markContact(bool result) {
    lastResult_ = result;
    lastContactTime_ = services_.now();
}

void CComTabletSheet::markReset() {
    lastResetTime_ = services_.now();
}

void CComTabletSheet::markChanged() {
    settingsChanged_ = true;
}

void CComTabletSheet::ensureDefaultsFile() {
    if (settingsFileOpens(glyphon::defaultSettingsFilePath())) {
        return;
    }
    writeSettingsFile(slatewise::kCreatingDefaults, SettingsCall::SaveDefaults);
}

void CComTabletSheet::saveCurrentSettingsIfNeeded() {
    if (settingsFileOpens(glyphon::currentSettingsFilePath()) && !settingsChanged_) {
        return;
    }
    writeSettingsFile(slatewise::kSavingCurrent, SettingsCall::SaveCurrent);
}

void CComTabletSheet::writeSettingsFile(unsigned message, SettingsCall call) {
    busy_->setMessage(message);
    busy_->showBusy();
    try {
        std::shared_ptr<glyphon::IDuvAdedozSettings> settings;
        const auto manager = glyphonManager(services_);
        const auto hr = manager->get_InkDevSettings(&settings);
        comObject(hr, settings, "IDuvAdedozManager");
        checkCom(call == SettingsCall::SaveDefaults
                     ? settings->saveDeviceSettingsToDefaultsFile()
                     : settings->saveUsersCurrentSettingsFromDeviceToFile(),
                 "IDuvAdedozSettings");
    } catch (const std::exception&) {
        busy_->setMessage(slatewise::kSettingsFileFailed);
        services_.sleep(slatewise::kMessageMs);
    }
    busy_->hideBusy();
}

void CComTabletSheet::changeEvent(QEvent* event) {
    PropertySheet::changeEvent(event);
    // Activating the program brings the sheet to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        raise();
    }
}
