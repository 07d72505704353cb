#include "scrivo/shell/FolderDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace ui = zoq::platform::ui;

namespace {

using glyphon::testing::FakeScript;

bool okEnabled(const ui::Dialog& dialog) {
    return dialog.control(ui::IDOK)->isEnabled();
}

std::string text(const ui::Dialog& dialog, int id) {
    if (auto* edit = dialog.control<QLineEdit>(id)) {
        return edit->text().toStdString();
    }
    if (auto* label = dialog.control<QLabel>(id)) {
        return label->text().toStdString();
    }
    return dialog.control<QAbstractButton>(id)->text().toStdString();
}

class FolderDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setBeepHookForTesting([this](unsigned) { ++beeps_; });
    }
    void TearDown() override { ui::setBeepHookForTesting({}); }

    struct Typed {
        std::string typed;
        std::string shown;
        bool beep;
        bool ok;
    };
    // Types each name into a new-folder dialog and checks what it shows.
    void checkTyping(CNewFolderDlg& dialog, const std::vector<Typed>& cases) {
        ui::UiScript script;
        script.answerDialog(CNewFolderDlg::IDD, [&](ui::Dialog& d) {
            EXPECT_FALSE(okEnabled(d)) << "empty at first";
            EXPECT_NE(text(d, CNewFolderDlg::kPrompt).find(dialog.GetUnfiledName()),
                      std::string::npos);
            for (const Typed& c : cases) {
                const int before = beeps_;
                d.setControlText(CNewFolderDlg::kNameEdit, c.typed);
                EXPECT_EQ(text(d, CNewFolderDlg::kNameEdit), c.shown) << c.typed;
                EXPECT_EQ(beeps_ > before, c.beep) << c.typed;
                EXPECT_EQ(okEnabled(d), c.ok) << c.typed;
            }
        });
        EXPECT_EQ(dialog.doModal(), ui::IDCANCEL);
    }

    shelltest::ProgramResources resources_;
    std::shared_ptr<FakeScript> device_ = std::make_shared<FakeScript>();
    int beeps_ = 0;
};

TEST_F(FolderDialogsTest, NewFolderNamesAreCleanedAndChecked) {
    device_->unfiledFolder = "Inbox";
    CNewFolderDlg dialog({"Inbox", "Work", "Play"}, 1014, "New Folder",
                         shelltest::fakeGlyphon(device_));
    EXPECT_EQ(dialog.GetUnfiledName(), "Inbox");
    checkTyping(dialog, {
                            {"  Ideas", "Ideas", true, true},
                            {"Ide*as", "Ideas", true, true},
                            {"Work", "Work", false, false},
                            {"work", "work", false, false},  // one key on the list
                            {"INBOX", "INBOX", false, false},
                            {"a/b", "ab", true, true},
                            {"..", "..", false, false},
                            {"Ideas   ", "Ideas   ", false, true},
                            {"abcdefghijklmnopq", "abcdefghijklmnop", false, true},
                            {"", "", false, false},
                        });
}

TEST_F(FolderDialogsTest, RenamingAcceptsANewSpellingOfItsOwnName) {
    CNewFolderDlg dialog({"Unfiled", "Work", "Play"}, 2562, "Rename",
                         shelltest::fakeGlyphon(device_));
    dialog.SetRenamedFolder("Work");
    checkTyping(dialog, {{"WORK", "WORK", false, true},
                         {"Work", "Work", false, false},
                         {"play", "play", false, false}});
}

