// The preference-page plug-in through its entry points: its items, and its
// pages editing the in-memory preference store, driven offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/UiScript.h"
#include "profile/ScrivoPrefs.h"
#include "profile/inkpickers/CInkButton.h"
#include "profile/inkpickers/CInkColorButton.h"
#include "profile/prefpages/IPrefItem.h"

namespace {

using zoq::platform::SharedLibrary;
namespace ui = zoq::platform::ui;

// Loads the plug-in as the host does and reaches it only through its three entry points. The
// preference store is one object shared by test and plug-in, so values set here show up in the
// pages, and saved ones can be read back directly.
class QVPrefPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin_ = SharedLibrary::load("QVPrefPages.dll");
        count_ = plugin_.function<GetPrefItemCountFunction>("GetPrefItemCount");
        create_ = plugin_.function<CreatePrefItemFunction>("CreatePrefItem");
        deleteAll_ = plugin_.function<DeleteAllPrefItemsFunction>("DeleteAllPrefItems");
        prefs().Default();
    }
    void TearDown() override {
        // Deletes the pages while parent_ and the loaded plug-in, both members of the fixture,
        // still exist.
        deleteAll_();
        prefs() = CScrivoPrefs();
    }

    static CScrivoPrefs& prefs() { return CScrivoPrefs::GetPrefs(); }

    // The item's page inside the test's parent window.
    QWidget* page(int index) {
        // The index must be 0, 1 or 2: create_ answers null for others, and the result is
        // dereferenced unchecked.
        QWidget* made = create_(index)->CreatePage(&parent_);
        EXPECT_NE(made, nullptr);
        return made;
    }
    static QWidget* control(QWidget* page, int id) { return ui::findControl(page, id); }
    // The cast is unchecked, so the id must belong to a line edit. Setting text this way emits no
    // textEdited, so a spin attached to the edit does not follow.
    static void setText(QWidget* page, int id, const char* text) {
        static_cast<QLineEdit*>(control(page, id))->setText(text);
    }
    static QString text(QWidget* page, int id) {
        return static_cast<QLineEdit*>(control(page, id))->text();
    }

    zoq::test::TempHome home_;
    SharedLibrary plugin_;
    GetPrefItemCountFunction* count_ = nullptr;
    CreatePrefItemFunction* create_ = nullptr;
    DeleteAllPrefItemsFunction* deleteAll_ = nullptr;
    QWidget parent_;
};

TEST_F(QVPrefPagesTest, ItemsAndTheirLife) {
    // An assertion rather than an expectation, because the next lines dereference all three items.
    ASSERT_EQ(count_(), 3);
    EXPECT_EQ(create_(0)->GetTitle(), "Application");
    EXPECT_EQ(create_(1)->GetTitle(), "Notebook Ink");
    EXPECT_EQ(create_(2)->GetTitle(), "Labels");
    EXPECT_EQ(create_(3), nullptr);
    EXPECT_EQ(create_(-1), nullptr);
    EXPECT_EQ(create_(0), create_(0));
    EXPECT_EQ(create_(0)->GetChildCount(), 0);
    // Without a page there is nothing to check or store.
    EXPECT_TRUE(create_(1)->UpdateData(true));
    EXPECT_FALSE(create_(1)->DestroyPage());

    // Held weakly, since the plug-in deletes this page further down and the pointer must then read
    // as null instead of dangling.
    QPointer<QWidget> shown = page(0);
    EXPECT_EQ(create_(0)->CreatePage(&parent_), shown.data());
    deleteAll_();
    // Asking for the count does not rebuild deleted items. Asking for one item does, and brings
    // back all three, as the last two lines check.
    EXPECT_EQ(count_(), 0);
    EXPECT_TRUE(shown.isNull());  // the page went with its item
    ASSERT_NE(create_(0), nullptr);
    EXPECT_EQ(count_(), 3);
}

