#pragma once

#include <QListView>
#include <QTreeWidget>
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

enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : unsigned { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2 };
enum : unsigned { LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2 };

class ListCtrl : public QTreeWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(ListCtrl)

public:
    ListCtrl();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Columns.
    int insertColumn(int column, std::string_view heading, int format = LVCFMT_LEFT,
                     int width = 100);
    bool deleteColumn(int column);
    int getColumnCount() const { return columnCount(); }
    int getColumnFormat(int column) const;
    void setColumnFormat(int column, int format);
    int getColumnWidth(int column) const { return columnWidth(column); }
    void setColumnWidthPx(int column, int width) { setColumnWidth(column, width); }

    // Rows.
    int insertItem(int row, std::string_view text);  // answers the row, -1 on a bad index
    bool deleteItem(int row);
    void deleteAllItems() { clear(); }
    int getItemCount() const { return topLevelItemCount(); }
    bool setItemText(int row, int column, std::string_view text);
    std::string getItemText(int row, int column) const;
    bool setItemData(int row, std::uintptr_t data);
    std::uintptr_t getItemData(int row) const;

    // Selection and focus.
    bool setItemState(int row, unsigned state, unsigned mask);
    unsigned getItemState(int row, unsigned mask) const;
    // The next row after `start` (-1: from the top) that has the flags.
    int getNextItem(int start, unsigned flags) const;
    bool ensureVisible(int row);

    // Geometry in the list's viewport pixels.
    Rect getItemRect(int row) const;
    Rect getSubItemRect(int row, int column) const;
    // The row under `point` (-1 none) and its column.
    int hitTest(QPoint point, int* column = nullptr) const;

    // Sorts rows by their item data with `compare` (negative: a before b).
    void sortItems(const std::function<int(std::uintptr_t, std::uintptr_t)>& compare);

    // Owner drawing of rows (whole rows, at `rowHeight`) and header items.
    void setOwnerDraw(bool on, int rowHeight = 25);
    bool isOwnerDraw() const { return ownerDraw_; }
    int rowHeight() const { return rowHeight_; }
    void setHeaderOwnerDraw(bool on);
    virtual void drawItem(DC& dc, int row, const Rect& rect, unsigned state);
    virtual void drawHeaderItem(DC& dc, int column, const Rect& rect, bool pressed);

    // Notifications; base: nothing.
    virtual void onColumnClick(int column);
    virtual void onItemDblClick(int row, int column);
    virtual void onRightClick(QPoint screenPoint);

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

private:
    friend class ListHeader;
    bool ownerDraw_ = false;
    int rowHeight_ = 25;
    bool editLabels_ = false;
};

class IconListModel;

// Owner-data lists ask their owner for an item's text and picture only when
// the item is shown; the control knows just the item count.
enum : unsigned { LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2 };
enum : unsigned { LVSICF_NOINVALIDATEALL = 0x1, LVSICF_NOSCROLL = 0x2 };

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
