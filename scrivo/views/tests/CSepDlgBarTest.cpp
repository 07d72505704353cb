/*
 * Operates a dialog bar that sets where a page's scribbles are split and which page the split part
 * goes to. Init() creates the bar under the owner widget, fills its controls and adds a Recorder,
 * which notes each event as a pair of control ID and value. The tests then click, type or drag and
 * compare the whole list of events, so a missing event shows as well as an extra one. Init() has
 * to come first, because the helpers look up controls that exist only after it.
 */
#include "scrivo/views/CSepDlgBar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <utility>
#include <vector>

#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/controls/Controls.h"
#include "scrivo/notebook/AdjustmentEvent.h"

namespace ui = zoq::platform::ui;
using Events = std::vector<std::pair<int, int>>;

namespace {

class Recorder : public AdjustmentListener {
public:
    void adjustmentValueChanged(const AdjustmentEvent& event) override {
        EXPECT_EQ(event.getKind(), 0);
        events.emplace_back(ui::controlIdOf(static_cast<QWidget*>(event.getSource())),
                            event.getValue());
    }
    Events events;
};

class SepDlgBarTest : public ::testing::Test {
protected:
    // A bar for a page set of `pages`, page 2 of it, 30 scribbles split at 14.
    void Init(bool notebook, int pages = 5) {
        ASSERT_TRUE(bar->Create(&owner, 103));
        // The page is passed as an index from 0, so 1 here is the page that the bar shows as
        // number 2.
        bar->InitControls(pages, 1, 30, 14, {6, 14, 22}, notebook);
        // Added after the controls are filled, so the list holds only what the test itself sets
        // off.
        bar->AddListener(&recorder);
    }
    // isHidden() reads the control's own flag. isVisible() would be false throughout, because the
    // owner window is never shown.
    bool hidden(int id) const { return bar->control(id)->isHidden(); }
    QString text(int id) const { return qobject_cast<QLabel*>(bar->control(id))->text(); }
    static QString string(unsigned id) {
        return QString::fromStdString(zoq::platform::resourceString(id));
    }
    QAbstractButton* button(int id) const {
        return qobject_cast<QAbstractButton*>(bar->control(id));
    }
    void Type(const QString& number) {
        // Setting the text replaces the whole number at once, so typing "80" does not pass through
        // "8".
        bar->pageNumber()->findChild<QLineEdit*>()->setText(number);
    }
    void LeaveField() {
        // The event is sent straight to the field, so the test does not depend on a window having
        // the real keyboard focus.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(bar->pageNumber(), &out);
    }

    QWidget owner;
    CSepDlgBar* bar = new CSepDlgBar;  // a child of the owner once made
    Recorder recorder;
};

}  // namespace

TEST_F(SepDlgBarTest, ANotebookOffersANewPageAndThePagesByNumber) {
    // From here the owner deletes the bar, even when a failed assertion ends the test early.
    bar->setParent(&owner);
    Init(true);
    EXPECT_EQ(text(CSepDlgBar::kPageLabel).toStdString(),
              zoq::platform::formatMessage(zoq::platform::resourceString(1043), {2}));
    EXPECT_EQ(text(CSepDlgBar::kTargetCaption), string(1052));
    ASSERT_NE(bar->slider(), nullptr);
    EXPECT_EQ(bar->slider()->maximum(), 30);
    EXPECT_EQ(bar->slider()->value(), 14);
    EXPECT_EQ(bar->slider()->tics(), (std::set<int>{6, 14, 22}));
    EXPECT_TRUE(button(CSepDlgBar::kNewPage)->isChecked());
    EXPECT_TRUE(button(CSepDlgBar::kAfter)->isChecked());
    EXPECT_FALSE(hidden(CSepDlgBar::kNewPage));
    EXPECT_FALSE(hidden(CSepDlgBar::kAfter));
    EXPECT_TRUE(hidden(CSepDlgBar::kPageNumber));
    EXPECT_TRUE(hidden(CSepDlgBar::kSwap));
    EXPECT_EQ(bar->pageNumber()->maximum(), 5);
    EXPECT_EQ(bar->GetPageNumber(), 2);

    // The check button switches to a page by number and back.
    button(CSepDlgBar::kNewPage)->click();
    EXPECT_TRUE(hidden(CSepDlgBar::kAfter));
    EXPECT_FALSE(hidden(CSepDlgBar::kPageNumber));
    EXPECT_FALSE(hidden(CSepDlgBar::kMarkedLine));
    button(CSepDlgBar::kNewPage)->click();
    EXPECT_FALSE(hidden(CSepDlgBar::kAfter));
    EXPECT_TRUE(hidden(CSepDlgBar::kPageNumber));

    // "After" is checked from the start, so "Before" is clicked first and both clicks change the
    // choice.
    button(CSepDlgBar::kBefore)->click();
    button(CSepDlgBar::kAfter)->click();
    // The check button reports its new state, 0 when cleared and 1 when set; the two direction
    // buttons report -1 and 1.
    EXPECT_EQ(recorder.events, (Events{{CSepDlgBar::kNewPage, 0},
                                       {CSepDlgBar::kNewPage, 1},
                                       {CSepDlgBar::kBefore, -1},
                                       {CSepDlgBar::kAfter, 1}}));
}

