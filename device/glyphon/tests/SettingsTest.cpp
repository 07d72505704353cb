#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/settings/DuvAdedozSettings.h"
#include "device/glyphon/settings/SettingsFile.h"
#include "device/glyphon/settings/SettingsPaths.h"
#include "device/glyphon/state/DuvAdedozState.h"
#include "device/glyphon/tests/SimulatedNotepadRig.h"
#include "device/kxmouse/KxMouse.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/Unprivileged.h"

using namespace glyphon;
using glyphon::testing::NotepadRig;
namespace com = zoq::platform::com;
namespace fs = std::filesystem;
using Position = Lumora::DuvAdedozState::MenuPosition;

namespace {

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

Lumora::DeviceMenu menuOf(std::initializer_list<const char*> names) {
    CDuvAdedozMenu menu;
    std::shared_ptr<IDuvAdedozMenuItem> item;
    for (const char* name : names) {
        EXPECT_EQ(menu.AddMenuItem(name, "", 0, 0, 0, &item), S_OK);
    }
    return menu.heldMenu();
}

Lumora::DuvAdedozState sampleState() {
    Lumora::DuvAdedozState state;
    state.setUploadType(1);
    state.setContrast(33);
    state.setSecurityState(true);
    state.setUserName("Ann");
    state.setTabletMode(true);
    state.setMenu(menuOf({"General", "Work"}), Position::RIGHT_MENU);
    state.setMenu(menuOf({"todo"}), Position::LEFT_MENU);
    return state;
}

const std::string kHead = "17 1 33 1 \n\"Ann\"1 ";

// Records what a restore does to a device.
class CallRecordingDevice : public IDuvAdedoz {
public:
    HRESULT incrUpload() override { return S_OK; }
    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>*) override { return E_NOTIMPL; }
    HRESULT setDeviceMenu(IDuvAdedozMenu*, const Variant& index) override {
        calls.push_back("menu " + std::to_string(*index.integer()));
        return *index.integer() == failingMenu ? E_FAIL : S_OK;
    }
    HRESULT setContrast(std::int16_t v) override { return log("contrast " + std::to_string(v)); }
    HRESULT setUploadType(std::int16_t v) override { return log("upload " + std::to_string(v)); }
    HRESULT setSecurityState(std::int32_t v) override {
        return log("security " + std::to_string(v));
    }
    HRESULT setUserName(std::string_view name) override { return log("user " + std::string(name)); }
    HRESULT setTabletMode(std::int32_t v) override { return log("tablet " + std::to_string(v)); }

    std::vector<std::string> calls;
    std::int32_t failingMenu = 0;

private:
    HRESULT log(std::string call) {
        calls.push_back(std::move(call));
        return S_OK;
    }
};

SettingsAccess accessIn(const zoq::test::TempDir& dir) {
    SettingsAccess access;
    access.readState = [] { return sampleState(); };
    access.device = [](std::shared_ptr<IDuvAdedoz>*) { return E_POINTER; };
    access.currentPath = [&dir] { return dir / "~#bwcs%^"; };
    access.defaultPath = [&dir] { return dir / "~#bwds%^"; };
    return access;
}

}  // namespace

TEST(SettingsFileTest, WritesTheThirteenTokensExactly) {
    zoq::test::TempDir dir;
    KxTabletSetButtonMapInfo(0, 2, 0);
    writeTabletMouseSettings({4, 3, 400, 5});
    SettingsFile file(dir / "s", SettingsFile::Access::write);
    file.write([] { return sampleState(); });
    EXPECT_EQ(contents(dir / "s"), kHead +
                                       "2 4 3 400 5 \n\"2\n|General * 0 0 0 |\nWork * 0 0 0 |\n\"" +
                                       "\n\"1\n|todo * 0 0 0 |\n\"");

    SettingsFile back(dir / "s", SettingsFile::Access::read);
    back.read();
    EXPECT_EQ(back.state().getMenu(Position::RIGHT_MENU),
              sampleState().getMenu(Position::RIGHT_MENU));
    EXPECT_EQ(back.state().getMenu(Position::LEFT_MENU),
              sampleState().getMenu(Position::LEFT_MENU));
    EXPECT_EQ(back.penDownMapping(), 2);
    EXPECT_EQ(back.mouseSettings(), (TabletMouseSettings{4, 3, 400, 5}));
    KxTabletSetButtonMapInfo(0, 1, 0);
}