TEST_F(QVPrefPagesTest, ApplicationPageInMinutes) {
    // Chosen because it is not a whole number of minutes: 90 / 60 shows as 1, and saving writes
    // back 1 * 60 = 60.
    prefs().GetAppPrefs().SetAutoSaveInterval(90);
    prefs().GetAppPrefs().SetUndoLevels(12);
    QWidget* app = page(0);
    EXPECT_EQ(text(app, 3177), "1");
    EXPECT_EQ(text(app, 3175), "12");
    ASSERT_TRUE(create_(0)->UpdateData(true));
    EXPECT_EQ(prefs().GetAppPrefs().GetAutoSaveInterval(), 60u);

    // One above the limit of 25 undo levels.
    setText(app, 3175, "26");
    {
        ui::UiScript script;
        // A refused value brings up a message box, which this script answers because nobody is
        // there to click it.
        script.answerMessageBox(ui::IDOK);
        EXPECT_FALSE(create_(0)->UpdateData(true));
    }
    // The refusal came before StoreToPrefs, so the store still has the 12 from the start.
    EXPECT_EQ(prefs().GetAppPrefs().GetUndoLevels(), 12u);
    // 25 is the highest level accepted, so the next refusal can only be due to the 101 minutes,
    // one above that limit.
    setText(app, 3175, "25");
    setText(app, 3177, "101");
    {
        ui::UiScript script;
        script.answerMessageBox(ui::IDOK);
        EXPECT_FALSE(create_(0)->UpdateData(true));
    }
    // The lower limit for minutes, together with the upper one for undo levels; both must pass.
    setText(app, 3177, "0");
    EXPECT_TRUE(create_(0)->UpdateData(true));
    EXPECT_EQ(prefs().GetAppPrefs().GetUndoLevels(), 25u);
    EXPECT_EQ(prefs().GetAppPrefs().GetAutoSaveInterval(), 0u);
}

TEST_F(QVPrefPagesTest, EraseFlagOnlyForCacheColourAndWidth) {
    auto& folders = prefs().GetFoldersPrefs();
    auto& display = prefs().GetDisplaySettingsPrefs();
    // With an argument this sets the flag, without one it reads it. The flag is cleared again
    // before later steps, so that each check shows the effect of its own step.
    folders.EraseTNCache(0);
    display.SetAntiAliasing(0);
    QWidget* ink = page(1);
    // Anti-aliasing alone leaves the flag.
    static_cast<QAbstractButton*>(control(ink, 5255))->setChecked(true);
    // Colour and width still equal the stored ones, so the page's comparison finds no reason to
    // raise the flag.
    ASSERT_TRUE(create_(1)->UpdateData(true));
    EXPECT_EQ(display.IsAntiAliasing(), 1);
    EXPECT_EQ(folders.EraseTNCache(), 0);
    // A colour change sets it.
    dynamic_cast<CInkColorButton*>(control(ink, 3163))->SetColor(0x00FF00);
    ASSERT_TRUE(create_(1)->UpdateData(true));
    EXPECT_EQ(display.GetDefaultInkColor(), 0x00FF00u);
    EXPECT_EQ(folders.EraseTNCache(), 1);
    // So does a width change, and the application page's button.
    folders.EraseTNCache(0);
    // The new colour was stored by the save above and now compares equal, which leaves the width
    // as the only difference.
    dynamic_cast<CInkWidthButton*>(control(ink, 3162))->SetInkWidth(4);
    ASSERT_TRUE(create_(1)->UpdateData(true));
    EXPECT_EQ(display.GetDefaultInkWidth(), 4u);
    EXPECT_EQ(folders.EraseTNCache(), 1);

    // Must come before the application page is made, because the page enables its erase button
    // only if the flag is 0 at that time.
    folders.EraseTNCache(0);
    QWidget* app = page(0);
    auto* erase = static_cast<QAbstractButton*>(control(app, 1002));
    ASSERT_TRUE(erase->isEnabled());
    erase->click();
    // No UpdateData call lies between: the click alone raises the flag.
    EXPECT_EQ(folders.EraseTNCache(), 1);
    EXPECT_FALSE(erase->isEnabled());
}

