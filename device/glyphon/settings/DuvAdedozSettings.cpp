/*
 * Carries a notepad's settings between the device and a settings file, using either the user's
 * current path or the default path. Restoring reads the file, finds a device if none was given,
 * and lets applySettings send the values; saving hands the file a function that reads the device
 * state. Device, state and paths come through the SettingsAccess functions, so they can be
 * replaced without touching this logic. Failures and exceptions in restore and save end as
 * E_INVALIDARG.
 */
#include "device/glyphon/settings/DuvAdedozSettings.h"

#include <exception>

#include "device/glyphon/manager/DuvAdedozManager.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/settings/SettingsPaths.h"
#include "device/kxmouse/KxMouse.h"

namespace glyphon {
namespace {

namespace com = zoq::platform::com;
using Position = Lumora::DuvAdedozState::MenuPosition;

// The menu object lives on the stack and lasts only for this call.
HRESULT sendMenu(IDuvAdedoz& device, const Lumora::DeviceMenu& menu, std::int32_t index) {
    CDuvAdedozMenu object;
    object.replaceMenu(menu);
    return device.setDeviceMenu(&object, Variant::fromI4(index));
}

}  // namespace

SettingsAccess SettingsAccess::system() {
    SettingsAccess access;
    access.readState = SettingsFile::readDeviceState;
    access.device = [](std::shared_ptr<IDuvAdedoz>* device) {
        // The manager goes with this call; the device object then holds an
        // expired handle, so the restore keeps the manager until it ends.
        auto manager = std::make_shared<CDuvAdedozManager>();
        const HRESULT hr = manager->get_DuvAdedoz(device);
        if (SUCCEEDED(hr) && *device) {
            // The new pointer's deleter frees nothing itself; it just holds the real device and
            // its manager. Both are released when the last copy of the pointer goes.
            auto keep = *device;
            *device = std::shared_ptr<IDuvAdedoz>(keep.get(), [keep, manager](IDuvAdedoz*) {});
        }
        return hr;
    };
    access.currentPath = currentSettingsFilePath;
    access.defaultPath = defaultSettingsFilePath;
    return access;
}

CDuvAdedozSettings::CDuvAdedozSettings(SettingsAccess access) : access_(std::move(access)) {}

HRESULT applySettings(const SettingsFile& file, IDuvAdedoz& device) {
    KxTabletSetButtonMapInfo(0, file.penDownMapping(), 0);
    writeTabletMouseSettings(file.mouseSettings());
    // Called after the mapping and the registry values are written, so anything that rereads them
    // at this point gets the new ones.
    KxTabletSettingsChanged();
    const Lumora::DuvAdedozState& state = file.state();
    device.setContrast(state.getContrast());
    device.setUploadType(state.getUploadType());
    device.setSecurityState(state.getSecurityState() ? 1 : 0);
    device.setUserName(state.getUserName().getString());
    // The right menu goes to the folder index and the left one to the task index. If the right one
    // fails, the left is not sent and the tablet mode is not set, but the values sent before stay
    // on the device.
    if (FAILED(sendMenu(device, state.getMenu(Position::RIGHT_MENU), IDuvAdedoz::kFolderMenu)) ||
        FAILED(sendMenu(device, state.getMenu(Position::LEFT_MENU), IDuvAdedoz::kTaskMenu))) {
        return com::E_INVALIDARG;
    }
    device.setTabletMode(state.getTabletMode() ? 1 : 0);
    return S_OK;
}

HRESULT CDuvAdedozSettings::restore(const std::filesystem::path& path, IDuvAdedoz* given) {
    try {
        // The whole file is read before the notepad is touched.
        SettingsFile file(path, SettingsFile::Access::read);
        file.read();
        // Declared outside the branch so that a device made here, and the manager it keeps, last
        // until applySettings has returned.
        std::shared_ptr<IDuvAdedoz> made;
        IDuvAdedoz* device = given;
        if (device == nullptr) {
            if (FAILED(access_.device(&made)) || !made) {
                return com::E_INVALIDARG;
            }
            device = made.get();
        }
        return applySettings(file, *device);
    } catch (const std::exception&) {
        // Turns an exception, such as one from reading the file, into a result code, as callers of
        // these methods expect an HRESULT.
        return com::E_INVALIDARG;
    }
}

HRESULT CDuvAdedozSettings::save(const std::filesystem::path& path) {
    try {
        SettingsFile file(path, SettingsFile::Access::write);
        // Passes the reader itself, not a state, so it is up to the file when the device is read.
        file.write(access_.readState);
        return S_OK;
    } catch (const std::exception&) {
        return com::E_INVALIDARG;
    }
}

HRESULT CDuvAdedozSettings::restoreUsersCurrentSettingsFromFileToDevice() {
    return restore(access_.currentPath(), nullptr);
}

HRESULT CDuvAdedozSettings::saveUsersCurrentSettingsFromDeviceToFile() {
    return save(access_.currentPath());
}

HRESULT CDuvAdedozSettings::restoreDefaultsFromFile(IDuvAdedoz* device) {
    // Null is refused here because restore would take it as a request to find a device itself.
    if (device == nullptr) {
        return com::E_INVALIDARG;
    }
    return restore(access_.defaultPath(), device);
}

HRESULT CDuvAdedozSettings::saveDeviceSettingsToDefaultsFile() {
    return save(access_.defaultPath());
}

}  // namespace glyphon
