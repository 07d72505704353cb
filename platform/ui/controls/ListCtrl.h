#pragma once

#include <QListWidget>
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

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class ListHeader;
    bool ownerDraw_ = false;
    int rowHeight_ = 25;
};

class IconListCtrl : public QListWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(IconListCtrl)

public:
    IconListCtrl();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    int insertItem(int index, std::string_view caption, const QImage& picture = {});
    bool deleteItem(int index);
    int getItemCount() const { return count(); }
    bool setItemData(int index, std::uintptr_t data);
    std::uintptr_t getItemData(int index) const;
    bool setItemPicture(int index, const QImage& picture);
    std::vector<int> selectedRows() const;

    // Owner drawing of items in cells of `cellSize`.
    void setOwnerDraw(bool on, QSize cellSize);
    bool isOwnerDraw() const { return ownerDraw_; }
    virtual void drawItem(DC& dc, int index, const Rect& rect, unsigned state);

    virtual void onItemActivate(int index);

private:
    friend class IconDelegate;
    bool ownerDraw_ = false;
};

}  // namespace zoq::platform::ui
