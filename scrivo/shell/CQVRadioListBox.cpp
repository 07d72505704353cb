/*
 * Copies rows between an array and a check list, rebuilding one wholly from the other. AddItem
 * touches the array alone, so UpdateItems(0) must follow before GetSelection, which first reads
 * the window back and would drop rows not yet shown. SetSelection goes the other way: it rewrites
 * the states, then refills the window.
 */
#include "scrivo/shell/CQVRadioListBox.h"

#include <algorithm>

namespace {

constexpr int kFirstDisabled = 3;
constexpr int kDisabledUnchecked = 3;
constexpr int kIndeterminate = 2;

}  // namespace

int CQVRadioListBox::AddItem(std::string_view text, int state) {
    m_items.push_back(CListItem{std::string(text), state});
    return static_cast<int>(m_items.size()) - 1;
}

void CQVRadioListBox::UpdateItems(int save) {
    if (save == 0) {
        resetContent();
        for (const CListItem& item : m_items) {
            const int row = addString(item.text);
            const bool enabled = item.state < kFirstDisabled;
            enableRow(row, enabled);
            setCheck(row, enabled                            ? item.state
                          : item.state == kDisabledUnchecked ? 0
                                                             : kIndeterminate);
        }
        return;
    }
    // A negative count is held at 0, since cast to size_t it would ask for a huge array.
    m_items.resize(std::size_t(std::max(getCount(), 0)));
    for (int row = 0; row < getCount(); ++row) {
        CListItem& item = m_items[std::size_t(row)];
        item.text = getText(row);
        const int check = getCheck(row);
        // A disabled row with any check reads back as 3 + 1 = 4 and not as 1, so GetSelection
        // passes over it.
        item.state = isRowEnabled(row) ? check : kFirstDisabled + (check != 0 ? 1 : 0);
    }
}

void CQVRadioListBox::SetSelection(int index) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i].state = static_cast<int>(i) == index ? 1 : 0;
    }
    UpdateItems(0);
}

int CQVRadioListBox::GetSelection() {
    UpdateItems(1);
    const auto checked = std::find_if(m_items.begin(), m_items.end(),
                                      [](const CListItem& item) { return item.state == 1; });
    return checked == m_items.end() ? -1 : static_cast<int>(checked - m_items.begin());
}
