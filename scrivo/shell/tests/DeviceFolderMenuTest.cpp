#include "scrivo/shell/DeviceFolderMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace {

using glyphon::testing::FakeMenuEntry;
using glyphon::testing::FakeScript;
using Calls = std::vector<std::string>;

std::shared_ptr<FakeScript> menuOf(std::vector<FakeMenuEntry> entries) {
    auto script = std::make_shared<FakeScript>();
    script->folderMenu = std::move(entries);
    return script;
}

class DeviceFolderMenuTest : public ::testing::Test {
protected:
    shelltest::ProgramResources resources_;
};

TEST_F(DeviceFolderMenuTest, FindsFolderEntriesByNameWhateverTheCase) {
    const auto script = menuOf({{"Work"}, {"Home", "Label"}, {"Home"}, {"Last"}});
    const GlyphonSource glyphon = shelltest::fakeGlyphon(script);
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"Work", 0},  // the first item counts from 0
        {"wORK", 0},  // letter case is ignored
        {"Home", 2},  // an entry of another type is passed over
        {"Last", 3},  // the last item is found
        {"None", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindDeviceFolderItem(glyphon, c.name), c.expected) << c.name;
    }
    // The folder type text is compared without regard to case too.
    script->folderMenu[1].type = "FOLDER";
    EXPECT_EQ(FindDeviceFolderItem(glyphon, "Home"), 1);
}

TEST_F(DeviceFolderMenuTest, AnUnreachableNotepadIsReported) {
    const auto script = menuOf({{"Work"}});
    for (const auto step : {glyphon::testing::kManager, glyphon::testing::kDevice,
                            glyphon::testing::kState, glyphon::testing::kFolderMenu}) {
        script->results[step] = glyphon::E_FAIL;
        EXPECT_EQ(FindDeviceFolderItem(shelltest::fakeGlyphon(script), "Work"), -2) << step;
        const DeviceFolderReplace replaced =
            ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "Work", "New");
        EXPECT_FALSE(replaced.deviceUpdated || replaced.settingsSaved) << step;
        script->results[step] = glyphon::S_OK;
    }
    script->nullObjects = true;
    EXPECT_EQ(FindDeviceFolderItem(shelltest::fakeGlyphon(script), "Work"), -2);
    bool present = false;
    EXPECT_EQ(FindDeviceFolderItem(shelltest::fakeGlyphon(script, &present), "Work"), -2);
    EXPECT_TRUE(script->calls.empty());
}

TEST_F(DeviceFolderMenuTest, ReplacingRewritesUploadsSendsAndSaves) {
    auto script = menuOf({{"Work", "Folder", 7, 2, 1}, {"Home"}});
    DeviceFolderReplace replaced =
        ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "home", "Play");
    EXPECT_TRUE(replaced.deviceUpdated);
    EXPECT_TRUE(replaced.settingsSaved);
    EXPECT_EQ(script->calls,
              (Calls{"SetMenuItem 2 Play", "incrUpload", "setDeviceMenu 2", "saveSettings"}));
    EXPECT_EQ(script->folderMenu[1].name, "Play");

    // Id, mode and immediacy stay as they were.
    replaced = ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "Work", "Job");
    EXPECT_EQ(script->folderMenu[0].id, 7);
    EXPECT_EQ(script->folderMenu[0].mode, 2);
    EXPECT_EQ(script->folderMenu[0].immediacy, 1);

    // No entry of that name: nothing sent, the settings are saved all the same.
    script->calls.clear();
    replaced = ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "None", "X");
    EXPECT_TRUE(replaced.deviceUpdated && replaced.settingsSaved);
    EXPECT_EQ(script->calls, Calls{"saveSettings"});

    // The settings cannot be saved.
    script->calls.clear();
    script->results[glyphon::testing::kSaveSettings] = glyphon::E_FAIL;
    replaced = ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "Job", "Work");
    EXPECT_TRUE(replaced.deviceUpdated);
    EXPECT_FALSE(replaced.settingsSaved);

    // The upload fails: the menu is not sent and the settings are not saved.
    script->calls.clear();
    script->results[glyphon::testing::kUpload] = glyphon::E_FAIL;
    replaced = ReplaceDeviceFolderItem(shelltest::fakeGlyphon(script), "Work", "Job");
    EXPECT_FALSE(replaced.deviceUpdated || replaced.settingsSaved);
    EXPECT_EQ(script->calls, (Calls{"SetMenuItem 1 Job", "incrUpload"}));
}

}  // namespace
