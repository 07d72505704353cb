/*
 * Keeps one device menu for automation clients and edits, sorts and numbers its items. Callers
 * count items from 1, and slotOf turns that into a slot or -1. A change of length or order copies
 * the items into a vector and builds a new menu, while a change to an item's values overwrites its
 * slot. Items handed out are copies, so changing them does not change the menu. Ids link several
 * calls: zeroSetMenuIds clears them, setItemIdTo sets single ones, and reorderItems can number
 * cleared ones before it sorts by id.
 */
#include "device/glyphon/menus/DuvAdedozMenu.h"

#include <algorithm>
#include <vector>

#include "device/glyphon/Answer.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/menus/DuvAdedozBitmapMenuItem.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"
#include "device/lumora/DuvAdedozException.h"

namespace glyphon {
namespace {

namespace com = zoq::platform::com;
using Lumora::DeviceMenuItem;

// Only the low byte of the id is kept, as a signed value: 300 becomes 44 and 200 becomes -56.
DeviceMenuItem withId(const DeviceMenuItem& item, std::int32_t id) {
    return DeviceMenuItem(item.getName(), item.getType(), item.getMode(), item.getImmediacy(),
                          static_cast<std::int8_t>(id & 0xFF));
}

// The name's bytes in the device code page, without trailing spaces.
std::string_view deviceName(const DeviceMenuItem& item) {
    return std::string_view(item.getName().data(), item.getName().strlen());
}

// The name order of sortItems: characters compared after an upper-casing
// that touches ASCII letters only, each taken as a signed byte, so bytes
// above 127 come before every ASCII character.
bool nameBefore(std::string_view a, std::string_view b) {
    const auto key = [](char c) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return static_cast<std::int8_t>(upper);
    };
    // A name that begins another comes first ("Plan" before "Planner"), and names that differ only
    // in ASCII case are ties.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return key(x) < key(y); });
}

std::vector<DeviceMenuItem> itemsOf(const Lumora::DeviceMenu& menu) {
    std::vector<DeviceMenuItem> items;
    for (std::size_t i = 0; i < menu.getNum(); ++i) {
        items.push_back(menu.getItem(i));
    }
    return items;
}

// The new menu counts exactly the given items, so their number must stay within
// DeviceMenu::kSlots; appendItem tests for that before it adds one.
Lumora::DeviceMenu menuOf(const std::vector<DeviceMenuItem>& items) {
    Lumora::DeviceMenu menu(static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        menu.setItem(items[i], i);
    }
    return menu;
}

}  // namespace

std::int64_t CDuvAdedozMenu::slotOf(std::int32_t which) const {
    // In a menu of 3, 1 gives slot 0 and 3 gives slot 2, while 0, 4 or a negative number gives -1.
    if (which < 1 || static_cast<std::uint32_t>(which) > menu_.getNum()) {
        return -1;
    }
    return which - 1;
}

HRESULT CDuvAdedozMenu::get_Count(std::int32_t* count) {
    return answer(count, menu_.getNum());
}

HRESULT CDuvAdedozMenu::get_Item(const Variant& index, std::shared_ptr<IDuvAdedozMenuItem>* item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    if (index.vt() != com::VT_I4 && index.vt() != com::VT_I2) {
        return com::E_INVALIDARG;
    }
    // Slots past the count hold blank items that are not part of the menu.
    const std::int64_t slot = slotOf(*index.integer());
    if (slot < 0) {
        return com::E_INVALIDARG;
    }
    auto copy = std::make_shared<CDuvAdedozMenuItem>();
    copy->assignItem(menu_.getItem(static_cast<std::size_t>(slot)));
    *item = std::move(copy);
    return S_OK;
}

HRESULT CDuvAdedozMenu::get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) {
    if (items == nullptr) {
        return E_POINTER;
    }
    // The items are copied now, so later changes of the menu do not show in the enumeration.
    std::vector<Variant> snapshot;
    for (std::uint32_t i = 1; i <= menu_.getNum(); ++i) {
        std::shared_ptr<IDuvAdedozMenuItem> item;
        if (const HRESULT hr = get_Item(static_cast<std::int32_t>(i), &item); FAILED(hr)) {
            return hr;
        }
        snapshot.push_back(Variant::fromDispatch(item));
    }
    *items = std::make_shared<com::SnapshotEnum>(std::move(snapshot));
    return S_OK;
}

