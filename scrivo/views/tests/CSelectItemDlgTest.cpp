/*
 * Opens a modal list dialog from a script and checks what it offers, what it returns and where it
 * appears on the screen. Each test registers an answer for the dialog's ID before doModal(),
 * because the answer runs while that call is in progress. The list tests share run(), which fills
 * the dialog, lets the test pick and gathers an Outcome. The placement test scripts the dialog
 * itself, since it needs the anchor and the open dialog's position.
 */
#include "scrivo/views/CSelectItemDlg.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Placement.h"
#include "platform/ui/framework/UiScript.h"

namespace ui = zoq::platform::ui;
using Texts = std::vector<std::string>;

namespace {

// The entries the list offers, in order.
Texts entriesOf(const QListWidget& list) {
    Texts texts;
    for (int row = 0; row < list.count(); ++row) {
        texts.push_back(list.item(row)->text().toStdString());
    }
    return texts;
}

struct Outcome {
    int result;
    Texts offered;
    Texts selected;
};

// Runs the dialog; `pick` chooses in the list as the user would.
Outcome run(const std::string& mode, const Texts& items,
            const std::function<void(QListWidget&)>& pick) {
    ui::UiScript script;
    Texts offered;
    script.answerDialog(CSelectItemDlg::IDD, [&](ui::Dialog& d) {
        auto* list = d.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // Read before `pick` touches the list, so the texts are those the dialog opened with.
        offered = entriesOf(*list);
        pick(*list);
        d.clickButton(ui::IDOK);
    });
    CSelectItemDlg dialog;
    dialog.SetMode(mode);
    dialog.setItems(items);
    const int result = dialog.doModal();
    return {result, offered, dialog.selected()};
}

}  // namespace

TEST(CSelectItemDlgTest, SingleModeOffersNothingFirst) {
    const Outcome none = run("Single", {"word", "Apple"}, [](QListWidget& list) {
        EXPECT_EQ(list.objectName(), "2001");
        list.setCurrentRow(0);
    });
    EXPECT_EQ(none.result, ui::IDOK);
    EXPECT_EQ(none.offered, (Texts{"", "Apple", "word"}));  // sorted regardless of case
    EXPECT_EQ(none.selected, (Texts{""}));

    // Rows count the empty entry that single mode adds: "word" came first in the input but sits at
    // row 2, after "" and "Apple".
    const Outcome word =
        run("Single", {"word", "Apple"}, [](QListWidget& list) { list.setCurrentRow(2); });
    EXPECT_EQ(word.selected, (Texts{"word"}));
}

TEST(CSelectItemDlgTest, MultipleModeKeepsEveryRealEntry) {
    // Picking nothing and pressing OK gives an empty result here, where single mode's first row
    // gives one empty text.
    const Outcome nothing = run(CSelectItemDlg::kMultiple, {"Work", "General", ""},
                                [](QListWidget& list) { EXPECT_EQ(list.objectName(), "2000"); });
    EXPECT_EQ(nothing.result, ui::IDOK);
    // The alphabetically first folder stays; the empty text never shows.
    EXPECT_EQ(nothing.offered, (Texts{"General", "Work"}));
    EXPECT_TRUE(nothing.selected.empty());

    const Outcome both =
        run(CSelectItemDlg::kMultiple, {"Work", "General", "Play"}, [](QListWidget& list) {
            // The sorted rows are General, Play, Work. Row 2 is picked before row 0 to show that
            // the order of picking does not reach the result.
            list.item(2)->setSelected(true);
            list.item(0)->setSelected(true);
        });
    EXPECT_EQ(both.selected, (Texts{"General", "Work"}));  // in list order
}

TEST(CSelectItemDlgTest, OpensBelowItsAnchorOrAboveNearTheScreenBottom) {
    const int screenHeight = ui::screenSize().height();
    for (const bool nearBottom : {false, true}) {
        QWidget anchor;
        // Near the bottom the 20 pixel high anchor starts 40 pixels above the screen's end, which
        // leaves only 20 pixels below it.
        anchor.setGeometry(100, nearBottom ? screenHeight - 40 : 100, 80, 20);
        anchor.show();
        ui::UiScript script;
        QRect placed;
        script.answerDialog(CSelectItemDlg::IDD, [&](ui::Dialog& d) {
            placed = d.frameGeometry();
            placed.moveTopLeft(d.pos());
            d.clickButton(ui::IDCANCEL);
        });
        CSelectItemDlg dialog;
        dialog.setAnchor(&anchor);
        dialog.setItems({"a", "b"});
        EXPECT_EQ(dialog.doModal(), ui::IDCANCEL);
        const QPoint anchorTop = anchor.mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(placed.left(), anchorTop.x());
        if (nearBottom) {
            // The dialog's lower edge meets the anchor's top, so its own top lies one dialog
            // height higher.
            EXPECT_EQ(placed.top(), anchorTop.y() - dialog.height());
        } else {
            EXPECT_EQ(placed.top(), anchorTop.y() + anchor.height());
        }
        EXPECT_TRUE(dialog.selected().empty());  // a cancelled choice changes nothing
    }
}
