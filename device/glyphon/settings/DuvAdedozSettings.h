#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/settings/SettingsFile.h"

namespace glyphon {

// Where the settings object finds the notepad and the files; tests put
// simulated notepads and their own folders in.
struct SettingsAccess {
    SettingsFile::StateReader readState;
    // A device object for a restore of the current settings.
    std::function<HRESULT(std::shared_ptr<IDuvAdedoz>*)> device;
    std::function<std::filesystem::path()> currentPath;
    std::function<std::filesystem::path()> defaultPath;

    static SettingsAccess system();
};

// Moves the notepad's settings between the notepad and the two settings
// files. Every method answers S_OK, or E_INVALIDARG for any failure.
class CDuvAdedozSettings final : public IDuvAdedozSettings {
public:
    explicit CDuvAdedozSettings(SettingsAccess access = SettingsAccess::system());

    HRESULT restoreUsersCurrentSettingsFromFileToDevice() override;
    HRESULT saveUsersCurrentSettingsFromDeviceToFile() override;
    HRESULT restoreDefaultsFromFile(IDuvAdedoz* device) override;
    HRESULT saveDeviceSettingsToDefaultsFile() override;

private:
    HRESULT restore(const std::filesystem::path& path, IDuvAdedoz* given);
    HRESULT save(const std::filesystem::path& path);

    SettingsAccess access_;
};

// Applies a settings file that was read whole to `device`, in the order a
// restore keeps: pen-down mapping, mouse settings, contrast, upload type,
// security, user name, folder menu, task menu, tablet mode. A menu that
// cannot be sent stops it there.
HRESULT applySettings(const SettingsFile& file, IDuvAdedoz& device);

}  // namespace glyphon