bool CDuvAdedozMenu::appendItem(const CDuvAdedozMenuItem& item) {
    if (menu_.getNum() >= Lumora::DeviceMenu::kSlots) {
        return false;
    }
    std::vector<DeviceMenuItem> items = itemsOf(menu_);
    items.push_back(item.heldItem());
    menu_ = menuOf(items);
    return true;
}

HRESULT CDuvAdedozMenu::AddMenuItem(std::string_view name, std::string_view type, std::int16_t mode,
                                    std::int16_t immediacy, std::int16_t id,
                                    std::shared_ptr<IDuvAdedozMenuItem>* item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    auto added = std::make_shared<CDuvAdedozMenuItem>();
    if (!added->assignValues(name, type, mode, immediacy, id)) {
        return com::E_INVALIDARG;
    }
    *item = added;
    // On a full menu the caller still gets the item object, but the menu is unchanged.
    return appendItem(*added) ? S_OK : com::E_INVALIDARG;
}

// Name and type must both match exactly, case included. Only the first match goes, the items after
// it move up one slot, and no match is still S_OK.
HRESULT CDuvAdedozMenu::RemoveMenuItem(std::string_view name, std::string_view type) {
    std::vector<DeviceMenuItem> items = itemsOf(menu_);
    const auto found = std::find_if(items.begin(), items.end(), [&](const DeviceMenuItem& item) {
        return item.getName().getString() == name && item.getType().getString() == type;
    });
    if (found != items.end()) {
        items.erase(found);
        menu_ = menuOf(items);
    }
    return S_OK;
}

HRESULT CDuvAdedozMenu::SetMenuItem(const Variant& index, std::string_view name,
                                    std::string_view type, std::int16_t mode,
                                    std::int16_t immediacy, std::int16_t id) {
    // Unlike get_Item, this call refuses a VT_I2 index.
    if (index.vt() != com::VT_I4) {
        return com::E_INVALIDARG;
    }
    const std::int64_t slot = slotOf(*index.integer());
    if (slot < 0) {
        return com::E_INVALIDARG;
    }
    const auto item = makeMenuItem(name, type, mode, immediacy, id);
    if (!item) {
        return com::E_INVALIDARG;
    }
    menu_.setItem(*item, static_cast<std::size_t>(slot));
    return S_OK;
}

HRESULT CDuvAdedozMenu::setBitmapMenuItem(IDuvAdedozMenuItem* item, IDuvAdedoz* device,
                                          std::int16_t which) {
    if (item == nullptr || device == nullptr) {
        return E_POINTER;
    }
    std::string name;
    std::string type;
    std::int16_t mode = 0;
    std::int16_t immediacy = 0;
    std::int16_t id = 0;
    // The getters' results are not looked at; a value that is not filled in keeps the default
    // above.
    item->get_Name(&name);
    item->get_Type(&type);
    item->get_mode(&mode);
    item->get_immediacy(&immediacy);
    item->get_Id(&id);
    if (name.empty()) {
        name = "EMPTY";
    }
    const Lumora::ByteArray<256> bitmap = renderItemBitmap(name);
    auto bitmapItem = std::make_shared<CDuvAdedozBitmapMenuItem>();
    const HRESULT hr = bitmapItem->SetValues(
        name, type, mode, immediacy, id, which,
        Variant::fromUI1Array(std::vector<std::uint8_t>(bitmap.data(), bitmap.data() + 256)));
    // A refused name sends nothing, and the call still succeeds.
    if (SUCCEEDED(hr)) {
        // The object is owned by this call, so the pointer is good only while the call runs. The
        // device's answer is not passed on.
        device->setBitmapMenuItem(bitmapItem.get());
    }
    return S_OK;
}

HRESULT CDuvAdedozMenu::isNameUnique(std::string_view name, std::int32_t* unique) {
    if (unique == nullptr) {
        return E_POINTER;
    }
    *unique = 0;
    // A name of spaces only is answered with 0, not with an error. Beside an item "Plan", "PLAN "
    // gives 0 and "Plans" gives 1.
    const std::string stripped = stripTrailingSpaces(name);
    if (stripped.empty()) {
        return S_OK;
    }
    std::vector<std::string> names;
    for (const DeviceMenuItem& item : itemsOf(menu_)) {
        names.push_back(item.getName().getString());
    }
    *unique = nameNotInList(stripped, names) ? 1 : 0;
    return S_OK;
}