TEST(SettingsFileTest, ReadingTakesWhatTheFormatAllowsAndNamesWhatItRefuses) {
    const std::string tail = "1 2 2 3 400 5 \n\"0\n|\"\n\"0\n|\"";
    struct Case {
        std::string text;
        std::string error;  // empty: read
    };
    const Case cases[] = {
        {"18 1 33 1 \n\"Ann\"" + tail, "Invalid SettingsFile format"},
        {"", "integer number expected, not found"},
        {"17 1 x", "integer number expected, not found"},
        {"17 1 99999999999 1 ", "integer number expected, not found"},
        {"17 1 33 1 \n\"Ann", "string expected, not found"},
        {"17 1 33 1 \n\"" + std::string(5000, 'a') + "\"" + tail, "string expected, not found"},
        {"17 1 33 1 \n\"Ann\"1 2 2 3 400 5 \n\"0\n|\"", "string expected, not found"},
        {"17 1 300 2 junk\"\"2" + tail.substr(1), ""},
    };
    for (const Case& c : cases) {
        SettingsFile file("in-memory", SettingsFile::Access::write);
        std::istringstream in(c.text);
        try {
            file.readFrom(in);
            EXPECT_EQ(c.error, "") << c.text.substr(0, 40);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error) << c.text.substr(0, 40);
        }
    }
    // The last case: contrast 300 keeps its low byte, 2 is off, a blank name.
    SettingsFile file("in-memory", SettingsFile::Access::write);
    std::istringstream in(cases[7].text);
    file.readFrom(in);
    EXPECT_EQ(file.state().getContrast(), 44);
    EXPECT_FALSE(file.state().getSecurityState());
    EXPECT_FALSE(file.state().getTabletMode());
    EXPECT_TRUE(file.state().getUserName().isBlank());

    EXPECT_THROW(SettingsFile("", SettingsFile::Access::read), std::invalid_argument);
}

TEST(SettingsFileTest, MenusWithTooManyItemsAreRefused) {
    SettingsFile file("in-memory", SettingsFile::Access::write);
    std::istringstream in("17 1 33 1 \n\"Ann\"1 2 2 3 400 5 \n\"21\n|\"\n\"0\n|\"");
    EXPECT_THROW(file.readFrom(in), Lumora::DuvAdedozException);
}

TEST(SettingsFileTest, ABlankNameIsWrittenAsTwoQuotes) {
    zoq::test::TempDir dir;
    Lumora::DuvAdedozState state;
    state.setUserName(Lumora::CharArray<16>("    "));
    SettingsFile file(dir / "s", SettingsFile::Access::write);
    file.write([&] { return state; });
    EXPECT_NE(contents(dir / "s").find(" \n\"\""), std::string::npos);
}

TEST(SettingsFileTest, AShorterSaveLeavesNoTail) {
    zoq::test::TempDir dir;
    CDuvAdedozSettings settings(accessIn(dir));
    put(dir / "~#bwcs%^", std::string(10000, 'x'));
    ASSERT_EQ(settings.saveUsersCurrentSettingsFromDeviceToFile(), S_OK);
    SettingsFile file(dir / "other", SettingsFile::Access::write);
    std::istringstream in(contents(dir / "~#bwcs%^"));
    file.readFrom(in);
    EXPECT_EQ(contents(dir / "~#bwcs%^"), file.text());
}

TEST(SettingsTest, RestoringFromAMissingFileTouchesNothing) {
    zoq::test::TempDir dir;
    CDuvAdedozSettings settings(accessIn(dir));
    CallRecordingDevice device;
    EXPECT_EQ(settings.restoreDefaultsFromFile(&device), com::E_INVALIDARG);
    EXPECT_EQ(settings.restoreUsersCurrentSettingsFromFileToDevice(), com::E_INVALIDARG);
    EXPECT_FALSE(fs::exists(dir / "~#bwds%^"));
    EXPECT_FALSE(fs::exists(dir / "~#bwcs%^"));
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(settings.restoreDefaultsFromFile(nullptr), com::E_INVALIDARG);
}

