#pragma once

#include <string>

#include "scrivo/shell/CTreeWnd.h"

// The predefined searches of its search entity: a click sends the search's
// command to the main window.
class CSearchTreeWnd : public CQVTreeWnd {
    ZOQ_UI_DECLARE_CLASS(CSearchTreeWnd)

public:
    static constexpr unsigned kEmptyAreaTip = 1004;

    bool fill() override;
    std::string emptyAreaTip() const override;

    // The name as the tree shows it: without its first "&".
    static std::string ItemText(std::string name);

protected:
    void OnItemClicked(QTreeWidgetItem* item) override;
};
