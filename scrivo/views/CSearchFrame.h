#pragma once

#include <QPoint>
#include <QPointer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Handle.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/CQVListCtrl.h"
#include "scrivo/views/CSearchBaseFrame.h"
#include "scrivo/views/CSearchView.h"

class CQVLabelAction;
class CQVLabelRecord;
class LabelFilter;
namespace Lumora {
class ScribbleAttributeIndexEntry;
}  // namespace Lumora

// The search results window: the criteria bar over a report list of the
// results, one row per result. With one label type searched and a list
// record of that type named like the search the user picked, the record
// gives the columns, the filters and the actions; otherwise the default
// columns (text, ink, date, location) are shown. The frame also fills the
// view-by menus with the filters and the sortable columns.
class CSearchFrame : public CSearchBaseFrame, public CSearchView::ISearchController {
    ZOQ_UI_DECLARE_CLASS(CSearchFrame)

public:
    // Command ranges, each as long as its list may grow.
    static constexpr unsigned kFirstSort = 32940;
    static constexpr unsigned kLastSort = 32949;
    static constexpr unsigned kFirstFilter = 32992;
    static constexpr unsigned kLastFilter = 33001;
    static constexpr unsigned kShowAll = 33002;
    static constexpr unsigned kFirstSelectedAction = 33039;
    static constexpr unsigned kLastSelectedAction = 33059;
    static constexpr unsigned kFirstAllAction = 33060;
    static constexpr unsigned kLastAllAction = 33080;
    static constexpr long kViewByEntity = 206;
    static constexpr int kDefaultRowHeight = 30;
    static constexpr int kDefaultColumnWidth = 120;
    // Strings: column titles, the filter and sort menus, "show all".
    static constexpr unsigned kTextTitle = 2580;
    static constexpr unsigned kFilterMenu = 2584;
    static constexpr unsigned kSortMenu = 2585;
    static constexpr unsigned kShowAllText = 2546;

    CSearchFrame();
    ~CSearchFrame() override;

    bool onCreateClient(zoq::platform::ui::CreateContext* context) override;

    // ISearchController.
    void OnInitList(CSearchView* view) override;
    void OnUpdateList(zoq::platform::ui::View* sender, long hint,
                      zoq::platform::ui::Object* hintObject) override;
    void OnGetItem(int row) override;
    void OnSelectionChanged() override;

    CQVListCtrl* GetList() const { return m_pList.data(); }
    SearchList* GetSearchList() const;
    // The filters of the current record, by caption.
    std::vector<std::string> FilterNames() const;
    std::size_t ActionCount() const { return m_actions.size(); }

    void OnSortColumn(unsigned command);
    void OnLabelFilter(unsigned command);
    void OnShowAllEntries();
    void OnLabelAction(unsigned command);

private:
    using Entry = Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>;

    void ClearLists();
    void BuildDefaultColumns(bool withText);
    void BuildLabelColumns(CQVLabelRecord& record);
    void BuildViewMenus(CQVLabelRecord* record);
    // The record of the only label type searched named like the picked search.
    CQVLabelRecord* FindRecord(const std::string& type) const;
    void SetItemCount(unsigned flags);
    // The current extra filter without an unfiled-pages wrapper.
    Lumora::Handle<SearchList::Filter> CurrentFilter() const;
    CSearchView* SearchView() const;
    bool IsMainDocument() const;

    std::vector<std::pair<std::string, Lumora::Handle<LabelFilter>>> m_filters;
    std::vector<std::unique_ptr<CColumnHandler::Callback>> m_callbacks;
    std::vector<std::unique_ptr<CQVLabelAction>> m_actions;
    std::vector<Entry> m_selection;
    QPointer<CQVListCtrl> m_pList;
};

// The list's right-button handler: a menu of the record's actions, those
// for the selected rows, then those for all rows.
class CSearchRButtonHandler : public CRButtonHandler {
public:
    CSearchRButtonHandler(QWidget* frame, std::vector<std::string> selected,
                          std::vector<std::string> all);
    void OnRButtonClick(QPoint screenPoint) override;

    // The menu as it would be shown: (command, caption), 0 for a separator.
    std::vector<std::pair<unsigned, std::string>> MenuItems() const;

private:
    QWidget* m_pFrame;
    std::vector<std::string> m_selected;
    std::vector<std::string> m_all;
};

// Registers the frame and view classes by name, for the main frame's view kinds.
void RegisterSearchFrameClasses();
