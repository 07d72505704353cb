#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/Controls.h"

// A check-box list that keeps its rows, each a text and a state, in an array
// of its own, so a dialog can fill it before the window shows, exchange it
// with the window both ways, and use it as a one-of-many choice. States: 0
// unchecked, 1 checked, 2 indeterminate (all enabled); 3 unchecked and 4 (or
// any higher) indeterminate, both disabled. Clicks behave as in the base list.
class CQVRadioListBox : public zoq::platform::ui::CheckListBox {
public:
    struct CListItem {
        std::string text;
        int state = 0;
    };

    // Appends a row to the array (not to the window); answers its index.
    int AddItem(std::string_view text, int state);
    // 0: the array into the window; 1: the window into the array.
    void UpdateItems(int save);
    // Checks the row at `index` alone (every other row unchecked and
    // enabled), then shows the array; an index outside leaves all unchecked.
    void SetSelection(int index);
    // The first checked, enabled row as the window shows it; -1 for none.
    int GetSelection();

    const std::vector<CListItem>& items() const { return m_items; }

private:
    std::vector<CListItem> m_items;
};
