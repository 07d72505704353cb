#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "applet/CQVBusyDlg.h"
#include "applet/SlatewiseServices.h"
#include "platform/ui/framework/PropertySheet.h"

// The notepad properties sheet: its five pages share through it the result
// and time of the last device contact, the time of the last reset from the
// defaults file and whether settings changed; around its run it makes the
// defaults file and saves the current-settings file.
class CComTabletSheet : public zoq::platform::ui::PropertySheet {
public:
    CComTabletSheet(const SlatewiseServices& services, const std::string& caption,
                    int startPage = 0);
    ~CComTabletSheet() override;

    const SlatewiseServices& services() const { return services_; }
    CQVBusyDlg& busy() { return *busy_; }

    // Before the pages are built: makes the defaults file when it is missing.
    void ensureDefaultsFile();
    // After the run: saves the current settings when the file is missing or
    // something changed.
    void saveCurrentSettingsIfNeeded();

    void markContact(bool result);
    void markReset();
    void markChanged();

    bool lastResult() const { return lastResult_; }
    bool settingsChanged() const { return settingsChanged_; }
    std::int64_t lastContactTime() const { return lastContactTime_; }
    std::int64_t lastResetTime() const { return lastResetTime_; }

    // The sheet a page lives in, or null.
    static CComTabletSheet* of(const zoq::platform::ui::PropertyPage& page);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class SettingsCall { SaveDefaults, SaveCurrent };
    void writeSettingsFile(unsigned message, SettingsCall call);

    const SlatewiseServices& services_;
    std::unique_ptr<CQVBusyDlg> busy_;
    bool lastResult_ = false;
    bool settingsChanged_ = false;
    std::int64_t lastContactTime_ = 0;
    std::int64_t lastResetTime_ = 0;
};
