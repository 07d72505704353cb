/*
 * Serves the notepad's state block to callers through the client interface, field by field. Gets
 * copy values out of state_, and puts change only state_, so a caller reads, alters and then hands
 * the whole object to the device. Menus go out as new CDuvAdedozMenu objects and are taken back
 * only as that class. The on/off puts take 1 as on and everything else as off.
 */
#include "device/glyphon/state/DuvAdedozState.h"

#include <cstring>

#include "device/glyphon/Answer.h"
#include "device/glyphon/app/LanguageResources.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"
#include "device/lumora/Cp1252.h"
#include "device/lumora/DeviceTime.h"

namespace glyphon {
namespace {

namespace com = zoq::platform::com;
using Position = Lumora::DuvAdedozState::MenuPosition;

// A four-character version field up to its first zero byte.
std::string versionText(const std::uint8_t* field) {
    const auto* chars = reinterpret_cast<const char*>(field);
    // Four full characters leave no room for a zero, so the search is held to the field: "1.23"
    // gives all four, while "1.2" and a zero give three.
    return Lumora::fromCp1252(std::string_view(chars, strnlen(chars, 4)));
}

const CDuvAdedozMenu* ownMenu(IDuvAdedozMenu* menu) {
    // Null comes out for a null menu and for a menu of another class alike, so both menu puts
    // answer E_POINTER for either.
    return dynamic_cast<const CDuvAdedozMenu*>(menu);
}

}  // namespace

HRESULT CDuvAdedozState::menuCopy(Position position, std::shared_ptr<IDuvAdedozMenu>* menu) const {
    if (menu == nullptr) {
        return E_POINTER;
    }
    // A new object for each call: changing it leaves state_ alone until the menu is put back.
    auto copy = std::make_shared<CDuvAdedozMenu>();
    copy->replaceMenu(state_.getMenu(position));
    *menu = std::move(copy);
    return S_OK;
}

HRESULT CDuvAdedozState::get_TaskMenu(std::shared_ptr<IDuvAdedozMenu>* menu) {
    return menuCopy(Position::LEFT_MENU, menu);
}

HRESULT CDuvAdedozState::put_TaskMenu(IDuvAdedozMenu* menu) {
    const CDuvAdedozMenu* own = ownMenu(menu);
    if (own == nullptr) {
        return E_POINTER;
    }
    state_.setMenu(own->heldMenu(), Position::LEFT_MENU);
    return S_OK;
}

HRESULT CDuvAdedozState::get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) {
    return menuCopy(Position::RIGHT_MENU, menu);
}

HRESULT CDuvAdedozState::put_FolderMenu(IDuvAdedozMenu* menu) {
    const CDuvAdedozMenu* own = ownMenu(menu);
    if (own == nullptr) {
        return E_POINTER;
    }
    std::string unfiled;
    // Looked up before the name is compared, so without the language resources even a fitting menu
    // is refused.
    if (!LoadResourceString(kUnfiledFolderString, unfiled)) {
        return E_FAIL;
    }
    // The folder menu always starts with the unfiled folder, by its exact
    // name in the device's code page.
    const Lumora::DeviceMenuItem& first = own->heldMenu().getItem(0);
    const std::string_view name(first.getName().data(), first.getName().strlen());
    // Compared as device bytes: "Café" is four bytes in Cp1252 but five in UTF-8, so without the
    // conversion a name with an accent would not match.
    if (name != Lumora::toCp1252(unfiled)) {
        return com::E_INVALIDARG;
    }
    state_.setMenu(own->heldMenu(), Position::RIGHT_MENU);
    return S_OK;
}

HRESULT CDuvAdedozState::get_UserName(std::string* name) {
    return answer(name, state_.getUserName().getString());
}

HRESULT CDuvAdedozState::put_UserName(std::string_view name) {
    // A name longer than 16 is cut to the field, not refused.
    state_.setUserName(Lumora::CharArray<16>(cutToDeviceField(name, 16)));
    return S_OK;
}

HRESULT CDuvAdedozState::get_Contrast(std::int16_t* value) {
    return answer(value, state_.getContrast());
}