TEST_F(SepDlgBarTest, ModesSwitchTheirLinesAndGroups) {
    bar->setParent(&owner);
    Init(true);
    // Split mode comes second, so the loop also checks the way back from the other mode.
    for (const bool noSplit : {true, false}) {
        bar->SetNoSplitMode(noSplit);
        // The texts come in pairs, split mode first: 1048 and 1049 for the mode line, 1054 and
        // 1055 for the hint.
        const int m = noSplit ? 1 : 0;
        EXPECT_EQ(text(CSepDlgBar::kModeLine), string(1048 + m));
        EXPECT_EQ(text(CSepDlgBar::kHintLine), string(1054 + m));
        EXPECT_EQ(hidden(CSepDlgBar::kSwap), !noSplit);
        EXPECT_EQ(hidden(CSepDlgBar::kNewPage), noSplit);
        EXPECT_EQ(hidden(CSepDlgBar::kPageNumber), !noSplit);
    }
    // The marked line names the part that moves, and the swap button changes it.
    bar->SetNoSplitMode(true);
    const auto line = [&](unsigned part) {
        return QString::fromStdString(zoq::platform::formatMessage(
            zoq::platform::resourceString(1046), {zoq::platform::resourceString(part)}));
    };
    EXPECT_EQ(text(CSepDlgBar::kMarkedLine), line(1044));
    button(CSepDlgBar::kSwap)->click();
    EXPECT_EQ(text(CSepDlgBar::kMarkedLine), line(1045));
    // One click turns the swap state to false, so it was true before, and the event carries the
    // new state as 0. The mode switches above sent no events.
    EXPECT_FALSE(bar->GetSwapState());
    EXPECT_EQ(recorder.events, (Events{{CSepDlgBar::kSwap, 0}}));
}

TEST_F(SepDlgBarTest, APadNeverShowsTheNewPageButton) {
    bar->setParent(&owner);
    Init(false, 80);
    EXPECT_EQ(text(CSepDlgBar::kTargetCaption), string(1053));
    EXPECT_FALSE(bar->IsNewPageMode());
    EXPECT_TRUE(hidden(CSepDlgBar::kNewPage));
    EXPECT_FALSE(hidden(CSepDlgBar::kPageNumber));
    // A pad differs from a notebook in split mode only: without a split, both hide the new page
    // button and show the page number.
    bar->SetNoSplitMode(true);
    EXPECT_TRUE(hidden(CSepDlgBar::kNewPage));
    EXPECT_FALSE(hidden(CSepDlgBar::kPageNumber));
    // Back in split mode the target group hides until the view shows the mode's controls.
    bar->SetNoSplitMode(false);
    EXPECT_TRUE(hidden(CSepDlgBar::kNewPage));
    EXPECT_TRUE(hidden(CSepDlgBar::kPageNumber));
    bar->ShowModeControls();
    EXPECT_FALSE(hidden(CSepDlgBar::kPageNumber));
    EXPECT_TRUE(hidden(CSepDlgBar::kAfter));
}

TEST_F(SepDlgBarTest, PageNumbersOutsideTheRangeWaitForTheFieldToBeLeft) {
    bar->setParent(&owner);
    Init(false, 80);
    Type("0");
    Type("99");
    // With 80 pages both 0 and 99 are out of range. They stay in the field for now, and no
    // listener hears of them.
    EXPECT_TRUE(recorder.events.empty());
    LeaveField();  // the last accepted number comes back and is sent
    EXPECT_EQ(bar->pageNumber()->text(), "2");
    Type("7");
    Type("0");
    LeaveField();
    EXPECT_EQ(bar->pageNumber()->text(), "7");
    // The highest page itself is still accepted.
    Type("80");
    LeaveField();
    // An accepted number is sent when typed and again when the field is left, so 7 and 80 appear
    // twice. Page 2 was never typed and appears once, from leaving the field after "99". The
    // refused "0" after 7 adds nothing of its own.
    EXPECT_EQ(recorder.events, (Events{{CSepDlgBar::kPageNumber, 2},
                                       {CSepDlgBar::kPageNumber, 7},
                                       {CSepDlgBar::kPageNumber, 7},
                                       {CSepDlgBar::kPageNumber, 80},
                                       {CSepDlgBar::kPageNumber, 80}}));
    EXPECT_EQ(bar->GetLastValid(), 80);
}

TEST_F(SepDlgBarTest, TheSliderTellsTheEndOfADragAndEachKeyStep) {
    bar->setParent(&owner);
    Init(true);
    ui::Slider* slider = bar->slider();
    // While the slider is held down, 16 and 18 are not reported; letting go sends the final 18
    // once. The two key steps are then sent one by one, as 19 and 18.
    slider->setSliderDown(true);
    slider->setValue(16);
    slider->setValue(18);
    slider->setSliderDown(false);
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->SetSliderPos(3);  // the view moving it tells no one
    EXPECT_EQ(
        recorder.events,
        (Events{{CSepDlgBar::kSlider, 18}, {CSepDlgBar::kSlider, 19}, {CSepDlgBar::kSlider, 18}}));
    // The position did change to 3, although the list of events above ends at 18.
    EXPECT_EQ(bar->GetSliderPos(), 3);
}