HRESULT CDuvAdedozMenu::get_ValidName(std::string_view name, std::string* valid) {
    return answer(valid, cleanMenuItemName(name));
}

HRESULT CDuvAdedozMenu::resetMenuIds(std::int32_t startingId) {
    for (std::size_t i = 0; i < menu_.getNum(); ++i) {
        // Ids wrap at one byte: starting at 126, three items get 126, 127 and -128.
        menu_.setItem(withId(menu_.getItem(i), startingId + static_cast<std::int32_t>(i)), i);
    }
    return S_OK;
}

HRESULT CDuvAdedozMenu::zeroSetMenuIds() {
    for (std::size_t i = 0; i < menu_.getNum(); ++i) {
        // 0 is the id that reorderItems takes as not yet numbered.
        menu_.setItem(withId(menu_.getItem(i), 0), i);
    }
    return S_OK;
}

HRESULT CDuvAdedozMenu::reorderItems(std::int32_t count, std::int32_t order) {
    const auto total = static_cast<std::int64_t>(menu_.getNum());
    // The first item keeps its place, so at most total - 1 items can move and the menu needs two
    // items or more.
    if (count < 1 || count > total - 1 || order < 1 || order > total || order > count) {
        return E_FAIL;
    }
    std::vector<DeviceMenuItem> items = itemsOf(menu_);
    if (order < count && total > 1) {
        // Numbering goes on after order, so it does not repeat ids 1 to order that are already
        // given. With count 3 and order 1, ids 0, 1, 0 after the first item become 2, 1, 3, and
        // the sort puts them as 1, 2, 3. The loop also numbers items past count, though those are
        // not sorted.
        std::int32_t next = order + 1;
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (items[i].getId() == 0) {
                items[i] = withId(items[i], next++);
            }
        }
    }
    // Items with equal ids keep their order. When order equals count nothing was numbered, and
    // items with id 0 come before those with positive ids.
    std::stable_sort(
        items.begin() + 1, items.begin() + 1 + count,
        [](const DeviceMenuItem& a, const DeviceMenuItem& b) { return a.getId() < b.getId(); });
    menu_ = menuOf(items);
    return S_OK;
}

HRESULT CDuvAdedozMenu::sortItems(std::int32_t count, std::int32_t alpha) {
    const auto total = static_cast<std::int64_t>(menu_.getNum());
    if (count < 1 || count > total - 1) {
        return E_FAIL;
    }
    std::vector<DeviceMenuItem> items = itemsOf(menu_);
    // Any value of alpha other than 1 sorts downwards.
    const bool ascending = alpha == 1;
    std::stable_sort(items.begin() + 1, items.begin() + 1 + count,
                     [&](const DeviceMenuItem& a, const DeviceMenuItem& b) {
                         // Descending swaps the arguments instead of negating the result, as equal
                         // names must compare as not before each other. Home, beta, Alpha, gamma
                         // with count 3 becomes Home, Alpha, beta, gamma, or Home, gamma, beta,
                         // Alpha downwards.
                         return ascending ? nameBefore(deviceName(a), deviceName(b))
                                          : nameBefore(deviceName(b), deviceName(a));
                     });
    menu_ = menuOf(items);
    return S_OK;
}

HRESULT CDuvAdedozMenu::setItemIdTo(std::int32_t which, std::int16_t id) {
    const std::int64_t slot = slotOf(which);
    if (slot < 0) {
        return E_FAIL;
    }
    const auto at = static_cast<std::size_t>(slot);
    menu_.setItem(withId(menu_.getItem(at), id), at);
    return S_OK;
}

HRESULT CDuvAdedozMenu::setItemNameTo(std::int32_t which, std::string_view name) {
    const std::int64_t slot = slotOf(which);
    if (slot < 0) {
        return E_FAIL;
    }
    const auto at = static_cast<std::size_t>(slot);
    const DeviceMenuItem& item = menu_.getItem(at);
    // The new item is complete before its slot is overwritten, so a name that is too long leaves
    // the menu as it was.
    try {
        menu_.setItem(DeviceMenuItem(Lumora::CharArray<16>(name), item.getType(), item.getMode(),
                                     item.getImmediacy(), item.getId()),
                      at);
    } catch (const Lumora::DuvAdedozException&) {
        // The name field holds 16 characters; the device library's length
        // error stays inside.
        return com::E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace glyphon
