/*
 * Runs the page dialogs modally with a script in the user's place and checks what they show and
 * what they return. Each answer is registered before doModal, which calls it with the live dialog;
 * the callback inspects controls, changes them and presses a button. After doModal returns, the
 * tests read the result through the dialog's getters. The fixture holds the system look fixed, so
 * exact pixel sizes and colours can be compared.
 */
#include "scrivo/shell/PageDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/shell/tests/ProgramResources.h"

namespace ui = zoq::platform::ui;

namespace {

// The control is dereferenced directly, so the id must belong to a QLabel of this dialog.
std::string labelText(const ui::Dialog& dialog, int id) {
    return dialog.control<QLabel>(id)->text().toStdString();
}

class PageDialogsTest : public ::testing::Test {
protected:
    // Members are built before the constructor body and destroyed after the destructor body, so
    // resources_ exists the whole time the look is fixed.
    PageDialogsTest() { ui::fixSystemLook(); }
    ~PageDialogsTest() override { ui::fixSystemLook(false); }

    shelltest::ProgramResources resources_;
};

TEST_F(PageDialogsTest, GoToPageShowsTheCurrentPageAndRefusesOthers) {
    struct Case {
        std::string typed;
        int result;
        int index;
    };
    // Typed pages count from 1 and the index from 0, so "7" gives 6. "12 pages" is accepted for
    // its leading number, while refused input leaves the index at the initial 4.
    const Case cases[] = {{"7", ui::IDOK, 6},
                          {"12 pages", ui::IDOK, 11},
                          {"13", ui::IDCANCEL, 4},
                          {"0", ui::IDCANCEL, 4},
                          {"x", ui::IDCANCEL, 4}};
    for (const Case& c : cases) {
        ui::UiScript script;
        script.answerDialog(CGoToPageDlg::IDD, [&](ui::Dialog& d) {
            auto* combo = d.control<QComboBox>(CGoToPageDlg::kPageCombo);
            EXPECT_EQ(combo->count(), 12);
            EXPECT_EQ(combo->itemText(11).toStdString(), "12");
            EXPECT_EQ(combo->currentText().toStdString(), "5");
            d.setControlText(CGoToPageDlg::kPageCombo, c.typed);
            d.clickButton(ui::IDOK);
        });
        // Registered for every case, because a refused page raises a message box inside doModal,
        // where nobody could close it.
        script.answerMessageBox(ui::IDOK);
        CGoToPageDlg dialog(12, 4);
        EXPECT_EQ(dialog.doModal(), c.result) << c.typed;
        EXPECT_EQ(dialog.GetPageIndex(), c.index) << c.typed;
        if (c.result == ui::IDCANCEL) {
            // Fatal on purpose: messages()[0] below needs an entry.
            ASSERT_EQ(script.messages().size(), 1u) << c.typed;
            EXPECT_EQ(script.messages()[0], "Enter a page number from 1 to 12.");
        }
    }
}

TEST_F(PageDialogsTest, ReplacePageShowsBothPagesAndItsAnswers) {
    Lumora::Page incoming;
    Lumora::Page existing(Lumora::PageSize::_letterLsSize);  // landscape
    // The flag decides only whether the No button is enabled; everything else must look the same
    // in both passes.
    for (const bool allowNo : {true, false}) {
        ui::UiScript script;
        script.answerDialog(CReplacePageDlg::IDD, [&](ui::Dialog& d) {
            EXPECT_EQ(labelText(d, CReplacePageDlg::kFirstCaption), "Pad 3, page 2");
            EXPECT_EQ(labelText(d, CReplacePageDlg::kSecondCaption), "Work, page 5");
            EXPECT_EQ(labelText(d, CReplacePageDlg::kQuestion),
                      "Work already holds a copy of Pad 3, page 2. Replace it with the new page?");
            EXPECT_TRUE(d.control(CReplacePageDlg::kFirstCaption)->font().bold());
            EXPECT_EQ(labelText(d, CReplacePageDlg::kFirstText), "existing");
            EXPECT_EQ(d.control(ui::IDNO)->isEnabled(), allowNo);
            // The boxed frames have a client square of 158 pixels: portrait pages
            // give 122 x 158, landscape ones 158 x 122.
            const QPixmap first = d.control<QLabel>(CReplacePageDlg::kFirstFrame)->pixmap();
            const QPixmap second = d.control<QLabel>(CReplacePageDlg::kSecondFrame)->pixmap();
            // Letter proportions are 8.5 to 11, so the longer side fills the 158 pixels and the
            // other becomes 158 * 8.5 / 11, about 122.
            EXPECT_EQ(first.size(), QSize(122, 158));
            EXPECT_EQ(second.size(), QSize(158, 122));
            EXPECT_FALSE(d.control<QLabel>(CReplacePageDlg::kPicture)->pixmap().isNull());
            // Across the middle of the first thumbnail: button face, the black
            // border of the page, then white paper.
            const QImage drawn = first.toImage();
            int x = 0;
            // The width check keeps the scan inside the image if the whole row is button face.
            while (x < drawn.width() && drawn.pixelColor(x, 80) == QColor(192, 192, 192)) {
                ++x;
            }
            // A failure here leaves only the callback, not the test, and skips the button press
            // below. It also keeps x and x + 5 within the 122 pixels of the image.
            ASSERT_LT(x, 10);
            EXPECT_EQ(drawn.pixelColor(x, 80), QColor(0, 0, 0));
            EXPECT_EQ(drawn.pixelColor(x + 5, 80), QColor(255, 255, 255));
            d.clickButton(CReplacePageDlg::kReplaceAll);
        });
        // Page numbers are passed as indexes from 0: 1 and 4 appear in the captions as page 2 and
        // page 5.
        CReplacePageDlg dialog("Pad 3", 1, incoming, "Work", 4, existing, allowNo);
        dialog.SetTexts("existing", "incoming");
        EXPECT_EQ(dialog.doModal(), CReplacePageDlg::kReplaceAll);
    }
    // Landscape again, this time in a square of 100: the width fills it and the height is 100 *
    // 8.5 / 11, about 77.
    EXPECT_EQ(CReplacePageDlg::ThumbnailSize(100, existing), QSize(100, 77));
}

TEST_F(PageDialogsTest, ReplacePictureIsTheFirstImageOverTheButtonFace) {
    const QImage picture = ReplacePicture();
    // Stops the test on a wrong size, since the pixel reads below need a valid image.
    ASSERT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(192, 192, 192));  // masked green
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(0, 0, 0));        // the page's outline
}

