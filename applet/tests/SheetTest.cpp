/*
 * Exercises the property sheet as a whole: loading its pages with and without a notepad, the order
 * of the calls an Apply sends, error messages, settings files, pointer settings in the registry,
 * help topics and the busy dialog. open() creates the sheet at one page, and a page is created
 * when it is first activated, so tests activate a page before they look into it. State and
 * failures of the fake are set before the step they should affect. The call log and the shown
 * messages pile up across steps, so tests clear them just before the step under test.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "applet/ComDeviceStatePage.h"
#include "applet/ComFolderMenuPage.h"
#include "applet/ComInkMenuPage.h"
#include "applet/ComInkingPage.h"
#include "applet/ComMouseModePage.h"
#include "applet/SlatewiseRegistry.h"
#include "applet/tests/SlatewiseFixture.h"
#include "device/glyphon/settings/SettingsPaths.h"
#include "platform/registry/Registry.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/tests/KeysAndMenus.h"

namespace {

using namespace slatewise::testing;
using zoq::platform::ui::SheetButton;
namespace reg = zoq::platform::registry;

using SheetTest = SlatewiseTest;

template <class T>
T* controlOf(zoq::platform::ui::Dialog& page, int id) {
    return page.control<T>(id);
}

TEST_F(SheetTest, OfflineEveryPageShowsUnreachableOnCreationAndOnEachShow) {
    notepad_->reachable = false;
    auto sheet = open(slatewise::kMouseModePage);
    const std::string unreachable = text(7003);
    // Created, then shown.
    EXPECT_EQ(takeShown(), (std::vector<std::string>{unreachable, unreachable}));
    // The loop starts at 1 because open() has already created and shown the mouse mode page. Each
    // page activated here reports twice, once for its creation and once for being shown.
    for (int page = 1; page < slatewise::kPageCount; ++page) {
        ASSERT_TRUE(sheet->sheet().setActivePage(page));
        const auto shown = takeShown();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), unreachable), 2) << page;
        // The folder page also says that it has no menu to give the unfiled name.
        for (const auto& message : shown) {
            EXPECT_TRUE(message == unreachable ||
                        (page == slatewise::kFolderMenuPage && message == text(7050, {text(7049)})))
                << message;
        }
    }
    // This page exists already, so coming back to it brings the message of the show alone.
    ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kMouseModePage));
    EXPECT_EQ(takeShown(), std::vector<std::string>{unreachable}) << "retried when shown again";

    // Nothing was changed, and their device controls are off.
    EXPECT_FALSE(sheet->sheet().button(SheetButton::Apply)->isEnabled());
    // The loop has visited the other pages, so all of them exist and their controls can be looked
    // up.
    EXPECT_FALSE(controlOf<QWidget>(sheet->mouseMode(), 1074)->isEnabled());
    EXPECT_FALSE(controlOf<QWidget>(sheet->inking(), 1078)->isEnabled());
    EXPECT_FALSE(controlOf<QWidget>(sheet->deviceState(), 1023)->isEnabled());
    EXPECT_EQ(controlOf<QLineEdit>(sheet->deviceState(), 1002)->text().toStdString(), text(7029));
    EXPECT_FALSE(controlOf<QWidget>(sheet->folderMenu(), 1057)->isEnabled());
    EXPECT_FALSE(controlOf<QWidget>(sheet->labelMenu(), 1063)->isEnabled());
}

// Reads the text of a label or an edit field, since pages may use either for the same value. A
// widget of another class, or a null one, gives an empty string, so the comparison fails instead
// of crashing.
std::string shownText(zoq::platform::ui::Dialog& page, int id) {
    QWidget* widget = page.control<QWidget>(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    auto* edit = qobject_cast<QLineEdit*>(widget);
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

// One form of the clock on both pages that show it; none to show when the
// notepad is not there.
TEST_F(SheetTest, BothPagesShowTheClockAlikeAndUnknownOffline) {
    for (const bool reachable : {true, false}) {
        notepad_->reachable = reachable;
        notepad_->clock = 1731589500;
        // Each pass opens a new sheet, so that both pages read the notepad in the state set just
        // above.
        auto sheet = open(slatewise::kInkingPage);
        ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kDeviceStatePage));
        const std::string expected = reachable ? notepadClockText(1731589500) : text(7067);
        EXPECT_EQ(shownText(sheet->inking(), 1077), expected) << reachable;
        EXPECT_EQ(shownText(sheet->deviceState(), 1020), expected) << reachable;
    }
}

TEST_F(SheetTest, ApplySetsTheClockOnlyWhenSomethingIsPending) {
    auto sheet = open(slatewise::kDeviceStatePage);
    auto& page = sheet->deviceState();
    notepad_->calls.clear();
    // With nothing pending, Apply still succeeds but leaves the notepad alone, the clock included.
    EXPECT_TRUE(page.onApply());
    EXPECT_TRUE(notepad_->calls.empty());

    controlOf<QAbstractButton>(page, 1072)->click();  // PIN security on
    EXPECT_TRUE(page.isModified());
    EXPECT_TRUE(sheet->sheet().button(SheetButton::Apply)->isEnabled());
    sheet->sheet().pressButton(SheetButton::Apply);
    // One changed setting sends the page's contrast, name and security state together. The clock
    // comes after them and has to be permitted before it is set.
    EXPECT_EQ(notepad_->calls,
              (std::vector<std::string>{"setContrast 63", "setUserName Ann", "setSecurityState 1",
                                        "setPermitClock 1", "setClock"}));
    EXPECT_FALSE(page.isModified());
    EXPECT_FALSE(page.pendingDeviceChanges());
    EXPECT_FALSE(sheet->sheet().button(SheetButton::Apply)->isEnabled());
}

TEST_F(SheetTest, DeviceErrorsOfAnApplyAreShownByTheirCode) {
    const struct {
        std::int32_t lastError;
        std::string expected;
    } cases[] = {
        {10, text(7058, {text(7017)})},
        {3, text(7030, {3})},
        {-1, text(7051)},
    };
    auto sheet = open(slatewise::kDeviceStatePage);
    auto& page = sheet->deviceState();
    // The failing call returns the same code in each pass, so the differing messages can come from
    // lastError alone: 10 has a text of its own, 3 is shown as a number and -1 gives the message
    // 7051.
    notepad_->failures["setContrast"] = glyphon::E_FAIL;
    for (const auto& c : cases) {
        notepad_->lastError = c.lastError;
        // Puts something up for sending; the earlier Apply left nothing pending, and a further one
        // would not reach setContrast.
        controlOf<QAbstractButton>(page, 1036)->click();  // set the clock
        takeShown();
        EXPECT_TRUE(page.onApply()) << "the sheet still closes";
        EXPECT_EQ(takeShown(), std::vector<std::string>{c.expected});
        // Unlike the menu pages, this page drops its pending state after a failed Apply.
        EXPECT_FALSE(page.isModified());
    }
}

TEST_F(SheetTest, ContrastAndNameAreSentAndARestoreSendsNothingElse) {
    auto sheet = open(slatewise::kDeviceStatePage);
    auto& page = sheet->deviceState();
    EXPECT_EQ(controlOf<QSlider>(page, 1023)->value(), 100);
    // The name field has to be released for editing before a new name is entered.
    controlOf<QAbstractButton>(page, 1051)->click();  // allow editing the name
    controlOf<QLineEdit>(page, 1002)->setText("Bea");
    controlOf<QSlider>(page, 1023)->setValue(50);
    EXPECT_EQ(controlOf<QLabel>(page, 1012)->text(), "50 %");
    notepad_->calls.clear();
    EXPECT_TRUE(page.onApply());
    // The slider is a percentage while the notepad takes steps up to 63: 100 % goes out as 63, and
    // 50 % is 31.5, sent as 32.
    EXPECT_EQ(notepad_->contrast, 32);
    EXPECT_EQ(notepad_->userName, "Bea");

    // The mouse mode page was read before; a restore makes it read again.
    ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kMouseModePage));
    ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kDeviceStatePage));
    // Leaves a contrast change waiting next to the restore. The call list below shows that it is
    // not sent, as it would overwrite the restored default.
    controlOf<QSlider>(page, 1023)->setValue(75);
    controlOf<QAbstractButton>(page, 1081)->click();
    EXPECT_FALSE(controlOf<QWidget>(page, 1082)->isEnabled()) << "the two exclude each other";
    notepad_->calls.clear();
    EXPECT_TRUE(page.onApply());
    EXPECT_EQ(notepad_->calls,
              (std::vector<std::string>{"restoreDefaults", "setPermitClock 1", "setClock"}));
    EXPECT_FALSE(controlOf<QAbstractButton>(page, 1081)->isChecked());
    EXPECT_TRUE(controlOf<QWidget>(page, 1082)->isEnabled());
    // Counted after the Apply, so that any reads the Apply made itself stay out of the comparison.
    const int reads = notepad_->stateReads;
    ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kMouseModePage));
    EXPECT_EQ(notepad_->stateReads, reads + 1) << "reloads after the reset";
    ASSERT_TRUE(sheet->sheet().setActivePage(slatewise::kDeviceStatePage));
    EXPECT_EQ(notepad_->stateReads, reads + 1) << "the restoring page itself does not";
}

TEST_F(SheetTest, SaveAsDefaultsRunsAfterTheSettingsWereSent) {
    auto sheet = open(slatewise::kDeviceStatePage);
    auto& page = sheet->deviceState();
    controlOf<QAbstractButton>(page, 1082)->click();
    notepad_->calls.clear();
    page.onApply();
    // The defaults are saved from what the notepad holds, so saving comes last, after the settings
    // and the clock. Done earlier, it would store the old values.
    EXPECT_EQ(notepad_->calls.back(), "saveDefaults");
    EXPECT_EQ(notepad_->calls[notepad_->calls.size() - 2], "setClock");
    EXPECT_TRUE(controlOf<QWidget>(page, 1081)->isEnabled());
}

TEST_F(SheetTest, SettingsFilesAroundTheRun) {
    const auto current = glyphon::currentSettingsFilePath();
    // Takes the file away, so that the first half runs with no current settings.
    std::filesystem::remove(current);
    {
        auto sheet = open(slatewise::kMouseModePage);
        EXPECT_EQ(notepad_->count("saveDefaults"), 1) << "made when missing";
        sheet->sheet().saveCurrentSettingsIfNeeded();
    }
    // Counted once the sheet is destroyed, so a second save at that point would show too.
    EXPECT_EQ(notepad_->count("saveCurrentSettings"), 1) << "missing, nothing changed";

    // Both files exist: nothing is written unless something changed.
    std::filesystem::create_directories(current.parent_path());
    // The content does not matter here; the files just have to exist.
    std::ofstream(current) << "x";
    std::ofstream(glyphon::defaultSettingsFilePath()) << "x";
    notepad_->calls.clear();
    {
        auto sheet = open(slatewise::kMouseModePage);
        sheet->sheet().saveCurrentSettingsIfNeeded();
        sheet->sheet().markChanged();
        // The first call finds both files and no change and must write nothing; this one follows
        // markChanged() and writes. Together they give the count of 1 below.
        sheet->sheet().saveCurrentSettingsIfNeeded();
    }
    EXPECT_EQ(notepad_->count("saveDefaults"), 0);
    EXPECT_EQ(notepad_->count("saveCurrentSettings"), 1);
    std::filesystem::remove(current);
    std::filesystem::remove(glyphon::defaultSettingsFilePath());
}

TEST_F(SheetTest, MouseModeSendsTheModeAndWritesThePointerSettings) {
    auto sheet = open(slatewise::kMouseModePage);
    auto& page = sheet->mouseMode();
    EXPECT_EQ(controlOf<QSlider>(page, 1052)->value(), 50) << "500 ms by default";
    EXPECT_EQ(controlOf<QSlider>(page, 1046)->minimum(), 0);
    EXPECT_EQ(controlOf<QSlider>(page, 1046)->maximum(), 100);
    EXPECT_EQ(controlOf<QSlider>(page, 1053)->minimum(), 2);
    EXPECT_EQ(controlOf<QSlider>(page, 1053)->maximum(), 64);

    controlOf<QSlider>(page, 1053)->setValue(10);
    controlOf<QSlider>(page, 1052)->setValue(25);
    EXPECT_TRUE(page.isModified());
    EXPECT_FALSE(page.pendingDeviceChanges()) << "the sliders alone do not reach the notepad";
    page.onApply();
    const reg::RegKey desktop = reg::RegKey::open(reg::HKEY_CURRENT_USER, "Control Panel\\desktop");
    // One slider sets both the height and the width of the double-click area, and the registry
    // holds them as text.
    EXPECT_EQ(desktop.queryString("DoubleClickHeight"), "10");
    EXPECT_EQ(desktop.queryString("DoubleClickWidth"), "10");
    const reg::RegKey mouse = reg::RegKey::open(reg::HKEY_CURRENT_USER, "Control Panel\\Mouse");
    // The speed slider runs against the time: position 50 stands for 500 ms and 25 for 1000 ms.
    EXPECT_EQ(mouse.queryString("DoubleClickSpeed"), "1000");
    EXPECT_EQ(tabletNotices_, 0) << "told only after an Apply that reaches the notepad";

    // The tablet mode, unlike the sliders, is a setting of the notepad, so this Apply makes device
    // calls and sends the notice.
    controlOf<QAbstractButton>(page, 1074)->click();
    EXPECT_TRUE(page.pendingDeviceChanges());
    notepad_->calls.clear();
    page.onApply();
    EXPECT_EQ(notepad_->calls.front(), "setTabletMode 1");
    EXPECT_EQ(tabletNotices_, 1);
    EXPECT_EQ(controlOf<QSlider>(page, 1052)->value(), 25);
}

TEST_F(SheetTest, PenDownButtonFollowsTheComboAndAFailureIsShown) {
    notepad_->tabletMode = 1;
    auto sheet = open(slatewise::kMouseModePage);
    auto& page = sheet->mouseMode();
    auto* combo = controlOf<QComboBox>(page, 1084);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1).toStdString(), text(7039)) << "right is the second item";
    EXPECT_EQ(combo->currentIndex(), 0);

    combo->setCurrentIndex(2);
    notepad_->calls.clear();
    page.onApply();
    // The item with index 2 is sent as 3, so the combo's index is not the value the notepad gets.
    EXPECT_EQ(notepad_->penButton, 3);

    notepad_->failures["setPenButton"] = zoq::platform::com::E_ACCESSDENIED;
    // Another choice is needed for the page to call setPenButton again and meet the failure.
    combo->setCurrentIndex(1);
    takeShown();
    EXPECT_TRUE(page.onApply()) << "the failure stays inside the page";
    const auto shown = takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().rfind(text(7050, {""}), 0), 0u) << shown.front();
}

TEST_F(SheetTest, HelpAndF1OpenEachPagesTopicInTheHelpFolder) {
    namespace ui = zoq::platform::ui;
    auto sheet = open(slatewise::kMouseModePage);
    std::vector<std::string> opened;
    ui::setHelpOpenerForTesting([&](const std::string& path) { opened.push_back(path); });
    std::vector<std::string> expected;
    for (const auto& [index, topic] : {std::pair{slatewise::kMouseModePage, "MousRef.htm"},
                                       std::pair{slatewise::kInkingPage, "Dpinkwi.htm"},
                                       std::pair{slatewise::kDeviceStatePage, "DpDevWi.htm"},
                                       std::pair{slatewise::kFolderMenuPage, "Dpfoldme.htm"},
                                       std::pair{slatewise::kLabelMenuPage, "Dplabme.htm"}}) {
        ASSERT_TRUE(sheet->sheet().setActivePage(index)) << topic;
        sheet->sheet().pressButton(SheetButton::Help);
        EXPECT_TRUE(ui::test::pressShortcut(sheet->sheet(), QKeySequence(Qt::Key_F1)));
        // Each page adds its topic twice, once for the Help button and once for F1, so the
        // comparison also catches a press that opened nothing.
        expected.insert(expected.end(), 2, ui::helpTopicPath("Bwh2.chm", topic).string());
    }
    // The opener refers to the local `opened` and must not outlive it.
    ui::setHelpOpenerForTesting({});
    EXPECT_EQ(opened, expected);
}

TEST_F(SheetTest, TheBusyDialogIsPaintedBeforeTheBlockingCall) {
    auto sheet = open(slatewise::kMouseModePage);
    auto& page = sheet->mouseMode();
    QImage captured;
    // Runs from inside the fake's blocking call, when no event loop can paint any more. The grab
    // reads the screen instead of asking the widget to draw itself, so it shows what a user would
    // see at that moment.
    notepad_->onBlockingCall = [&] {
        captured = QGuiApplication::primaryScreen()->grabWindow(page.busy().winId()).toImage();
    };
    // Makes a device change pending; without one the Apply would make no blocking call and the
    // capture would stay null.
    controlOf<QAbstractButton>(page, 1074)->click();
    page.onApply();
    ASSERT_FALSE(captured.isNull());
    // The text is drawn: the capture holds dark pixels on the light dialog.
    int dark = 0;
    for (int y = 0; y < captured.height(); ++y) {
        for (int x = 0; x < captured.width(); ++x) {
            // qGray() gives 0 for black to 255 for white, so values below 96 are taken as text.
            dark += qGray(captured.pixel(x, y)) < 96 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(page.busy().text(), text(7002));
}

}  // namespace
