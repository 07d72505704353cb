/*
 * Checks a list box that keeps its rows in two places: AddItem() fills the box's own items, and
 * UpdateItems(0) brings them to the window. UpdateItems(1) goes the other way and rewrites each
 * item's state from what the window holds. Both tests read the window back through shown(), so
 * text, check and enabled flag are compared together, row by row.
 */
#include "scrivo/shell/CQVRadioListBox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// (text, check, enabled) of every row the window shows.
std::vector<std::tuple<std::string, int, bool>> shown(const CQVRadioListBox& box) {
    std::vector<std::tuple<std::string, int, bool>> rows;
    // A negative count is raised to 0 first; cast as it is, it would become a huge size and the
    // reservation would throw.
    rows.reserve(static_cast<std::size_t>(std::max(box.getCount(), 0)));
    for (int row = 0; row < box.getCount(); ++row) {
        rows.emplace_back(box.getText(row), box.getCheck(row), box.isRowEnabled(row));
    }
    return rows;
}

using Rows = std::vector<std::tuple<std::string, int, bool>>;

}  // namespace

TEST(CQVRadioListBoxTest, ItemsAddedBeforeTheWindowShowWithTheirStates) {
    CQVRadioListBox box;
    EXPECT_EQ(box.AddItem("PDF", 1), 0);
    EXPECT_EQ(box.AddItem("TIFF", 0), 1);
    EXPECT_EQ(box.AddItem("Partly", 2), 2);
    EXPECT_EQ(box.AddItem("Off", 3), 3);
    EXPECT_EQ(box.AddItem("Grey", 4), 4);
    // 7 lies above the named states and shows as 4 does, checked 2 and disabled. The window cannot
    // tell the two apart, so the read back below gives 4 for both.
    EXPECT_EQ(box.AddItem("Greyer", 7), 5);
    EXPECT_EQ(box.getCount(), 0);  // the window is not touched
    box.UpdateItems(0);
    EXPECT_EQ(shown(box), (Rows{{"PDF", 1, true},
                                {"TIFF", 0, true},
                                {"Partly", 2, true},
                                {"Off", 0, false},
                                {"Grey", 2, false},
                                {"Greyer", 2, false}}));
    // Back from the window: disabled rows read as 3 or 4.
    box.UpdateItems(1);
    std::vector<int> states;
    for (const auto& item : box.items()) {
        states.push_back(item.state);
    }
    EXPECT_EQ(states, (std::vector<int>{1, 0, 2, 3, 4, 4}));
}

TEST(CQVRadioListBoxTest, SelectionIsTheUpperCheckedEnabledRow) {
    CQVRadioListBox box;
    for (const char* text : {"a", "b", "c", "d"}) {
        box.AddItem(text, 0);
    }
    box.UpdateItems(0);
    EXPECT_EQ(box.GetSelection(), -1);
    box.setCheck(2, 1);  // the user checks two rows
    box.setCheck(1, 1);
    EXPECT_EQ(box.GetSelection(), 1);
    box.enableRow(1, false);  // a disabled checked row does not count
    EXPECT_EQ(box.GetSelection(), 2);

    // Choosing row 3 clears the check of row 2 and also enables row 1 again, which was disabled
    // above.
    box.SetSelection(3);
    EXPECT_EQ(shown(box), (Rows{{"a", 0, true}, {"b", 0, true}, {"c", 0, true}, {"d", 1, true}}));
    EXPECT_EQ(box.GetSelection(), 3);
    // Row 9 does not exist among the four, which leaves no row selected.
    box.SetSelection(9);
    EXPECT_EQ(box.GetSelection(), -1);
    CQVRadioListBox empty;
    EXPECT_EQ(empty.GetSelection(), -1);
}