TEST_F(PageDialogsTest, SmallDialogsExchangeTheirMembers) {
    // One script serves all the dialogs in turn; each answer is added just before the dialog that
    // uses it.
    ui::UiScript script;
    script.answerDialog(CAnnotateInkDlg::IDD, [](ui::Dialog& d) {
        auto* edit = d.control<QLineEdit>(CAnnotateInkDlg::kEdit);
        EXPECT_EQ(edit->maxLength(), 4096);
        d.setControlText(CAnnotateInkDlg::kEdit, "a note");
        d.clickButton(ui::IDOK);
    });
    CAnnotateInkDlg annotate;
    EXPECT_EQ(annotate.doModal(), ui::IDOK);
    EXPECT_EQ(annotate.GetText(), "a note");

    script.answerDialog(CInkWidthDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDOK); });
    // Nothing is edited before OK, so the 3 given to the constructor must come back unchanged.
    CInkWidthDlg width(3);
    EXPECT_EQ(width.doModal(), ui::IDOK);
    EXPECT_EQ(width.GetWidth(), 3);

    script.answerDialog(CInkColorDlg::IDD, [](ui::Dialog& d) { d.clickButton(ui::IDOK); });
    // Only the lowest byte is set, so swapping the outer bytes on the way through would return
    // 0xFF0000 and fail.
    CInkColorDlg color(0x0000FFul);
    EXPECT_EQ(color.doModal(), ui::IDOK);
    EXPECT_EQ(color.GetColor(), 0x0000FFul);

    CQVPrintDialog print(false, 0);
    EXPECT_TRUE(print.IsFitToPage());
    // Set before doModal so that the fit check box exists when the callback looks it up.
    print.setOptionsTemplate(CQVPrintDialog::kOptionsTemplate);
    // Unlike the dialog answers above, this callback ends the dialog by returning the result
    // instead of pressing a button. Clearing the box must turn IsFitToPage from its initial true
    // to false.
    script.answerPrint([](ui::PrintDialog& p) {
        EXPECT_EQ(p.control(CQVPrintDialog::kFitCheck)->property("checked").toBool(), true);
        p.control(CQVPrintDialog::kFitCheck)->setProperty("checked", false);
        return ui::IDOK;
    });
    EXPECT_EQ(print.doModal(), ui::IDOK);
    EXPECT_FALSE(print.IsFitToPage());
}

}  // namespace
