/*
 * Tests what a CDuvAdedozState gives back for values put through its setters or loaded as a whole
 * block. Out-of-range numbers and long names come back altered without an error, while a folder
 * menu with the wrong first item is refused with an error code. The expected values therefore
 * record how each field is cut down. The menu test also checks that menus cross the interface by
 * copy.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/state/DuvAdedozState.h"
#include "device/lumora/DeviceTime.h"

using namespace glyphon;
namespace com = zoq::platform::com;

namespace {

// A block as the notepad sends it, with the given bytes at their offsets.
Lumora::DuvAdedozState blockWith(
    std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    // Starts from the default block, so bytes that a test does not name keep their default values.
    // Offsets must be below kWireSize; nothing checks them here.
    std::uint8_t wire[Lumora::DuvAdedozState::kWireSize];
    Lumora::DuvAdedozState().toWire(wire);
    for (const auto& [at, value] : bytes) {
        wire[at] = value;
    }
    return Lumora::DuvAdedozState::fromWire(wire);
}

std::shared_ptr<CDuvAdedozMenu> folderMenu(std::string_view first) {
    auto menu = std::make_shared<CDuvAdedozMenu>();
    std::shared_ptr<IDuvAdedozMenuItem> item;
    // An empty name gives a menu with no items at all, not one with a nameless item.
    if (!first.empty()) {
        EXPECT_EQ(menu->AddMenuItem(first, "", 0, 0, 0, &item), S_OK);
    }
    return menu;
}

}  // namespace

TEST(StateTest, PutsKeepWhatTheBlockHolds) {
    CDuvAdedozState state;
    std::int32_t on = -1;
    state.put_SecurityState(-1);
    state.get_SecurityState(&on);
    EXPECT_EQ(on, 0);
    state.put_SecurityState(1);
    state.get_SecurityState(&on);
    EXPECT_EQ(on, 1);

    // Both modes are views of one setting: what one setter stores, the other getter reads.
    state.put_MouseMode(1);
    state.get_TabletMode(&on);
    EXPECT_EQ(on, 1);
    state.put_TabletMode(2);
    state.get_MouseMode(&on);
    EXPECT_EQ(on, 0);

    std::int16_t contrast = 0;
    // One byte is kept: 300 - 256 = 44.
    state.put_Contrast(300);
    state.get_Contrast(&contrast);
    EXPECT_EQ(contrast, 44);

    std::string name;
    // Twenty letters are cut to the first 16; trailing blanks are dropped on reading.
    state.put_UserName("abcdefghijklmnopqrst");
    state.get_UserName(&name);
    EXPECT_EQ(name, "abcdefghijklmnop");
    state.put_UserName("ab  ");
    state.get_UserName(&name);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(state.get_UserName(nullptr), E_POINTER);
}

TEST(StateTest, FieldsReadAsTheNotepadWroteThem) {
    CDuvAdedozState state;
    // 50000 pages (big-endian on the wire), model 0x81, firmware "AB\0C".
    state.replaceState(
        blockWith({{16, 0xC3}, {17, 0x50}, {11, 0x81}, {24, 'A'}, {25, 'B'}, {26, 0}, {27, 'C'}}));
    std::int16_t pages = 0;
    std::int16_t model = 0;
    std::int32_t erase = 0;
    std::string firmware;
    state.get_NumberOfPages(&pages);
    state.get_Model(&model);
    state.get_EraseTime(&erase);
    state.get_FirmwareVersion(&firmware);
    // The 16 bits are read as signed: 50000 - 65536 = -15536.
    EXPECT_EQ(pages, -15536);
    // The top bit of 0x81 is not part of the model, which leaves 1.
    EXPECT_EQ(model, 1);
    EXPECT_EQ(erase, 15000);
    EXPECT_EQ(firmware, "AB");
}

TEST(StateTest, ClassMadeStateHasTheDefaultBlock) {
    CDuvAdedozState state;
    EXPECT_EQ(state.heldState(), Lumora::DuvAdedozState());
    std::int32_t now = 0;
    ASSERT_EQ(state.get_DefaultTimeSec(&now), S_OK);
    // The two clock readings happen one after the other, so a small difference is allowed.
    EXPECT_NEAR(now, Lumora::DeviceTime().getSec(), 2);
}

TEST(StateTest, FolderMenuMustStartWithTheUnfiledFolder) {
    struct Case {
        std::string first;
        HRESULT result;
    };
    const Case cases[] = {
        {"", com::E_INVALIDARG},      {"General", S_OK},
        {"General   ", S_OK},         {"general", com::E_INVALIDARG},
        {"Other", com::E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that a refused menu can be seen to leave the default one
        // in place.
        CDuvAdedozState state;
        auto menu = folderMenu(c.first);
        EXPECT_EQ(state.put_FolderMenu(menu.get()), c.result) << '"' << c.first << '"';
        const Lumora::DeviceMenu expected =
            c.result == S_OK ? menu->heldMenu()
                             : Lumora::DuvAdedozState().getMenu(Lumora::DuvAdedozState::RIGHT_MENU);
        EXPECT_EQ(state.heldState().getMenu(Lumora::DuvAdedozState::RIGHT_MENU), expected);
    }
    CDuvAdedozState state;
    EXPECT_EQ(state.put_FolderMenu(nullptr), E_POINTER);
    EXPECT_EQ(state.put_TaskMenu(nullptr), E_POINTER);

    // A menu got from the state is a copy.
    std::shared_ptr<IDuvAdedozMenu> copy;
    ASSERT_EQ(state.get_TaskMenu(&copy), S_OK);
    std::shared_ptr<IDuvAdedozMenuItem> item;
    copy->AddMenuItem("x", "", 0, 0, 0, &item);
    // The item added to the copy shows up in the state only after put_TaskMenu.
    EXPECT_EQ(state.heldState().getMenu(Lumora::DuvAdedozState::LEFT_MENU).getNum(), 0u);
    ASSERT_EQ(state.put_TaskMenu(copy.get()), S_OK);
    EXPECT_EQ(state.heldState().getMenu(Lumora::DuvAdedozState::LEFT_MENU).getNum(), 1u);
}
