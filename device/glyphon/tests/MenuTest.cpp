#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/menus/DuvAdedozBitmapMenuItem.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"

using namespace glyphon;
namespace com = zoq::platform::com;

namespace {

struct Entry {
    std::string name;
    std::int16_t id = 0;
};

std::shared_ptr<CDuvAdedozMenu> menuOf(const std::vector<Entry>& entries) {
    auto menu = std::make_shared<CDuvAdedozMenu>();
    for (const Entry& e : entries) {
        std::shared_ptr<IDuvAdedozMenuItem> item;
        EXPECT_EQ(menu->AddMenuItem(e.name, "", 0, 0, e.id, &item), S_OK) << e.name;
    }
    return menu;
}

std::vector<std::string> namesOf(IDuvAdedozMenu& menu) {
    std::int32_t count = 0;
    menu.get_Count(&count);
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<IDuvAdedozMenuItem> item;
        EXPECT_EQ(menu.get_Item(i, &item), S_OK);
        std::string name;
        item->get_Name(&name);
        names.push_back(name);
    }
    return names;
}

std::vector<std::int16_t> idsOf(IDuvAdedozMenu& menu) {
    std::int32_t count = 0;
    menu.get_Count(&count);
    std::vector<std::int16_t> ids;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<IDuvAdedozMenuItem> item;
        EXPECT_EQ(menu.get_Item(i, &item), S_OK);
        std::int16_t id = 0;
        item->get_Id(&id);
        ids.push_back(id);
    }
    return ids;
}

// Keeps the bitmap items a menu sends.
class RecordingDevice : public IDuvAdedoz {
public:
    HRESULT incrUpload() override { return S_OK; }
    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>*) override { return E_NOTIMPL; }
    HRESULT setDeviceMenu(IDuvAdedozMenu*, const Variant&) override { return E_NOTIMPL; }
    HRESULT setBitmapMenuItem(IDuvAdedozBitmapMenuItem* item) override {
        sent.push_back(*dynamic_cast<CDuvAdedozBitmapMenuItem&>(*item).heldItem());
        return S_OK;
    }
    std::vector<Lumora::BitmapMenuItem> sent;
};

Variant bytesVariant(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return Variant::fromUI1Array(bytes);
}

}  // namespace

TEST(MenuTest, AddingKeepsTwentyItemsAndCheckedNames) {
    auto menu = std::make_shared<CDuvAdedozMenu>();
    std::shared_ptr<IDuvAdedozMenuItem> item;
    // A twenty-character name keeps its first 16; ":" is never taken.
    ASSERT_EQ(menu->AddMenuItem("iiiiiiiiiiiiiiiiiiii", "typetypetype", 300, 2, 200, &item), S_OK);
    std::string name;
    std::string type;
    std::int16_t id = 0;
    std::int16_t mode = 0;
    item->get_Name(&name);
    item->get_Type(&type);
    item->get_Id(&id);
    item->get_mode(&mode);
    EXPECT_EQ(name, "iiiiiiiiiiiiiiii");
    EXPECT_EQ(type, "typetype");
    EXPECT_EQ(id, -56);
    EXPECT_EQ(mode, 44);
    EXPECT_EQ(menu->AddMenuItem("a:b", "", 0, 0, 0, &item), com::E_INVALIDARG);
    EXPECT_EQ(menu->AddMenuItem("a", "", 0, 0, 0, nullptr), E_POINTER);

    for (int i = 2; i <= 20; ++i) {
        ASSERT_EQ(menu->AddMenuItem("n" + std::to_string(i), "", 0, 0, 0, &item), S_OK);
    }
    EXPECT_EQ(menu->AddMenuItem("extra", "", 0, 0, 0, &item), com::E_INVALIDARG);
    std::int32_t count = 0;
    menu->get_Count(&count);
    EXPECT_EQ(count, 20);
}

TEST(MenuTest, IndexesAreCheckedByKindAndRange) {
    auto menu = menuOf({{"one"}, {"two"}});
    std::shared_ptr<IDuvAdedozMenuItem> item;
    ASSERT_EQ(menu->get_Item(Variant::fromI2(2), &item), S_OK);
    std::string name;
    item->get_Name(&name);
    EXPECT_EQ(name, "two");
    EXPECT_EQ(menu->SetMenuItem(Variant::fromI2(2), "x", "", 0, 0, 0), com::E_INVALIDARG);
    EXPECT_EQ(menu->SetMenuItem(2, "x", "", 0, 0, 0), S_OK);
    EXPECT_EQ(namesOf(*menu), (std::vector<std::string>{"one", "x"}));

    for (const std::int32_t bad : {0, 3, 20, -1}) {
        EXPECT_EQ(menu->get_Item(bad, &item), com::E_INVALIDARG) << bad;
        EXPECT_EQ(menu->SetMenuItem(bad, "x", "", 0, 0, 0), com::E_INVALIDARG) << bad;
    }
    EXPECT_EQ(menu->get_Item(Variant::fromBstr("1"), &item), com::E_INVALIDARG);
    EXPECT_EQ(menu->setItemNameTo(1, "seventeen chars!!"), com::E_INVALIDARG);
    EXPECT_EQ(menu->setItemNameTo(3, "x"), E_FAIL);
    EXPECT_EQ(menu->setItemNameTo(1, "a:b"), S_OK);  // taken as it stands
}

