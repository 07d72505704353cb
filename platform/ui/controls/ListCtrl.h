#pragma once

#include <QListView>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/Window.h"
#include "platform/ui/gdi/DC.h"

// List controls by row and column index, as the report lists and thumbnail
// grids use them. ListCtrl is a report list (rows of columns under a header)
// whose rows and header items can draw themselves through a device context;
// IconListCtrl is a grid of pictures with captions whose items can draw
// themselves. Rows carry one integer of item data each.
namespace zoq::platform::ui {

enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2, LVCFMT_COL_HAS_IMAGES = 0x8000 };
enum : unsigned { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_DROPHILITED = 0x8 };
enum : unsigned { LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2 };
// What an owner-data list asks its owner for, and what a state change names.
enum : unsigned { LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8 };
enum : unsigned { LVSICF_NOINVALIDATEALL = 0x1, LVSICF_NOSCROLL = 0x2 };
// Which part of a cell a rectangle covers.
enum : int { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
enum : unsigned {
    LVS_EX_GRIDLINES = 0x1,
    LVS_EX_HEADERDRAGDROP = 0x10,
    LVS_EX_FULLROWSELECT = 0x20,
};

// The display data of one row an owner-data list asks for (LVN_GETDISPINFO):
// `mask` says what is wanted, the owner fills it in.
struct ListDispInfo {
    int item = -1;
    int subItem = 0;
    unsigned mask = 0;
    std::string text;
    std::uintptr_t data = 0;
};

// A row whose selection or focus changed (LVN_ITEMCHANGED with LVIF_STATE).
struct ListItemChange {
    int item = -1;
    unsigned oldState = 0;
    unsigned newState = 0;
    unsigned changed = LVIF_STATE;
};

class ListModel;

// A report list over a model: it holds its rows itself, or in owner data
// only a row count, and asks onGetDispInfo() for what a shown row needs.
class ListCtrl : public QTreeView, public Window {
    ZOQ_UI_DECLARE_CLASS(ListCtrl)

public:
    ListCtrl();
    ~ListCtrl() override;
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Columns.
    virtual int insertColumn(int column, std::string_view heading, int format = LVCFMT_LEFT,
                             int width = 100);
    virtual bool deleteColumn(int column);
    int getColumnCount() const;
    int getColumnFormat(int column) const;
    virtual void setColumnFormat(int column, int format);
    int getColumnWidth(int column) const { return columnWidth(column); }
    void setColumnWidthPx(int column, int width) { setColumnWidth(column, width); }
    std::string getColumnHeading(int column) const;
    void setColumnHeading(int column, std::string_view heading);
    // One integer the header item of a column carries (moves with the column).
    bool setColumnData(int column, std::uintptr_t data);
    std::uintptr_t getColumnData(int column) const;

    // Rows (in owner data only the count and the state are the list's).
    int insertItem(int row, std::string_view text);  // answers the row, -1 on a bad index
    bool deleteItem(int row);
    void deleteAllItems();
    int getItemCount() const;
    bool setItemText(int row, int column, std::string_view text);
    std::string getItemText(int row, int column) const;
    bool setItemData(int row, std::uintptr_t data);
    std::uintptr_t getItemData(int row) const;
    // A row that cannot be selected by the user or by setItemState.
    bool setItemSelectable(int row, bool selectable);

    // Owner data: the list knows only a count and asks onGetDispInfo() for a
    // row's text and item data as it needs them. Switching empties the list.
    void setOwnerData(bool on);
    bool isOwnerData() const { return ownerData_; }
    // LVSICF_NOINVALIDATEALL repaints only what the count changes;
    // LVSICF_NOSCROLL keeps the scroll position. Safe to call while a row is
    // drawn or asked for: the change then lands once that is over.
    void setItemCountEx(int count, unsigned flags = 0);
    // Base: hands the request to the owner's handler, if any.
    virtual void onGetDispInfo(ListDispInfo& info);
    void setDispInfoHandler(std::function<void(ListDispInfo&)> handler);

