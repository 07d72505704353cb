/*
 * Declares an automation object that does its work on one Lumora::DeviceMenu value kept inside it.
 * A caller loads that value with replaceMenu, changes or queries it through the HRESULT methods,
 * and takes the result back through heldMenu. Loading has to come first when an existing menu is
 * to be edited, since replaceMenu overwrites whatever the object held.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/lumora/DeviceMenu.h"

namespace glyphon {

// A forward declaration is enough here because appendItem takes the item by reference.
class CDuvAdedozMenuItem;

// A detached copy of one notepad menu with its editing, name checks, id
// numbering and sorting. Nothing reaches the notepad from here.
class CDuvAdedozMenu final : public IDuvAdedozMenu {
public:
    // Returns a reference to the member, not a copy: it shows later edits and must not outlive
    // this object.
    const Lumora::DeviceMenu& heldMenu() const { return menu_; }
    void replaceMenu(const Lumora::DeviceMenu& menu) { menu_ = menu; }

    HRESULT get_Count(std::int32_t* count) override;
    HRESULT get_Item(const Variant& index, std::shared_ptr<IDuvAdedozMenuItem>* item) override;
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) override;
    HRESULT AddMenuItem(std::string_view name, std::string_view type, std::int16_t mode,
                        std::int16_t immediacy, std::int16_t id,
                        std::shared_ptr<IDuvAdedozMenuItem>* item) override;
    HRESULT RemoveMenuItem(std::string_view name, std::string_view type) override;
    HRESULT SetMenuItem(const Variant& index, std::string_view name, std::string_view type,
                        std::int16_t mode, std::int16_t immediacy, std::int16_t id) override;
    HRESULT setBitmapMenuItem(IDuvAdedozMenuItem* item, IDuvAdedoz* device,
                              std::int16_t which) override;
    HRESULT isNameUnique(std::string_view name, std::int32_t* unique) override;
    HRESULT get_ValidName(std::string_view name, std::string* valid) override;
    HRESULT resetMenuIds(std::int32_t startingId) override;
    HRESULT zeroSetMenuIds() override;
    HRESULT reorderItems(std::int32_t count, std::int32_t order) override;
    HRESULT sortItems(std::int32_t count, std::int32_t alpha) override;
    HRESULT setItemIdTo(std::int32_t which, std::int16_t id) override;
    HRESULT setItemNameTo(std::int32_t which, std::string_view name) override;

private:
    // The slot of a 1-based position inside the count, or -1.
    std::int64_t slotOf(std::int32_t which) const;
    bool appendItem(const CDuvAdedozMenuItem& item);

    // Held by value, so the caller's menu and this one change independently after replaceMenu.
    Lumora::DeviceMenu menu_;
};

}  // namespace glyphon