TEST_F(QVPrefPagesTest, LabelsPageKeepsEachTypesChoices) {
    auto& labels = prefs().GetLabelsPrefs();
    // The count and both types have to be in the store before the page is made, as the page copies
    // them when it opens.
    labels.SetMarrinAltCount(4);
    // This type has text and recognition switched on, the next one has neither. Their widths, 1
    // and 2, tell them apart when the selection moves.
    labels.TrackLabelPref("Keyword", "lumora.util.KeywordAttribute", 0xFF0000, 1, 1, 1);
    labels.TrackLabelPref("To Do", "lumora.util.ToDoAttribute", 0x0000FF, 2, 0, 0);
    prefs().GetFoldersPrefs().EraseTNCache(0);
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    QWidget* page = this->page(2);
    auto* combo = static_cast<QComboBox*>(control(page, 1000));
    auto* recognise = static_cast<QAbstractButton*>(control(page, 1001));
    auto* width = dynamic_cast<CInkWidthButton*>(control(page, 3162));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Keyword");
    EXPECT_EQ(text(page, 3186), "4");
    EXPECT_TRUE(recognise->isEnabled());
    EXPECT_TRUE(recognise->isChecked());
    EXPECT_TRUE(control(page, 3186)->isEnabled());
    // Unchecking disables the alternatives.
    recognise->click();
    EXPECT_FALSE(control(page, 3186)->isEnabled());
    // For now this 5 exists only in the control; the selection change below has to save it for the
    // first type.
    width->SetInkWidth(5);

    // The to-do has no text to recognise: its box is off limits.
    combo->setCurrentIndex(1);
    EXPECT_FALSE(recognise->isEnabled());
    EXPECT_FALSE(control(page, 3186)->isEnabled());
    // The button now shows the second type's own width, not the 5 just set for the first.
    EXPECT_EQ(width->GetInkWidth(), 2);
    // Works on a disabled box too and emits no clicked signal. It plants a value that the save
    // must ignore for a type without text.
    recognise->setChecked(true);

    // One above the limit of 10 alternatives, so the save is refused.
    setText(page, 3186, "11");
    {
        ui::UiScript script;
        script.answerMessageBox(ui::IDOK);
        EXPECT_FALSE(create_(2)->UpdateData(true));
    }
    setText(page, 3186, "7");
    ASSERT_TRUE(create_(2)->UpdateData(true));
    EXPECT_EQ(labels.GetMarrinAltCount(), 7);
    // The second type is on show during the save, so this 5 comes from the page's copy of the
    // types, not from the control.
    EXPECT_EQ(labels.GetLabelsInkWidth("Keyword"), 5u);
    // Switched off by the click made before the selection moved away.
    EXPECT_EQ(labels.GetLabelType(0).recognize, 0);
    EXPECT_EQ(labels.GetLabelType(1).recognize, 0);  // kept whatever the box showed
    // SetLabelType answered non-zero for a changed type, which raised the flag cleared at the
    // start.
    EXPECT_EQ(prefs().GetFoldersPrefs().EraseTNCache(), 1);
}

// Without its resource library the plug-in says so once and offers nothing.
// Run in a fresh process: the plug-in keeps what it found for its lifetime.
TEST(QVPrefPagesMissingResourcesTest, PromptsOnceAndOffersNoItems) {
    // This style starts the test program anew for the child. The default one only forks, and the
    // child would inherit a plug-in state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code reaches the parent process, so the child folds its checks into one bool
    // and exits with 0 or 1. The install root points to an empty folder before the plug-in is
    // loaded, so its resource library cannot be found. Three entry calls must lead to a single
    // prompt, and the empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            zoq::test::TempDir empty;
            zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", empty.path().string());
            zoq::platform::ScriptedPrompter prompter;
            zoq::platform::ScopedPrompter scoped(prompter);
            auto plugin = SharedLibrary::load(QV_PREF_PAGES);
            const int first = plugin.function<GetPrefItemCountFunction>("GetPrefItemCount")();
            IPrefItem* item = plugin.function<CreatePrefItemFunction>("CreatePrefItem")(0);
            const int second = plugin.function<GetPrefItemCountFunction>("GetPrefItemCount")();
            const auto asked = prompter.requests();
            const bool ok = first == 0 && second == 0 && item == nullptr && asked.size() == 1 &&
                            asked[0].text == "Resource DLL QVPrefPagesRes.dll not found.";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
