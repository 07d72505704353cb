/*
 * Looks up a folder entry on the notepad's menu by name and, for a replacement, writes the entry
 * back under its new name and sends the menu to the device. Both jobs first walk the object path
 * with OpenDeviceFolderMenu, then read entries one at a time through readEntry until the first
 * match. The server counts entries from 1, while callers get positions counted from 0. A
 * replacement has a fixed order: rewrite the entry, upload, send the menu, save the settings; a
 * failure before the save ends the call with both result flags false.
 */
#include "scrivo/shell/DeviceFolderMenu.h"

#include "platform/ui/framework/App.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

using glyphon::FAILED;
using glyphon::HRESULT;

constexpr unsigned kFolderTypeString = 2535;

// A property get: its code, or E_POINTER when it answered no object.
template <class T, class Get>
HRESULT getObject(Get get, std::shared_ptr<T>& out) {
    const HRESULT hr = get(&out);
    if (FAILED(hr)) {
        return hr;
    }
    // Success with a null object becomes a failure here, so callers can dereference the result
    // after testing FAILED alone.
    return out ? hr : glyphon::E_POINTER;
}

// The folder entry at `index` (1-based) when its name matches `name`.
struct Entry {
    std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
    std::string type;
    bool matches = false;
};

// Fetches the item, then its type and name, stopping at the first failure. The item and type stay
// in `entry` because a replacement needs them again for SetMenuItem.
HRESULT readEntry(glyphon::IDuvAdedozMenu& menu, std::int32_t index, const std::string& name,
                  Entry& entry) {
    if (HRESULT hr = getObject<glyphon::IDuvAdedozMenuItem>(
            [&](auto* item) { return menu.get_Item(index, item); }, entry.item);
        FAILED(hr)) {
        return hr;
    }
    std::string itemName;
    if (HRESULT hr = entry.item->get_Type(&entry.type); FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = entry.item->get_Name(&itemName); FAILED(hr)) {
        return hr;
    }
    // Both tests must hold: an entry of another type that happens to carry the same name is passed
    // over.
    entry.matches = IsDeviceFolderType(entry.type) && SameDeviceFolderName(itemName, name);
    return glyphon::S_OK;
}

}  // namespace

HRESULT OpenDeviceFolderMenu(glyphon::IApplication* application, DeviceFolderMenu& out) {
    if (application == nullptr) {
        return glyphon::E_POINTER;
    }
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    std::shared_ptr<glyphon::IDuvAdedozState> state;
    HRESULT hr = getObject<glyphon::IDuvAdedozManager>(
        [&](auto* p) { return application->get_DuvAdedozManager(p); }, manager);
    // Each step runs only if the one before it succeeded, so the first failing code is the one
    // returned. `out.device` may already be set when a later step fails; use `out` only after
    // success.
    if (!FAILED(hr)) {
        hr = getObject<glyphon::IDuvAdedoz>([&](auto* p) { return manager->get_DuvAdedoz(p); },
                                            out.device);
    }
    if (!FAILED(hr)) {
        hr = getObject<glyphon::IDuvAdedozState>(
            [&](auto* p) { return out.device->get_DuvAdedozState(p); }, state);
    }
    if (!FAILED(hr)) {
        hr = getObject<glyphon::IDuvAdedozMenu>([&](auto* p) { return state->get_FolderMenu(p); },
                                                out.menu);
    }
    return hr;
}

bool IsDeviceFolderType(std::string_view type) {
    return SameDeviceFolderName(type, LoadResourceString(kFolderTypeString));
}

bool SameDeviceFolderName(std::string_view a, std::string_view b) {
    return lowerCaseText(a) == lowerCaseText(b);
}

int FindDeviceFolderItem(const GlyphonSource& glyphon, const std::string& name) {
    zoq::platform::ui::WaitCursor wait;
    // Calling an empty std::function would throw, so an unset source is treated like a server that
    // cannot be reached.
    const std::shared_ptr<glyphon::IApplication> application = glyphon ? glyphon() : nullptr;
    DeviceFolderMenu folders;
    std::int32_t count = 0;
    // The order matters: `folders.menu` is null until the walk has succeeded, and || keeps
    // get_Count from running before that.
    if (FAILED(OpenDeviceFolderMenu(application.get(), folders)) ||
        FAILED(folders.menu->get_Count(&count))) {
        return -2;
    }
    for (std::int32_t index = 1; index <= count; ++index) {
        Entry entry;
        if (FAILED(readEntry(*folders.menu, index, name, entry))) {
            return -2;
        }
        if (entry.matches) {
            // Entries of other types count towards the position: a match at menu index 3 returns
            // 2, whatever the first two entries are.
            return index - 1;
        }
    }
    return -1;
}

DeviceFolderReplace ReplaceDeviceFolderItem(const GlyphonSource& glyphon,
                                            const std::string& oldName,
                                            const std::string& newName) {
    zoq::platform::ui::WaitCursor wait;
    std::shared_ptr<glyphon::IApplication> application = glyphon ? glyphon() : nullptr;
    DeviceFolderMenu folders;
    std::int32_t count = 0;
    if (FAILED(OpenDeviceFolderMenu(application.get(), folders)) ||
        FAILED(folders.menu->get_Count(&count))) {
        return {};
    }
    for (std::int32_t index = 1; index <= count; ++index) {
        Entry entry;
        if (FAILED(readEntry(*folders.menu, index, oldName, entry))) {
            return {};
        }
        if (!entry.matches) {
            continue;
        }
        // SetMenuItem takes the whole entry, so its id, immediacy, mode and type are read first
        // and passed back unchanged; only the name differs.
        std::int16_t id = 0;
        std::int16_t immediacy = 0;
        std::int16_t mode = 0;
        if (FAILED(entry.item->get_Id(&id)) || FAILED(entry.item->get_immediacy(&immediacy)) ||
            FAILED(entry.item->get_mode(&mode)) ||
            FAILED(folders.menu->SetMenuItem(index, newName, entry.type, mode, immediacy, id))) {
            return {};
        }
        // What the notepad holds comes over before its menu changes under it.
        if (FAILED(folders.device->incrUpload())) {
            return {};
        }
        if (FAILED(folders.device->setDeviceMenu(folders.menu.get(),
                                                 glyphon::IDuvAdedoz::kFolderMenu))) {
            return {};
        }
        break;
    }
    // Reached after the menu was sent and also when nothing matched. The application is asked for
    // afresh, and the path to the settings starts from it again.
    application = glyphon ? glyphon() : nullptr;
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    std::shared_ptr<glyphon::IDuvAdedozSettings> settings;
    const bool saved =
        application &&
        !FAILED(getObject<glyphon::IDuvAdedozManager>(
            [&](auto* p) { return application->get_DuvAdedozManager(p); }, manager)) &&
        !FAILED(getObject<glyphon::IDuvAdedozSettings>(
            [&](auto* p) { return manager->get_InkDevSettings(p); }, settings)) &&
        !FAILED(settings->saveUsersCurrentSettingsFromDeviceToFile());
    return {true, saved};
}