HRESULT CDuvAdedozState::put_Contrast(std::int16_t value) {
    // Keeps the low eight bits: 300 becomes 300 - 256 = 44, and the answer is still S_OK.
    state_.setContrast(static_cast<std::uint8_t>(value));
    return S_OK;
}

HRESULT CDuvAdedozState::get_SecurityState(std::int32_t* on) {
    return answer(on, state_.getSecurityState() ? 1 : 0);
}

HRESULT CDuvAdedozState::put_SecurityState(std::int32_t on) {
    // An automation client's true is -1, which turns this off.
    state_.setSecurityState(on == 1);
    return S_OK;
}

HRESULT CDuvAdedozState::get_UploadType(std::int16_t* value) {
    return answer(value, state_.getUploadType());
}

HRESULT CDuvAdedozState::put_UploadType(std::int16_t value) {
    state_.setUploadType(static_cast<std::uint8_t>(value));
    return S_OK;
}

HRESULT CDuvAdedozState::get_MouseMode(std::int32_t* on) {
    return answer(on, state_.getTabletMode() ? 1 : 0);
}

HRESULT CDuvAdedozState::put_MouseMode(std::int32_t on) {
    state_.setTabletMode(on == 1);
    return S_OK;
}

HRESULT CDuvAdedozState::get_DeviceID(std::int16_t* id) {
    // Cut to the low 16 bits to fit the 16-bit result.
    return answer(id, static_cast<std::uint16_t>(state_.getDeviceID()));
}

HRESULT CDuvAdedozState::get_BootCodeVersion(std::string* version) {
    return answer(version, versionText(state_.getBootCodeVersion()));
}

HRESULT CDuvAdedozState::get_FirmwareVersion(std::string* version) {
    return answer(version, versionText(state_.getFirmwareVersion()));
}

HRESULT CDuvAdedozState::get_CurrTimeSecs(std::int32_t* seconds) {
    // The time held in the copy, which does not run on: repeated calls answer the same until
    // replaceState.
    return answer(seconds, state_.getCurrentTimestamp().getSec());
}

HRESULT CDuvAdedozState::get_CurrTimeMsec(std::int32_t* ms) {
    return answer(ms, state_.getCurrentTimestamp().getMs());
}

HRESULT CDuvAdedozState::get_DefaultTimeSec(std::int32_t* seconds) {
    // Comes from a newly made DeviceTime and not from state_, so it does not depend on the notepad
    // that was read.
    return answer(seconds, Lumora::DeviceTime().getSec());
}

HRESULT CDuvAdedozState::get_Model(std::int16_t* model) {
    return answer(model, state_.getModel());
}

HRESULT CDuvAdedozState::get_BatteryLevel(std::int16_t* level) {
    return answer(level, state_.getBatteryLevel());
}

HRESULT CDuvAdedozState::get_Beeper(std::int32_t* on) {
    return answer(on, state_.getBeeper() ? 1 : 0);
}

HRESULT CDuvAdedozState::get_EraseTime(std::int32_t* ms) {
    return answer(ms, state_.getEraseTime());
}

HRESULT CDuvAdedozState::get_MemoryUsed(std::int16_t* used) {
    return answer(used, state_.getMemoryUsed());
}

HRESULT CDuvAdedozState::get_NumberOfPages(std::int16_t* pages) {
    return answer(pages, state_.getNumberOfPages());
}

HRESULT CDuvAdedozState::get_CurrentPage(std::int16_t* page) {
    return answer(page, state_.getCurrentPage());
}

HRESULT CDuvAdedozState::get_BaudRate(std::int16_t* rate) {
    return answer(rate, state_.getBaudRate());
}

HRESULT CDuvAdedozState::get_Port(std::int16_t* port) {
    return answer(port, state_.getPort());
}

HRESULT CDuvAdedozState::get_TabletMode(std::int32_t* on) {
    // Tablet mode and mouse mode are one flag under two names; a put through either shows in both
    // gets.
    return get_MouseMode(on);
}

HRESULT CDuvAdedozState::put_TabletMode(std::int32_t on) {
    return put_MouseMode(on);
}

HRESULT CDuvAdedozState::get_Language(std::int32_t* language) {
    return answer(language, state_.getLanguage());
}

}  // namespace glyphon