TEST_F(FolderDialogsTest, WithoutTheServerNamesAreCleanedHere) {
    bool present = false;
    CNewFolderDlg absent({"Unfiled"}, 1014, "New", shelltest::fakeGlyphon(device_, &present));
    EXPECT_EQ(absent.GetUnfiledName(), "Unfiled");  // string 7005
    checkTyping(absent, {{" x/y", "xy", true, true}});

    device_->validNameResult = glyphon::E_FAIL;
    device_->unfiledResult = glyphon::E_FAIL;
    CNewFolderDlg failing({"Unfiled"}, 1014, "New", shelltest::fakeGlyphon(device_));
    ui::UiScript script;
    script.answerDialog(CNewFolderDlg::IDD, [](ui::Dialog& d) {
        d.setControlText(CNewFolderDlg::kNameEdit, " Notes");
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(failing.doModal(), ui::IDOK);
    EXPECT_EQ(failing.GetName(), "Notes");
    EXPECT_TRUE(script.messages().empty()) << "nobody is kept waiting on the notepad";
}

TEST_F(FolderDialogsTest, OpenFolderListsNotebooksNotOpenYet) {
    zoq::test::TempDir dir;
    for (const char* name : {"gamma.nbk", "Beta.nbk", "alpha.nbk", "work.nbk", "notes.txt",
                             "ABCDEFGHIJKLMNOPxyz.nbk", "Old.NBK"}) {
        std::ofstream(dir / name) << "x";
    }
    COpenFolderDlg dialog({"Unfiled", "Work", "ABCDEFGHIJKLMNOPq"}, dir.path().string());
    EXPECT_EQ(dialog.ListNames(), (std::vector<std::string>{"alpha", "Beta", "gamma"}));

    ui::UiScript script;
    script.answerDialog(COpenFolderDlg::IDD, [](ui::Dialog& d) {
        EXPECT_FALSE(okEnabled(d));
        auto* list = d.control<QListWidget>(COpenFolderDlg::kList);
        ASSERT_EQ(list->count(), 3);
        list->setCurrentRow(1);
        EXPECT_TRUE(okEnabled(d));
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(dialog.doModal(), ui::IDOK);
    EXPECT_EQ(dialog.GetName(), "Beta");
}

TEST_F(FolderDialogsTest, ReplaceFolderReadsTheNotepadsMenuFirst) {
    device_->folderMenu = {{"Unfiled"}, {"Work"}, {"Home", "Label"}, {"Ideas"}};
    CReplaceFolderDlg onMenu("ideas", shelltest::fakeGlyphon(device_));
    EXPECT_EQ(onMenu.DoModal(), ui::IDNO);
    EXPECT_TRUE(onMenu.HadContact());

    CReplaceFolderDlg dialog("New", shelltest::fakeGlyphon(device_));
    ui::UiScript script;
    script.answerDialog(CReplaceFolderDlg::IDD, [](ui::Dialog& d) {
        auto* list = d.control<QListWidget>(CReplaceFolderDlg::kList);
        ASSERT_EQ(list->count(), 2);  // neither the unfiled folder nor a label
        EXPECT_EQ(list->item(0)->text().toStdString(), "Work");
        list->setCurrentRow(0);
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(dialog.DeviceUpdated() && dialog.SettingsSaved());
    EXPECT_EQ(device_->folderMenu[1].name, "New");

    // Only the unfiled folder and labels: nothing can make way, nothing is asked.
    device_->folderMenu = {{"Unfiled"}, {"Home", "Label"}};
    CReplaceFolderDlg nothing("Other", shelltest::fakeGlyphon(device_));
    const ui::UiScript quiet;
    EXPECT_EQ(nothing.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(quiet.unanswered().empty());

    device_->results[glyphon::testing::kFolderMenu] = glyphon::E_FAIL;
    CReplaceFolderDlg unreachable("Other", shelltest::fakeGlyphon(device_));
    EXPECT_EQ(unreachable.DoModal(), CReplaceFolderDlg::IDABORT);
    EXPECT_FALSE(unreachable.HadContact());
}

TEST_F(FolderDialogsTest, SmallDialogsShowTheirTextsAndEndWithTheirButtons) {
    ui::UiScript script;
    CRemoveFolderDlg remove("Work", true);
    script.answerDialog(CRemoveFolderDlg::IDD, [](ui::Dialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Remove 'Work' ...");
        d.clickButton(CRemoveFolderDlg::kDeleteFile);
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(remove.doModal(), ui::IDOK);
    EXPECT_TRUE(remove.GetDeleteFile());

    CProcessNewpadsDlg newPads(3, "Pad 2", "Work");
    script.answerDialog(CProcessNewpadsDlg::IDD, [](ui::Dialog& d) {
        const std::string message = text(d, CProcessNewpadsDlg::kMessage);
        EXPECT_EQ(message.find("3 new pages arrived on Pad 2"), 0u) << message;
        EXPECT_NE(text(d, CProcessNewpadsDlg::kFileAll).find("Work"), std::string::npos);
        d.clickButton(CProcessNewpadsDlg::kFileAll);
    });
    EXPECT_EQ(newPads.doModal(), CProcessNewpadsDlg::kFileAll);

    CFolderSaveDlg save;
    save.SetText("Save it?");
    script.answerDialog(CFolderSaveDlg::IDD, [](ui::Dialog& d) {
        EXPECT_EQ(text(d, 1056), "Save it?");
        d.clickButton(CFolderSaveDlg::kYesToAll);
    });
    EXPECT_EQ(save.doModal(), CFolderSaveDlg::kYesToAll);

    ViewFolderMore more({"Pad 11", "Pad 12"}, true);
    script.answerDialog(ViewFolderMore::IDD, [](ui::Dialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "More Pads");
        d.control<QListWidget>(ViewFolderMore::kList)->setCurrentRow(1);
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(more.doModal(), ui::IDOK);
    EXPECT_EQ(more.GetName(), "Pad 12");
}

}  // namespace