    // Selection and focus.
    bool setItemState(int row, unsigned state, unsigned mask);
    unsigned getItemState(int row, unsigned mask) const;
    // The next row after `start` (-1: from the top) that has the flags.
    int getNextItem(int start, unsigned flags) const;
    int getSelectedCount() const;
    std::vector<int> selectedRows() const;
    bool ensureVisible(int row);
    int getTopIndex() const;
    int getCountPerPage() const;
    // Scrolls by pixels (vertically rounded to whole rows).
    void scrollList(int dx, int dy);

    // Extended styles (LVS_EX_*): grid lines are drawn around owner-drawn rows.
    void setExtendedStyle(unsigned style);
    unsigned getExtendedStyle() const { return extendedStyle_; }

    // Geometry in the list's viewport pixels. A row's bounds start at the
    // first column's left edge (left of 0 when scrolled) and end at the last
    // column's right edge.
    Rect getItemRect(int row) const;
    // LVIR_BOUNDS: the cell; LVIR_ICON: its picture (none here, so an empty
    // strip at the cell's left); LVIR_LABEL: the cell right of the picture.
    Rect getSubItemRect(int row, int column, int code = LVIR_BOUNDS) const;
    // The row under `point` (-1 none) and its column.
    int hitTest(QPoint point, int* column = nullptr) const;
    // Repaints rows, or the whole list.
    void redrawItems(int first, int last);
    void invalidateRect(const Rect& rect);

    // Sorts rows by their item data with `compare` (negative: a before b);
    // selection and focus stay with their rows.
    void sortItems(const std::function<int(std::uintptr_t, std::uintptr_t)>& compare);

    // Owner drawing of rows (whole rows, at `rowHeight`) and header items.
    // Rows draw in viewport coordinates: the rectangles getItemRect() and
    // getSubItemRect() give are where the cells lie in the device context.
    void setOwnerDraw(bool on, int rowHeight = 25);
    bool isOwnerDraw() const { return ownerDraw_; }
    int rowHeight() const { return rowHeight_; }
    void setHeaderOwnerDraw(bool on);
    void redrawHeader();
    virtual void drawItem(DC& dc, int row, const Rect& rect, unsigned state);
    virtual void drawHeaderItem(DC& dc, int column, const Rect& rect, bool pressed);

    // An in-place editor: `editor` becomes a child of the rows' viewport over
    // `rect` (viewport pixels), with the list's font, shown and focused.
    void placeChildEditor(QWidget& editor, const Rect& rect);

    // Notifications; base: nothing unless said.
    virtual void onColumnClick(int column);
    virtual void onItemClick(int row, int column);  // NM_CLICK: row -1 beside the rows
    virtual void onItemDblClick(int row, int column);
    virtual void onRightClick(QPoint screenPoint);
    // Base: hands the change to the owner's handler, if any.
    virtual void onItemChanged(const ListItemChange& change);
    void setItemChangedHandler(std::function<void(const ListItemChange&)> handler);
    // A double click on the divider right of `column`; base: fits the column
    // to its texts.
    virtual void onDividerDblClick(int column);
    // The user scrolled (scroll bar or wheel; not the program).
    virtual void onScroll(bool horizontal);

    // The picture of one row as owner drawing makes it (tests).
    QImage renderRow(int row);

    // In-place editing of a row's label (its first-column text), started by
    // F2, a click on the selected row or editLabel(). When the user commits,
    // onEndLabelEdit decides whether the new label stands; it runs after the
    // editor has closed, so it may show boxes and refill the list.
    void setEditLabels(bool on);
    bool editLabels() const { return editLabels_; }
    bool editLabel(int row);
    // Ends an edit of `row` with `text`, as a user's commit does: asks
    // onEndLabelEdit and sets the label it accepted, unless the handler took
    // the row away. Answers whether the label was accepted.
    bool endLabelEdit(int row, std::string text);
    // Base: accepts. `text` may be changed to what the label becomes.
    virtual bool onEndLabelEdit(int row, std::string& text);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ListHeader;
    friend class ListModel;
    QModelIndex indexOf(int row, int column = 0) const;
    // Asks onGetDispInfo(), guarded, counting as a call inside drawing.
    void askOwner(ListDispInfo& info) const;
    void emitStateChanges(const QItemSelection& selected, const QItemSelection& deselected);