TEST(MenuTest, NamesAreComparedAsEachCallSays) {
    auto menu = menuOf({{"WORK"}, {"Work"}});
    std::int32_t unique = -1;
    EXPECT_EQ(menu->isNameUnique("work  ", &unique), S_OK);
    EXPECT_EQ(unique, 0);
    EXPECT_EQ(menu->isNameUnique("   ", &unique), S_OK);
    EXPECT_EQ(unique, 0);
    EXPECT_EQ(CDuvAdedozMenu().isNameUnique("work  ", &unique), S_OK);
    EXPECT_EQ(unique, 1);

    // Removal compares exactly, without stripping.
    EXPECT_EQ(menu->RemoveMenuItem("work", ""), S_OK);
    EXPECT_EQ(menu->RemoveMenuItem("Work ", ""), S_OK);
    EXPECT_EQ(namesOf(*menu), (std::vector<std::string>{"WORK", "Work"}));
    EXPECT_EQ(menu->RemoveMenuItem("Work", ""), S_OK);
    EXPECT_EQ(namesOf(*menu), (std::vector<std::string>{"WORK"}));
}

TEST(MenuTest, IdsAreNumberedAndItemsReordered) {
    auto three = menuOf({{"a"}, {"b"}, {"c"}});
    three->resetMenuIds(1);
    EXPECT_EQ(idsOf(*three), (std::vector<std::int16_t>{1, 2, 3}));
    three->resetMenuIds(255);
    EXPECT_EQ(idsOf(*three), (std::vector<std::int16_t>{-1, 0, 1}));
    three->zeroSetMenuIds();
    EXPECT_EQ(idsOf(*three), (std::vector<std::int16_t>{0, 0, 0}));

    auto folders = menuOf({{"Unfiled", 0}, {"A", 0}, {"B", 2}, {"C", 1}, {"D", 0}});
    ASSERT_EQ(folders->reorderItems(4, 2), S_OK);
    EXPECT_EQ(namesOf(*folders), (std::vector<std::string>{"Unfiled", "C", "B", "A", "D"}));
    EXPECT_EQ(idsOf(*folders), (std::vector<std::int16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(folders->reorderItems(5, 2), E_FAIL);
    EXPECT_EQ(folders->reorderItems(3, 4), E_FAIL);
}

TEST(MenuTest, SortingByNameFollowsTheDirectionAndByteOrder) {
    struct Case {
        std::int32_t alpha;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"Unfiled", "Alpha", "beta", "delta"}},
        {0, {"Unfiled", "delta", "beta", "Alpha"}},
        {-1, {"Unfiled", "delta", "beta", "Alpha"}},
    };
    for (const Case& c : cases) {
        auto menu = menuOf({{"Unfiled"}, {"delta"}, {"Alpha"}, {"beta"}});
        ASSERT_EQ(menu->sortItems(3, c.alpha), S_OK);
        EXPECT_EQ(namesOf(*menu), c.expected) << c.alpha;
        EXPECT_EQ(menu->sortItems(4, 1), E_FAIL);
        EXPECT_EQ(menu->sortItems(0, 1), E_FAIL);
    }
    // A byte above 127 counts as negative and comes first.
    auto accented = menuOf({{"Unfiled"}, {"zed"}, {"\xC3\xA9t\xC3\xA9"}});
    ASSERT_EQ(accented->sortItems(2, 1), S_OK);
    EXPECT_EQ(namesOf(*accented)[1], "\xC3\xA9t\xC3\xA9");
}

TEST(MenuTest, EnumeratorIsASnapshot) {
    auto menu = menuOf({{"one"}, {"two"}});
    std::shared_ptr<IEnumVARIANT> items;
    ASSERT_EQ(menu->get__NewEnum(&items), S_OK);
    menu->RemoveMenuItem("one", "");
    Variant got[3];
    std::uint32_t fetched = 0;
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    std::string name;
    std::dynamic_pointer_cast<IDuvAdedozMenuItem>(got[0].dispatch())->get_Name(&name);
    EXPECT_EQ(name, "one");
}

TEST(MenuTest, BitmapItemsKeepTheirBytesAndRefuseShortArrays) {
    CDuvAdedozBitmapMenuItem item;
    const Variant bitmap = bytesVariant(300, 7);
    ASSERT_EQ(item.SetValues("Name", "T", 1, 2, 3, 1, bitmap), S_OK);
    Variant back;
    ASSERT_EQ(item.get_bitmap(&back), S_OK);
    EXPECT_EQ(back.vt(), com::VT_ARRAY | com::VT_UI1);
    const auto bytes = back.bytes();
    ASSERT_EQ(bytes->size(), 256u);
    const std::vector<std::uint8_t> given = *bitmap.bytes();
    EXPECT_EQ(*bytes, std::vector<std::uint8_t>(given.begin(), given.begin() + 256));
    std::int16_t location = 0;
    item.get_Location(&location);
    EXPECT_EQ(location, 1);

    EXPECT_EQ(item.SetValues("Name", "", 0, 0, 0, 0, bytesVariant(255)), com::E_INVALIDARG);
    EXPECT_EQ(item.SetValues("Name", "", 0, 0, 0, 0, Variant::fromBstr("x")), com::E_INVALIDARG);
    EXPECT_EQ(item.SetValues("Na?e", "", 0, 0, 0, 0, bitmap), com::E_INVALIDARG);
}

TEST(MenuTest, SendingAnItemBitmapRendersItsName) {
    RecordingDevice device;
    CDuvAdedozMenu menu;
    CDuvAdedozMenuItem blank;
    ASSERT_EQ(menu.setBitmapMenuItem(&blank, &device, 1), S_OK);
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(device.sent[0].getName().getString(), "EMPTY");
    EXPECT_EQ(device.sent[0].getMenu(), 1);
    EXPECT_EQ(device.sent[0].getDeviceBitmap(), renderItemBitmap("EMPTY"));

    EXPECT_EQ(menu.setBitmapMenuItem(nullptr, &device, 1), E_POINTER);
}
