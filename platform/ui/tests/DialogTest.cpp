/*
 * Drives dialogs, message boxes, pickers and library prompts with no user present, and checks what
 * they hand back. A UiScript holds the answers and has to be given them before the call that opens
 * a dialog; that call takes the next fitting answer and notes the message texts and whatever went
 * unanswered. In the fixture tests the answer to a dialog is a function that runs inside doModal()
 * and plays the user. SettingsDialog carries its values between members and controls through one
 * exchange function, so the tests compare the members after doModal() returns.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QStyle>

#include "platform/resources/Prompter.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/QtPrompter.h"
#include "platform/ui/framework/UiScript.h"

namespace ui = zoq::platform::ui;

namespace {

// The tests type in values that differ from the starting name, count, checked and choice, so a
// field that was not carried back still shows its old value.
class SettingsDialog : public ui::Dialog {
public:
    SettingsDialog() : ui::Dialog(200) {}

    bool onInitDialog() override {
        // The entries go in before the base class initialises the dialog: index 2 can be selected
        // only once three entries exist.
        control<QComboBox>(1020)->addItems({"one", "two", "three"});
        return ui::Dialog::onInitDialog();
    }

    // The same list serves both directions, members to controls and back, and its order matters.
    // When a field fails on the way back, the ones before it have already been taken: with a count
    // of "11" the new name is stored and OK is refused. A limit therefore stands right after the
    // field it belongs to.
    void doDataExchange(ui::DataExchange& dx) override {
        dx.text(1001, name);
        dx.maxChars(1001, name, 8);
        dx.number(1002, count);
        // 7 passes, while 0 and 11 fall just outside and fail.
        dx.range(1002, count, 1, 10);
        dx.check(1003, checked);
        // The member is a position in the group that starts at control 1010, not an id: checking
        // 1010 itself gives 0.
        dx.radio(1010, choice);
        dx.selection(1020, item);
    }

    std::string name = "pad";
    int count = 3;
    int checked = 1;
    int choice = 1;
    int item = 2;
};

// Every test loads the resource library that carries the templates.
class DialogTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // templates.
    void SetUp() override { ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s")); }
    // Declared before the application object, so it is in place while that one is constructed and
    // outlives it.
    ui::UiScript script;
    ui::App app;
};

TEST_F(DialogTest, MembersGoIntoTheControlsAndComeBackOnOK) {
    SettingsDialog dialog;
    // Runs once the controls are filled, so the first checks see the members' starting values.
    script.answerDialog(200, [](ui::Dialog& d) {
        EXPECT_EQ(d.control<QLineEdit>(1001)->text(), "pad");
        EXPECT_EQ(d.control<QLineEdit>(1002)->text(), "3");
        EXPECT_TRUE(d.control<QCheckBox>(1003)->isChecked());
        EXPECT_EQ(d.control<QComboBox>(1020)->currentIndex(), 2);
        d.setControlText(1001, "notes");
        d.setControlText(1002, "7");
        d.setChecked(1003, false);
        d.setChecked(1010, true);
        // OK carries the controls back into the members; without this click the checks after
        // doModal() would find the old values.
        d.clickButton(ui::IDOK);
    });
    EXPECT_EQ(dialog.doModal(), ui::IDOK);
    EXPECT_EQ(dialog.name, "notes");
    EXPECT_EQ(dialog.count, 7);
    EXPECT_EQ(dialog.checked, 0);
    EXPECT_EQ(dialog.choice, 0);
    EXPECT_TRUE(script.unanswered().empty());
}

// A template's controls keep the platform style's margin from the frame.
TEST_F(DialogTest, TemplatesKeepTheStylesMarginsFromTheFrame) {
    SettingsDialog dialog;
    QRect controls;
    script.answerDialog(200, [&](ui::Dialog& d) {
        // The geometry is settled by hand, because the positions are read before the dialog has to
        // be shown at its final size.
        d.resize(d.sizeHint());
        d.layout()->activate();
        for (const QWidget* child : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The first child starts the bounding box and later ones widen it, so its left and top
            // are the smallest among the direct children.
            controls = controls.isNull() ? child->geometry() : controls.united(child->geometry());
        }
    });
    dialog.doModal();
    const int left = dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog);
    const int top = dialog.style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &dialog);
    // With a margin of 0 the left check would also hold for controls that touch the frame.
    ASSERT_GT(left, 0);
    EXPECT_GE(controls.left(), left);
    EXPECT_GE(controls.top(), top);
}

TEST_F(DialogTest, FailedValidationKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        const char* count;
    };
    // One count above the range, one that is no number and one below the range: the first and last
    // fail in range(), "x" already in number().
    for (const Case& c : {Case{"ok", "11"}, Case{"ok", "x"}, Case{"ok", "0"}}) {
        // A new script and dialog per case keep the message count at one and let the name start
        // from "pad" again.
        ui::UiScript local;
        SettingsDialog dialog;
        bool stayedOpen = false;
        local.answerDialog(200, [&](ui::Dialog& d) {
            d.setControlText(1001, c.name);
            d.setControlText(1002, c.count);
            d.clickButton(ui::IDOK);
            // Has to be read before Cancel, which ends the dialog. Cancel is needed because the
            // refused OK leaves doModal() running.
            stayedOpen = !d.isEnded();
            d.clickButton(ui::IDCANCEL);
        });
        EXPECT_EQ(dialog.doModal(), ui::IDCANCEL) << c.name << " " << c.count;
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(local.messages().size(), 1u);
        EXPECT_EQ(dialog.name, "ok");  // fields before the failing one are taken
    }
}

TEST_F(DialogTest, ControlNotificationsAndCommandsByControlId) {
    SettingsDialog dialog;
    int changes = 0;
    int applied = 0;
    dialog.onNotify(1001, ui::Notify::Changed, [&] { ++changes; });
    dialog.onCommand(1030, [&] { ++applied; });
    // The number given to endDialog() becomes the result of doModal(), so a result need not be a
    // button id.
    dialog.onCommand(1031, [&] { dialog.endDialog(42); });
    script.answerDialog(200, [&](ui::Dialog& d) {
        d.setControlText(1001, "a");
        d.clickButton(1030);
        // Routes the command to its handler without a button click.
        d.onCmdMsg(1031, nullptr);
    });
    EXPECT_EQ(dialog.doModal(), 42);
    // A lower bound only: how many notifications filling or changing the text gives is left open.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(applied, 1);
}

TEST_F(DialogTest, UnansweredAndMissingDialogs) {
    SettingsDialog dialog;
    // With no answer queued the dialog counts as cancelled and is noted as unanswered, so a
    // forgotten answer cannot block the test run.
    EXPECT_EQ(dialog.doModal(), ui::IDCANCEL);
    ASSERT_EQ(script.unanswered().size(), 1u);

    // No template has this number. The result -1 tells a dialog that could not be created from one
    // that was cancelled.
    ui::Dialog missing(999);
    EXPECT_EQ(missing.doModal(), -1);
}

TEST_F(DialogTest, ModelessPageLivesInsideItsParent) {
    QWidget host;
    QPointer<SettingsDialog> page = new SettingsDialog;  // the host deletes it
    ASSERT_TRUE(page->createModeless(&host));
    EXPECT_EQ(page->parentWidget(), &host);
    EXPECT_FALSE(page->isWindow());
    EXPECT_EQ(page->control<QLineEdit>(1001)->text(), "pad");  // initialised
    // 99 is outside 1 to 10, so reading the controls back fails with one message, just as OK does
    // in a modal dialog.
    page->control<QLineEdit>(1002)->setText("99");
    EXPECT_FALSE(page->updateData(true));
    EXPECT_EQ(script.messages().size(), 1u);
}

TEST(MessageBoxTest, ScriptedAnswersAndDismissals) {
    ui::UiScript script;
    // One answer for three boxes: the first takes it, the other two are dismissed. A dismissal
    // gives No where there is no Cancel button, otherwise Cancel.
    script.answerMessageBox(ui::IDYES);
    EXPECT_EQ(ui::messageBox("Replace?", ui::MB_YESNO), ui::IDYES);
    EXPECT_EQ(ui::messageBox("Again?", ui::MB_YESNO), ui::IDNO);
    EXPECT_EQ(ui::messageBox("Save?", ui::MB_YESNOCANCEL), ui::IDCANCEL);
    // The texts are kept for answered and dismissed boxes alike, but only the two dismissed ones
    // count as unanswered.
    EXPECT_EQ(script.messages(), (std::vector<std::string>{"Replace?", "Again?", "Save?"}));
    EXPECT_EQ(script.unanswered().size(), 2u);

    script.answerFileDialog("/tmp/a.nbk");
    EXPECT_EQ(ui::fileDialog({}), "/tmp/a.nbk");
    script.answerColor(QColor(Qt::red));
    EXPECT_EQ(ui::colorDialog(Qt::black), QColor(Qt::red));
    EXPECT_EQ(ui::colorDialog(Qt::black), std::nullopt);
}

TEST(FileDialogTest, WindowsFiltersBecomeQtFiltersAndRequestsAreRecorded) {
    // Descriptions and patterns alternate between bars. Semicolons become spaces, a pattern
    // already in the description is not added twice, and a description without a pattern gives no
    // filter.
    struct Case {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png||", "Bitmap (*.bmp);;PNG (*.png)"},
        {"Pictures|*.bmp;*.png|", "Pictures (*.bmp *.png)"},
        {"|", ""},
        {"", ""},
        {"Lonely description", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::qtFileFilter(c.windows), c.qt) << c.windows;
    }

    ui::UiScript script;
    ui::FileDialogRequest request;
    request.open = false;
    request.fileName = "Work_1";
    // Nothing is queued, so no path comes back, yet the request is recorded for inspection.
    EXPECT_EQ(ui::fileDialog(request), std::nullopt);
    ASSERT_EQ(script.fileDialogs().size(), 1u);
    EXPECT_EQ(script.fileDialogs()[0].fileName, "Work_1");
    EXPECT_FALSE(script.fileDialogs()[0].open);

    // A failed dialog answers its error and no path; a cancelled one neither.
    script.answerFileDialogError(12290);
    // Answers are used up in the order they were queued: the first call gets the error, the second
    // this cancellation.
    script.answerFileDialog(std::nullopt);
    const ui::FileDialogResult failed = ui::fileDialogResult(request);
    EXPECT_EQ(failed.path, std::nullopt);
    EXPECT_EQ(failed.error, 12290u);
    const ui::FileDialogResult cancelled = ui::fileDialogResult(request);
    EXPECT_EQ(cancelled.path, std::nullopt);
    EXPECT_EQ(cancelled.error, 0u);
}

TEST(QtPrompterTest, LibraryPromptsBecomeMessageBoxes) {
    ui::UiScript script;
    ui::QtPrompter prompter;
    // Declared after the prompter it refers to, so it is destroyed first and the installed
    // prompter stays alive as long as it is in use.
    zoq::platform::ScopedPrompter installed(prompter);
    script.answerMessageBox(ui::IDNO);
    EXPECT_EQ(zoq::platform::prompt("Add the new pad?", zoq::platform::PromptButtons::YesNo),
              zoq::platform::PromptAnswer::No);
    // No answer is left from here on. A box with only an OK button reports Ok when dismissed,
    // where OkCancel below reports Cancel.
    EXPECT_EQ(zoq::platform::prompt("Saved.", zoq::platform::PromptButtons::Ok),
              zoq::platform::PromptAnswer::Ok);
    EXPECT_EQ(zoq::platform::prompt("Replace?", zoq::platform::PromptButtons::OkCancel),
              zoq::platform::PromptAnswer::Cancel);  // unanswered: dismissed
    EXPECT_EQ(script.messages(),
              (std::vector<std::string>{"Add the new pad?", "Saved.", "Replace?"}));
}

}  // namespace
