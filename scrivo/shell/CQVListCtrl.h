#pragma once

#include <QColor>
#include <QPoint>
#include <map>
#include <memory>

#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/framework/Messages.h"
#include "scrivo/shell/CColumnHandler.h"

// The program's owner-drawn report list. Every column is driven by a column
// handler (CColumnHandler) that draws, sorts, measures and edits its cells.
// On top of the row selection the list keeps one focused cell (a focus row
// and a focus column), moved by clicks and the arrow keys; clicks and F2 open
// the focused cell's editor, Enter and Escape end it. Rows are shaded by
// turns; the header draws sort triangles; right clicks go to a pluggable
// handler.

// What a right click on the list does.
class CRButtonHandler {
public:
    virtual ~CRButtonHandler();
    virtual void OnRButtonClick(QPoint screenPoint) = 0;
};

// The list's header: column titles with two small sort triangles, the one of
// the direction the sorted column is sorted in drawn in the active colour.
// Each header item carries its column's handler.
class CQVHeaderCtrl {
public:
    class SortArrowDrawer {
    public:
        SortArrowDrawer();
        virtual ~SortArrowDrawer();
        void SetFlags(bool showAscending, bool ascendingActive, bool showDescending,
                      bool descendingActive);
        bool ShowsAscending() const { return showAscending_; }
        bool AscendingActive() const { return ascendingActive_; }
        bool ShowsDescending() const { return showDescending_; }
        bool DescendingActive() const { return descendingActive_; }
        QColor ActiveColor() const { return active_; }
        QColor InactiveColor() const { return inactive_; }
        // The triangles in `square`: ascending in the upper half (apex up),
        // descending in the lower half (apex down).
        void Draw(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& square) const;

    private:
        QColor active_;
        QColor inactive_;
        bool showAscending_ = true;
        bool ascendingActive_ = false;
        bool showDescending_ = true;
        bool descendingActive_ = false;
    };

    explicit CQVHeaderCtrl(zoq::platform::ui::ListCtrl& list);
    virtual ~CQVHeaderCtrl();

    void SetItemHandler(int item, CColumnHandler* handler);
    CColumnHandler* GetItemHandler(int item) const;
    // Answers the previous sorted column.
    int SetSortColumn(int column);
    int GetSortColumn() const { return sortColumn_; }
    virtual void DrawItem(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& rect,
                          bool pressed);
    const SortArrowDrawer& ArrowDrawer() const { return arrows_; }

private:
    zoq::platform::ui::ListCtrl& list_;
    SortArrowDrawer arrows_;
    int sortColumn_ = -1;
};

class CQVListCtrl : public zoq::platform::ui::ListCtrl {
    ZOQ_UI_DECLARE_CLASS(CQVListCtrl)

public:
    // How QVLCTRS_USER_TAB and StepColumn step the focus column.
    enum StepHow : int { StepNext = 0, StepPrevious = 1, StepFirst = 2, StepLast = 3 };
    static constexpr int kDefaultRowHeight = 25;

    CQVListCtrl();
    ~CQVListCtrl() override;

    // The registered message "QVLCTRS_USER_TAB": wParam how to step, lParam
    // the column to step from.
    static zoq::platform::ui::MessageId UserTabMessage();

    // The list owns the handler; a handler the column had is deleted.
    void SetColumnHandler(int column, std::unique_ptr<CColumnHandler> handler);
    // The handler of `column` (every inserted column has one); null for none.
    CColumnHandler* GetColumnHandler(int column) const;
    // An owned right-button handler, or one the caller keeps (not owned).
    void SetRButtonHandler(std::unique_ptr<CRButtonHandler> handler);
    void SetRButtonHandler(CRButtonHandler* handler);
    CRButtonHandler* GetRButtonHandler() const { return rbutton_; }

    // Row height, effective at once.
    void SetItemHeight(int height);
    int GetItemHeight() const { return rowHeight(); }

    // Sorts by the column as a click on its title does.
    void SortColumn(int column);
    // The header's sorted column, -1 none.
    int GetSortColumn() const { return header_.GetSortColumn(); }
    CQVHeaderCtrl& GetHeaderCtrl() { return header_; }

    // The focus row while the focus column's handler edits, else -1.
    int GetEditItem() const;
    // Moves a running edit with its row when the rows are re-ordered.
    void SetEditItem(int item);

    virtual bool CanFocusColumn(int column);
    virtual int SetFocusColumn(int column);
    virtual bool StepColumn(int* column, int count, int how);
    bool MoveFocusColumn(int fromColumn, int how);
    bool ScrollColumnIntoView(int column);
    int GetFocusColumn() const { return focusColumn_; }
    int GetFocusRow() const { return focusRow_; }

    // ListCtrl.
    int insertColumn(int column, std::string_view heading,
                     int format = zoq::platform::ui::LVCFMT_LEFT, int width = 100) override;
    bool deleteColumn(int column) override;
    void setColumnFormat(int column, int format) override;
    void drawItem(zoq::platform::ui::DC& dc, int row, const zoq::platform::ui::Rect& rect,
                  unsigned state) override;
    void drawHeaderItem(zoq::platform::ui::DC& dc, int column, const zoq::platform::ui::Rect& rect,
                        bool pressed) override;
    void onColumnClick(int column) override;
    void onItemClick(int row, int column) override;
    void onRightClick(QPoint screenPoint) override;
    void onItemChanged(const zoq::platform::ui::ListItemChange& change) override;
    void onDividerDblClick(int column) override;
    void onScroll(bool horizontal) override;
    bool preTranslateKey(QKeyEvent& event) override;

    // Row colours.
    static QColor HighlightBackground() { return {255, 255, 224}; }
    static QColor HighlightText() { return {0, 0, 255}; }
    static QColor OddRowBackground() { return {224, 224, 224}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens the focused cell's editor as F2 and clicks do.
    void EditFocusCell();

    std::map<int, std::unique_ptr<CColumnHandler>> handlers_;
    CQVHeaderCtrl header_;
    std::unique_ptr<CRButtonHandler> ownedRButton_;
    CRButtonHandler* rbutton_ = nullptr;
    int focusColumn_ = -1;
    int focusRow_ = -1;
    int focusCellRow_ = -1;
    QPoint clickPoint_;  // the last click, in client coordinates
};
