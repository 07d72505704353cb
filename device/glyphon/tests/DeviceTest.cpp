/*
 * Drives the device and manager objects against a simulated notepad. Each test builds its own rig:
 * a call goes through the device object to the notepad, `rig.played` shows what arrived, and
 * `rig.sentTypes()` lists the verbs in the order they were sent. Filters set on the rig alter or
 * withhold the answers to bring out failures. A call reports both by its result and by
 * get_LastError, and the two do not map one to one, so tests of failures check both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "device/glyphon/app/LanguageResources.h"
#include "device/glyphon/app/MessageBitmap.h"
#include "device/glyphon/manager/DuvAdedoz.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"
#include "device/glyphon/settings/SettingsFile.h"
#include "device/glyphon/tests/SimulatedNotepadRig.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/testing/TempDir.h"

using namespace glyphon;
using glyphon::testing::NotepadRig;
namespace com = zoq::platform::com;
namespace msg = Lumora::message;

namespace {

std::int32_t lastError(IDuvAdedoz& device) {
    // Starts at a value no test expects, so a get that writes nothing shows up.
    std::int32_t error = 99;
    device.get_LastError(&error);
    return error;
}

// Builds "General", "f1", "f2" and so on, with ids counting from 0. The default first name is the
// one a folder menu must start with.
std::shared_ptr<CDuvAdedozMenu> menuOfSize(int count, const std::string& first = "General") {
    auto menu = std::make_shared<CDuvAdedozMenu>();
    std::shared_ptr<IDuvAdedozMenuItem> item;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(menu->AddMenuItem(i == 0 ? first : "f" + std::to_string(i), "", 0, 0,
                                    static_cast<std::int16_t>(i), &item),
                  S_OK);
    }
    return menu;
}

// A menu of another implementation, with one item of the given name.
class ForeignMenu : public IDuvAdedozMenu {
public:
    // `count` is only what get_Count claims. get_Item answers for any index, so a menu can claim
    // 21 items without holding them.
    ForeignMenu(std::string name, std::int32_t count) : name_(std::move(name)), count_(count) {}
    HRESULT get_Count(std::int32_t* count) override {
        *count = count_;
        return S_OK;
    }
    HRESULT get_Item(const Variant&, std::shared_ptr<IDuvAdedozMenuItem>* item) override {
        *item = std::make_shared<NamedItem>(name_);
        return S_OK;
    }
    HRESULT SetMenuItem(const Variant&, std::string_view, std::string_view, std::int16_t,
                        std::int16_t, std::int16_t) override {
        return E_NOTIMPL;
    }

private:
    class NamedItem : public IDuvAdedozMenuItem {
    public:
        explicit NamedItem(std::string name) : name_(std::move(name)) {}
        HRESULT get_Name(std::string* name) override {
            *name = name_;
            return S_OK;
        }
        HRESULT get_Type(std::string* type) override {
            type->clear();
            return S_OK;
        }
        HRESULT get_Id(std::int16_t* id) override {
            *id = 0;
            return S_OK;
        }
        HRESULT get_mode(std::int16_t* mode) override {
            *mode = 0;
            return S_OK;
        }
        HRESULT get_immediacy(std::int16_t* immediacy) override {
            *immediacy = 0;
            return S_OK;
        }

    private:
        std::string name_;
    };
    std::string name_;
    std::int32_t count_;
};

// Answers every verb but the session's with return code `code`.
Lumora::SimulatedNotepad::ResponseFilter failWith(std::uint32_t code, std::uint32_t type = 0) {
    // Captured by value, because the rig keeps the filter after this function has returned.
    return [code, type](const msg::Header& verb, std::vector<std::uint8_t>& response) {
        if (type == 0 || verb.type == type) {
            // The return code is a big-endian 32-bit number at byte 12 of the response, so the
            // response must be at least 16 bytes long.
            zoq::platform::putBe32(response.data() + 12, code);
        }
        return true;
    };
}

}  // namespace

TEST(DeviceTest, ArgumentsReachTheNotepadAsTheTableSays) {
    NotepadRig rig;
    auto device = rig.device();
    ASSERT_TRUE(device);

    device->setTabletMode(1);
    EXPECT_TRUE(rig.played.getTabletMode());
    device->setTabletMode(-1);  // an automation client's true
    EXPECT_FALSE(rig.played.getTabletMode());
    device->setSecurityState(1);
    EXPECT_TRUE(rig.played.getSecurityState());
    device->setSecurityState(-1);
    EXPECT_FALSE(rig.played.getSecurityState());

    // Both setters keep the low eight bits: 300 - 256 = 44 and 258 - 256 = 2.
    EXPECT_EQ(device->setContrast(300), S_OK);
    EXPECT_EQ(rig.played.getContrast(), 44);
    EXPECT_EQ(device->setUploadType(258), S_OK);
    EXPECT_EQ(rig.played.getUploadType(), 2);

    // Twenty letters go in, and the field keeps the first 16, up to p.
    device->setUserName("abcdefghijklmnopqrst");
    EXPECT_EQ(rig.played.getUserName().getString(), "abcdefghijklmnop");
    device->setUserName(Bstr().view());
    EXPECT_TRUE(rig.played.getUserName().isBlank());
    EXPECT_EQ(lastError(*device), 0);

    std::shared_ptr<IDuvAdedozState> state;
    ASSERT_EQ(device->get_DuvAdedozState(&state), S_OK);
    std::int16_t contrast = 0;
    state->get_Contrast(&contrast);
    EXPECT_EQ(contrast, 44);
    // Changes the detached copy only; the notepad follows with the put on the next line.
    state->put_Contrast(12);
    EXPECT_EQ(device->put_DuvAdedozState(state.get()), S_OK);
    EXPECT_EQ(rig.played.getContrast(), 12);
    EXPECT_EQ(device->put_DuvAdedozState(nullptr), E_POINTER);
    EXPECT_EQ(lastError(*device), -4);
}

TEST(DeviceTest, DeviceErrorsKeepTheirCodeOrMinusOne) {
    NotepadRig rig;
    auto device = rig.device();
    rig.setFilter(failWith(4));  // unknown action: error 15
    EXPECT_EQ(device->setContrast(1), E_POINTER);
    EXPECT_EQ(lastError(*device), -1);
    // False instead of true: the verb gets no answer. That error keeps its own code, 10, while the
    // refusal above became -1.
    rig.setFilter([](const msg::Header&, std::vector<std::uint8_t>&) { return false; });
    EXPECT_EQ(device->setBeeper(1), E_POINTER);
    EXPECT_EQ(lastError(*device), 10);
    // The next call starts afresh; executeTest and the LastError get leave it.
    rig.setFilter(nullptr);
    // Succeeds without clearing the error, so 10 is still there; setBeeper below sets it back to
    // 0.
    EXPECT_EQ(device->executeTest(), S_OK);
    EXPECT_EQ(lastError(*device), 10);
    EXPECT_EQ(device->setBeeper(1), S_OK);
    EXPECT_EQ(lastError(*device), 0);
}

TEST(DeviceTest, SetDeviceMenuChecksIndexSizeAndItems) {
    NotepadRig rig;
    auto device = rig.device();
    // Eleven items are too many for the task menu and fine for the folder menu, so one menu serves
    // both outcomes.
    const auto eleven = menuOfSize(11);
    struct Case {
        Variant index;
        HRESULT result;
        std::int32_t error;
    };
    // Indexes 0 and 3 name no menu, and a string is not converted to a number. The accepted cases
    // come last, so their 0 shows that a success wipes the earlier -3.
    const Case cases[] = {
        {IDuvAdedoz::kTaskMenu, com::E_INVALIDARG, -3},
        {0, com::E_INVALIDARG, -3},
        {3, com::E_INVALIDARG, -3},
        {Variant::fromBstr("2"), com::E_INVALIDARG, -3},
        {Variant::fromI2(2), S_OK, 0},
        {IDuvAdedoz::kFolderMenu, S_OK, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device->setDeviceMenu(eleven.get(), c.index), c.result) << c.index.vt();
        EXPECT_EQ(lastError(*device), c.error);
    }
    EXPECT_EQ(rig.played.getMenu(Lumora::DuvAdedozState::RIGHT_MENU), eleven->heldMenu());
    ASSERT_TRUE(rig.notepad.menuBitmap(1, 0));
    EXPECT_EQ(rig.notepad.menuBitmap(1, 0)->getName().getString(), "General");

    // One character over the 16 of the name field; the count is fine, so the error comes from the
    // name.
    ForeignMenu tooLong("seventeen chars!!", 1);
    EXPECT_EQ(device->setDeviceMenu(&tooLong, IDuvAdedoz::kFolderMenu), E_POINTER);
    EXPECT_EQ(lastError(*device), 11);
    // One over the 20 items a menu can hold, with a name that is fine.
    ForeignMenu tooMany("x", 21);
    EXPECT_EQ(device->setDeviceMenu(&tooMany, IDuvAdedoz::kFolderMenu), com::E_INVALIDARG);
    // A menu of another class is read through its interface, unlike in the state object's puts,
    // which accept only CDuvAdedozMenu.
    ForeignMenu fine("Foreign", 3);
    EXPECT_EQ(device->setDeviceMenu(&fine, IDuvAdedoz::kTaskMenu), S_OK);
    EXPECT_EQ(rig.played.getMenu(Lumora::DuvAdedozState::LEFT_MENU).getNum(), 3u);
    EXPECT_EQ(device->setDeviceMenu(nullptr, IDuvAdedoz::kTaskMenu), E_POINTER);
    EXPECT_EQ(lastError(*device), -4);
}

TEST(DeviceTest, AFailedUploadWaitSendsNoMenu) {
    NotepadRig rig;
    auto device = rig.device();
    // Ink on the notepad, and a connection manager that never answers.
    rig.setFilter([](const msg::Header& verb, std::vector<std::uint8_t>& response) {
        if (verb.action == 27) {
            zoq::platform::putBe32(response.data() + 12, 4);
        }
        return true;
    });
    // Drops what connecting sent, so the list below holds only this call's verbs.
    rig.devices->link->clearSent();
    EXPECT_EQ(device->setDeviceMenu(menuOfSize(2).get(), IDuvAdedoz::kFolderMenu), E_FAIL);
    EXPECT_EQ(lastError(*device), -2);
    // Neither a menu nor a picture may have gone out, so the notepad keeps the menu it had.
    for (const std::uint32_t type : rig.sentTypes()) {
        EXPECT_NE(type, msg::MENU_VERB);
        EXPECT_NE(type, msg::BITMAP_MENU_ITEM_VERB);
    }
}

TEST(DeviceTest, LcdMessagesTakeByteArraysOnly) {
    NotepadRig rig;
    auto device = rig.device();
    EXPECT_EQ(device->sendLCDmessage(1, Variant::fromBstr("Hello")), com::E_INVALIDARG);
    EXPECT_EQ(lastError(*device), -3);
    EXPECT_EQ(device->sendLCDmessage(1, Variant::fromUI1Array({'H', 'i'})), S_OK);
    EXPECT_EQ(rig.notepad.lcdLine(1), "Hi");
    // A refusal by the notepad looks the same as a wrong argument here, E_INVALIDARG and -3;
    // setContrast answers E_POINTER and -1 to the same refusal.
    rig.setFilter(failWith(4));
    EXPECT_EQ(device->sendLCDmessage(1, Variant::fromUI1Array({'H'})), com::E_INVALIDARG);
    EXPECT_EQ(lastError(*device), -3);
}

TEST(DeviceTest, WithoutADeviceNothingIsHandedOutAndVerbsFail) {
    NotepadRig rig;
    std::int32_t status = -1;
    ASSERT_EQ(rig.manager->get_ConnectionStatus(&status), S_OK);
    EXPECT_EQ(status, 0);
    // Set before the reset, so the manager's next try to connect is turned down.
    rig.devices->refuse = true;
    rig.manager->heldManager().reset();
    ASSERT_EQ(rig.manager->get_ConnectionStatus(&status), S_OK);
    EXPECT_EQ(status, 2);
    // Filled beforehand to show that a failed get empties the pointer.
    std::shared_ptr<IDuvAdedoz> device = std::make_shared<CDuvAdedoz>();
    EXPECT_EQ(rig.manager->get_DuvAdedoz(&device), E_POINTER);
    EXPECT_EQ(device, nullptr);

    CDuvAdedoz classMade;
    EXPECT_EQ(classMade.setClock(), E_POINTER);
    EXPECT_EQ(lastError(classMade), -4);
    std::shared_ptr<IDuvAdedozState> state;
    EXPECT_EQ(classMade.get_DuvAdedozState(&state), E_POINTER);
    EXPECT_EQ(state, nullptr);
}

TEST(DeviceTest, ADroppedDeviceIsNeverUsedAndTheNextOneOpensAgain) {
    NotepadRig rig;
    auto device = rig.device();
    ASSERT_EQ(device->setBeeper(1), S_OK);
    // Drops the connection while `device` is still held; its next call must answer -4 and not
    // reach the device that is gone.
    rig.manager->heldManager().reset();
    EXPECT_EQ(device->setBeeper(1), E_POINTER);
    EXPECT_EQ(lastError(*device), -4);

    auto next = rig.device();
    ASSERT_TRUE(next);
    EXPECT_EQ(rig.devices->devicesMade, 2);
    EXPECT_EQ(next->setBeeper(0), S_OK);
    EXPECT_EQ(device->setBeeper(1), E_POINTER);  // the old object stays without one
}

TEST(DeviceTest, ChangePadAgainstARefusedClockGivesSFalse) {
    NotepadRig rig;
    auto device = rig.device();
    // Only the clock verb is refused, so other verbs of changePad are answered as usual.
    rig.setFilter(failWith(5, msg::TIME_VERB));  // clock setting disabled
    EXPECT_EQ(device->changePad(), S_FALSE);
    EXPECT_EQ(lastError(*device), 0);
    EXPECT_EQ(rig.pauses, 31);  // a try at each second from 0 to 30

    rig.setFilter(nullptr);
    EXPECT_EQ(device->changePad(), S_OK);
}

TEST(DeviceTest, DataPresentAndSimpleVerbs) {
    NotepadRig rig;
    auto device = rig.device();
    std::int32_t present = -1;
    EXPECT_EQ(device->get_DataPresent(&present), S_OK);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(device->get_DataPresent(nullptr), E_POINTER);
    EXPECT_EQ(lastError(*device), -4);
    EXPECT_EQ(device->clearFlash(), S_OK);
    EXPECT_EQ(device->refreshLCD(), S_OK);
    EXPECT_EQ(device->incrUpload(), S_OK);  // no ink: nothing to wait for
}

TEST(DeviceTest, NlsMessagesGoInTableOrderThenTheLanguage) {
    zoq::test::TempDir dir;
    // The file does not exist, so no restore comes between the pictures and the language.
    NotepadRig rig(dir / "~#bwcs%^");  // no current settings yet
    auto device = rig.device();
    rig.devices->link->clearSent();
    ASSERT_EQ(device->setNLSMessages(), S_OK);

    std::vector<std::uint32_t> types = rig.sentTypes();
    // One state read, 33 messages with 3 pictures each, and the language: 1 + 99 + 1 = 101.
    ASSERT_EQ(types.size(), 1u + 33 * 3 + 1);
    EXPECT_EQ(types.front(), msg::VERB);  // the state read
    EXPECT_EQ(types.back(), msg::LANGUAGE_VERB);
    EXPECT_EQ(std::count(types.begin(), types.end(), msg::BITMAP_MESSAGE_VERB), 99);
    EXPECT_EQ(rig.played.getLanguage(), 9);

    // Pictures count from 2 in table order; reserved cells send themselves.
    struct Cell {
        std::int8_t id;
        std::int8_t bank;
        std::uint8_t size;
    };
    // Within a message the banks follow one another, so cell 5,1 has number 6 and cell 5,2 has 7.
    for (const Cell c : {Cell{1, 1, 2}, Cell{5, 1, 6}, Cell{5, 2, 7}, Cell{32, 1, 15},
                         Cell{1, 0, 128}, Cell{2, 0, 129}, Cell{5, 0, 1}, Cell{0, 0, 0}}) {
        const auto sent = rig.notepad.messageBitmap(c.id, c.bank);
        ASSERT_TRUE(sent) << int(c.id) << "," << int(c.bank);
        EXPECT_EQ(sent->getSize(), c.size) << int(c.id) << "," << int(c.bank);
    }
    const auto resources = LanguageResources::current();
    ASSERT_TRUE(resources);
    EXPECT_EQ(rig.notepad.messageBitmap(5, 2)->getDeviceBitmap(), *resources->messageBitmap(215));
    EXPECT_EQ(rig.notepad.messageBitmap(0, 0)->getDeviceBitmap(), Lumora::ByteArray<256>());

    // The notepad already has language 9, so the second call reads the state and sends nothing
    // more.
    rig.devices->link->clearSent();
    ASSERT_EQ(device->setNLSMessages(), S_OK);
    EXPECT_EQ(rig.sentTypes(), std::vector<std::uint32_t>{msg::VERB});
    EXPECT_FALSE(std::filesystem::exists(dir / "~#bwcs%^"));
}

TEST(DeviceTest, NlsMessagesRestoreTheCurrentSettingsBeforeTheLanguage) {
    zoq::test::TempDir dir;
    NotepadRig rig(dir / "~#bwcs%^");
    {
        // The enclosing block ends the writer before the device opens the same file.
        Lumora::DuvAdedozState saved;
        saved.setContrast(21);
        saved.setUserName("Kim");
        auto folders = menuOfSize(3);
        saved.setMenu(folders->heldMenu(), Lumora::DuvAdedozState::RIGHT_MENU);
        SettingsFile file(dir / "~#bwcs%^", SettingsFile::Access::write);
        // Supplies the state from `saved`; the pen-down mapping and mouse settings still come from
        // the machine running the test.
        file.write([&] { return saved; });
    }
    auto device = rig.device();
    rig.devices->link->clearSent();
    ASSERT_EQ(device->setNLSMessages(), S_OK);
    const std::vector<std::uint32_t> types = rig.sentTypes();
    // base() of the reverse iterator points one past the last picture: the state read at 0 and the
    // pictures at 1 to 99 give 100.
    const auto lastPicture =
        std::find(types.rbegin(), types.rend(), msg::BITMAP_MESSAGE_VERB).base() - types.begin();
    const auto firstMenu = std::find(types.begin(), types.end(), msg::MENU_VERB) - types.begin();
    EXPECT_EQ(lastPicture, 100);
    // Strictly greater, as settings such as the contrast and the user name are sent between the
    // pictures and the first menu.
    EXPECT_GT(firstMenu, lastPicture);
    EXPECT_EQ(types.back(), msg::LANGUAGE_VERB);
    EXPECT_EQ(rig.played.getContrast(), 21);
    EXPECT_EQ(rig.played.getUserName().getString(), "Kim");
    EXPECT_EQ(rig.played.getMenu(Lumora::DuvAdedozState::RIGHT_MENU).getNum(), 3u);
}