    ListModel* model_;  // owned by the list
    bool ownerDraw_ = false;
    bool ownerData_ = false;
    int rowHeight_ = 25;
    unsigned extendedStyle_ = 0;
    int painting_ = 0;  // > 0 while rows are drawn or asked for
    std::function<void(ListDispInfo&)> dispInfoHandler_;
    std::function<void(const ListItemChange&)> itemChangedHandler_;
    bool editLabels_ = false;
};

class IconListModel;

// Owner-data lists ask their owner for an item's text and picture only when
// the item is shown; the control knows just the item count.
struct IconDispInfo {
    int item = -1;
    unsigned mask = 0;  // what is asked: LVIF_TEXT, LVIF_IMAGE
    std::string text;
    QImage image;
};

class IconListCtrl : public QListView, public Window {
    ZOQ_UI_DECLARE_CLASS(IconListCtrl)

public:
    IconListCtrl();
    ~IconListCtrl() override;
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Items the list holds itself.
    int insertItem(int index, std::string_view caption, const QImage& picture = {});
    bool deleteItem(int index);
    void deleteAllItems();
    int getItemCount() const;
    std::string getItemText(int index) const;
    bool setItemData(int index, std::uintptr_t data);
    std::uintptr_t getItemData(int index) const;
    bool setItemPicture(int index, const QImage& picture);

    // Owner data: the list holds only a count and asks onGetDispInfo() for
    // what it shows. Switching empties the list.
    void setOwnerData(bool on);
    bool isOwnerData() const { return ownerData_; }
    // LVSICF_NOINVALIDATEALL keeps the shown items' pictures; LVSICF_NOSCROLL
    // keeps the scroll position.
    void setItemCountEx(int count, unsigned flags = 0);
    // Asks for the shown items again.
    void redrawItems();
    virtual void onGetDispInfo(IconDispInfo& info);

    // The size of a picture, and the distance from one cell to the next.
    void setImageSize(QSize size);
    void setIconSpacing(int cx, int cy);
    QSize iconSpacing() const { return gridSize(); }

    // Selection and focus.
    bool setItemState(int index, unsigned state, unsigned mask);
    unsigned getItemState(int index, unsigned mask) const;
    int getNextItem(int start, unsigned flags) const;
    int getSelectedCount() const;
    std::vector<int> selectedRows() const;
    void selectAllItems();
    void clearSelectedItems();
    // Where a shift-click range starts; -1 for the focused item.
    void setSelectionAnchor(int index) { anchor_ = index; }
    int selectionAnchor() const { return anchor_; }
    bool ensureVisible(int index);

    // Geometry: cells in client pixels; positions in list coordinates, which
    // scrolling does not change.
    Rect getItemRect(int index) const;
    QPoint getItemPosition(int index) const;
    int hitTest(QPoint point) const;

    // Owner drawing of items in cells of `cellSize`.
    void setOwnerDraw(bool on, QSize cellSize);
    bool isOwnerDraw() const { return ownerDraw_; }
    virtual void drawItem(DC& dc, int index, const Rect& rect, unsigned state);

    // Notifications; base: nothing. The changed item is the focused one when
    // it is selected, else -1.
    virtual void onItemActivate(int index);
    virtual void onSelectionChanged(int item);
    virtual void onBeginDrag(int item);
    virtual void onRightClick(QPoint screenPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class IconDelegate;
    friend class IconListModel;
    QModelIndex indexOf(int index) const;

    IconListModel* model_;  // owned by the list
    bool ownerDraw_ = false;
    bool ownerData_ = false;
    int anchor_ = -1;
};

}  // namespace zoq::platform::ui