TEST(SettingsTest, AFailedFolderMenuStopsTheRestoreThere) {
    zoq::test::TempDir dir;
    CDuvAdedozSettings settings(accessIn(dir));
    ASSERT_EQ(settings.saveDeviceSettingsToDefaultsFile(), S_OK);
    CallRecordingDevice device;
    device.failingMenu = IDuvAdedoz::kFolderMenu;
    EXPECT_EQ(settings.restoreDefaultsFromFile(&device), com::E_INVALIDARG);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"contrast 33", "upload 1", "security 1",
                                                      "user Ann", "menu 2"}));
    device.calls.clear();
    device.failingMenu = 0;
    EXPECT_EQ(settings.restoreDefaultsFromFile(&device), S_OK);
    EXPECT_EQ(device.calls.back(), "tablet 1");
    EXPECT_EQ(device.calls[5], "menu 1");
}

TEST(SettingsTest, AReadOnlyFileCanBeRestoredFrom) {
    zoq::test::TempDir dir;
    {
        SettingsFile file(dir / "s", SettingsFile::Access::write);
        file.write([] { return sampleState(); });
    }
    fs::permissions(dir / "s",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int read = zoq::test::runUnprivileged(dir.path(), [&] {
        try {
            SettingsFile file(dir / "s", SettingsFile::Access::read);
            file.read();
            return file.state().getContrast() == 33 ? 0 : 2;
        } catch (const std::exception&) {
            return 1;
        }
    });
    EXPECT_EQ(read, 0);
}

TEST(SettingsTest, SettingsSavedFromOneNotepadRestoreOntoAnother) {
    zoq::test::TempDir dir;
    NotepadRig from;
    NotepadRig onto;
    from.played = sampleState();
    from.played.setUploadType(2);

    SettingsAccess access = accessIn(dir);
    access.readState = [&] {
        std::shared_ptr<IDuvAdedozState> state;
        from.device()->get_DuvAdedozState(&state);
        return dynamic_cast<CDuvAdedozState&>(*state).heldState();
    };
    access.device = [&](std::shared_ptr<IDuvAdedoz>* device) {
        return onto.manager->get_DuvAdedoz(device);
    };
    CDuvAdedozSettings settings(access);
    ASSERT_EQ(settings.saveUsersCurrentSettingsFromDeviceToFile(), S_OK);
    ASSERT_EQ(settings.restoreUsersCurrentSettingsFromFileToDevice(), S_OK);

    const Lumora::DuvAdedozState& a = from.played;
    const Lumora::DuvAdedozState& b = onto.played;
    EXPECT_EQ(a.getMenu(Position::LEFT_MENU), b.getMenu(Position::LEFT_MENU));
    EXPECT_EQ(a.getMenu(Position::RIGHT_MENU), b.getMenu(Position::RIGHT_MENU));
    EXPECT_EQ(a.getUserName(), b.getUserName());
    EXPECT_EQ(a.getContrast(), b.getContrast());
    EXPECT_EQ(a.getUploadType(), b.getUploadType());
    EXPECT_EQ(a.getSecurityState(), b.getSecurityState());
    EXPECT_EQ(a.getTabletMode(), b.getTabletMode());
}

TEST(SettingsPathsTest, TheFolderLiesBelowTheDataRootAndIsRecorded) {
    zoq::test::TempHome home;
    const fs::path folder = home.path() / "ZOQ" / "ZOQ Scrivello Pro" / "Penvara";
    EXPECT_EQ(programFilesFolder(), home.path());
    EXPECT_EQ(currentSettingsFilePath(), folder / "~#bwcs%^");
    EXPECT_EQ(defaultSettingsFilePath(), folder / "~#bwds%^");
    EXPECT_TRUE(fs::is_directory(folder));

    namespace reg = zoq::platform::registry;
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kNotepadPropertiesKey);
    ASSERT_TRUE(key);
    char value[512] = {};
    reg::DWORD size = sizeof value;
    reg::DWORD type = 0;
    ASSERT_EQ(reg::RegQueryValueEx(key.handle(), kSettingsFilesFolderValue, &type,
                                   reinterpret_cast<reg::BYTE*>(value), &size),
              reg::ERROR_SUCCESS);
    EXPECT_STREQ(value, folder.c_str());
    EXPECT_TRUE(ensureFolderExists(home.path() / "a" / "b"));
}
