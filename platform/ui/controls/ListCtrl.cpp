#include "platform/ui/controls/ListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(ListCtrl, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(IconListCtrl, Window)

namespace {
constexpr int kDataRole = Qt::UserRole + 1;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Qt::Alignment alignmentOf(int format) {
    switch (format) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Rows of a fixed height while the list draws them itself.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (list_->isOwnerDraw()) {
            size.setHeight(list_->rowHeight());
        }
        return size;
    }

private:
    ListCtrl* list_;
};

QImage paintThrough(QSize size, QColor background, const std::function<void(DC&)>& draw) {
    QImage buffer(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(background);
    DC dc(buffer);
    runGuarded(
        "paint", [&] { draw(dc); }, true);
    return buffer;
}
}  // namespace

class ListHeader : public QHeaderView {
public:
    explicit ListHeader(ListCtrl* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
        setSectionsClickable(true);
    }
    bool ownerDraw = false;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!ownerDraw) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        const bool pressed = false;
        const QImage picture = paintThrough(rect.size(), palette().button().color(), [&](DC& dc) {
            list_->drawHeaderItem(dc, logicalIndex, Rect{0, 0, rect.width(), rect.height()},
                                  pressed);
        });
        painter->drawImage(rect.topLeft(), picture);
    }

private:
    ListCtrl* list_;
};

// --- ListCtrl -------------------------------------------------------------

ListCtrl::ListCtrl() {
    setHeader(new ListHeader(this));  // the list owns its header
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumnCount(0);
    setItemDelegate(new RowDelegate(this));  // owned by the list
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded("column click", [&] { onColumnClick(column); }); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        runGuarded("double click", [&] { onItemDblClick(indexOfTopLevelItem(item), column); });
    });
}

int ListCtrl::insertColumn(int column, std::string_view heading, int format, int width) {
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QTreeWidgetItem* head = headerItem();
    std::vector<std::pair<QString, QVariant>> old;
    old.reserve(std::size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        old.emplace_back(head->text(i), head->data(i, Qt::TextAlignmentRole));
    }
    old.insert(old.begin() + column, {qs(heading), QVariant(int(alignmentOf(format)))});
    setColumnCount(count + 1);
    for (int i = 0; i <= count; ++i) {
        head->setText(i, old[std::size_t(i)].first);
        head->setData(i, Qt::TextAlignmentRole, old[std::size_t(i)].second);
    }
    // Shift the cells of every row right of the new column.
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        for (int i = count; i > column; --i) {
            item->setText(i, item->text(i - 1));
        }
        item->setText(column, QString());
    }
    setColumnWidth(column, width);
    return column;
}

bool ListCtrl::deleteColumn(int column) {
    const int count = columnCount();
    if (column < 0 || column >= count) {
        return false;
    }
    QTreeWidgetItem* head = headerItem();
    for (int i = column; i + 1 < count; ++i) {
        head->setText(i, head->text(i + 1));
        head->setData(i, Qt::TextAlignmentRole, head->data(i + 1, Qt::TextAlignmentRole));
        for (int row = 0; row < topLevelItemCount(); ++row) {
            topLevelItem(row)->setText(i, topLevelItem(row)->text(i + 1));
        }
    }
    setColumnCount(count - 1);
    return true;
}

int ListCtrl::getColumnFormat(int column) const {
    const int alignment = headerItem()->data(column, Qt::TextAlignmentRole).toInt();
    if ((alignment & Qt::AlignRight) != 0) {
        return LVCFMT_RIGHT;
    }
    return (alignment & Qt::AlignHCenter) != 0 ? LVCFMT_CENTER : LVCFMT_LEFT;
}

void ListCtrl::setColumnFormat(int column, int format) {
    headerItem()->setData(column, Qt::TextAlignmentRole, int(alignmentOf(format)));
}

int ListCtrl::insertItem(int row, std::string_view text) {
    if (row < 0 || row > topLevelItemCount()) {
        row = topLevelItemCount();
    }
    auto* item = new QTreeWidgetItem;  // the list owns it once inserted
    item->setText(0, qs(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    insertTopLevelItem(row, item);
    return row;
}

bool ListCtrl::deleteItem(int row) {
    std::unique_ptr<QTreeWidgetItem> item(takeTopLevelItem(row));
    return item != nullptr;
}

bool ListCtrl::setItemText(int row, int column, std::string_view text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || column < 0 || column >= columnCount()) {
        return false;
    }
    item->setText(column, qs(text));
    return true;
}

std::string ListCtrl::getItemText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->text(column).toStdString() : std::string();
}

bool ListCtrl::setItemData(int row, std::uintptr_t data) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return false;
    }
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

std::uintptr_t ListCtrl::getItemData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? std::uintptr_t(item->data(0, kDataRole).toULongLong()) : 0;
}

bool ListCtrl::setItemState(int row, unsigned state, unsigned mask) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return false;
    }
    if ((mask & LVIS_SELECTED) != 0) {
        item->setSelected((state & LVIS_SELECTED) != 0);
    }
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    return true;
}

unsigned ListCtrl::getItemState(int row, unsigned mask) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return 0;
    }
    unsigned state = 0;
    state |= item->isSelected() ? LVIS_SELECTED : 0u;
    state |= currentItem() == item ? LVIS_FOCUSED : 0u;
    return state & mask;
}

int ListCtrl::getNextItem(int start, unsigned flags) const {
    for (int row = std::max(start + 1, 0); row < topLevelItemCount(); ++row) {
        if ((getItemState(row, flags) & flags) == flags) {
            return row;
        }
    }
    return -1;
}

bool ListCtrl::ensureVisible(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return false;
    }
    scrollToItem(item);
    return true;
}

Rect ListCtrl::getItemRect(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return {};
    }
    QRect r = visualItemRect(item);
    r.setLeft(0);
    r.setWidth(std::max(viewport()->width(), header()->length()));
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Rect ListCtrl::getSubItemRect(int row, int column) const {
    Rect r = getItemRect(row);
    if (r.isEmpty() || column < 0 || column >= columnCount()) {
        return {};
    }
    r.left = header()->sectionViewportPosition(column);
    r.right = r.left + columnWidth(column);
    return r;
}

int ListCtrl::hitTest(QPoint point, int* column) const {
    const QModelIndex index = indexAt(point);
    if (column != nullptr) {
        *column = index.isValid() ? index.column() : -1;
    }
    return index.isValid() ? index.row() : -1;
}

void ListCtrl::sortItems(const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    std::vector<QTreeWidgetItem*> rows;
    QTreeWidgetItem* current = currentItem();
    while (topLevelItemCount() > 0) {
        rows.push_back(takeTopLevelItem(0));
    }
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(std::uintptr_t(a->data(0, kDataRole).toULongLong()),
                       std::uintptr_t(b->data(0, kDataRole).toULongLong())) < 0;
    });
    for (QTreeWidgetItem* row : rows) {
        addTopLevelItem(row);
    }
    if (current != nullptr) {
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
}

void ListCtrl::setOwnerDraw(bool on, int rowHeight) {
    ownerDraw_ = on;
    rowHeight_ = rowHeight;
    doItemsLayout();
}

void ListCtrl::setHeaderOwnerDraw(bool on) {
    static_cast<ListHeader*>(header())->ownerDraw = on;
    header()->viewport()->update();
}

void ListCtrl::drawItem(DC& dc, int row, const Rect& rect, unsigned state) {
    const bool selected = (state & LVIS_SELECTED) != 0;
    dc.fillSolidRect(rect, selected ? palette().highlight().color() : palette().base().color());
    dc.setTextColor(selected ? palette().highlightedText().color() : palette().text().color());
    dc.setBkMode(TRANSPARENT);
    for (int column = 0; column < columnCount(); ++column) {
        Rect cell{header()->sectionPosition(column) + 2, rect.top, 0, rect.bottom};
        cell.right = cell.left + columnWidth(column) - 4;
        dc.drawText(getItemText(row, column), cell,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void ListCtrl::drawHeaderItem(DC& dc, int column, const Rect& rect, bool) {
    dc.fillSolidRect(rect, palette().button().color());
    Rect text = rect.inflated(-4, 0);
    dc.setBkMode(TRANSPARENT);
    dc.drawText(headerItem()->text(column).toStdString(), text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void ListCtrl::onColumnClick(int) {}
void ListCtrl::onItemDblClick(int, int) {}
void ListCtrl::onRightClick(QPoint) {}

QImage ListCtrl::renderRow(int row) {
    const Rect r = getItemRect(row);
    const unsigned state = getItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    return paintThrough(
        QSize(std::max(r.width(), header()->length()), rowHeight_), palette().base().color(),
        [&](DC& dc) {
            drawItem(dc, row, Rect{0, 0, std::max(r.width(), header()->length()), rowHeight_},
                     state);
        });
}

void ListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    if (!ownerDraw_) {
        QTreeWidget::drawRow(painter, option, index);
        return;
    }
    auto* self = const_cast<ListCtrl*>(this);  // drawing is logically const
    const int row = index.row();
    const int width = std::max(viewport()->width(), header()->length());
    const unsigned state = getItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    const QImage picture =
        paintThrough(QSize(width, option.rect.height()), palette().base().color(), [&](DC& dc) {
            dc.setViewportOrg(-header()->offset(), 0);
            self->drawItem(dc, row, Rect{0, 0, width, option.rect.height()}, state);
        });
    painter->drawImage(QPoint(0, option.rect.top()), picture);
}

void ListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    runGuarded("right click", [&] { onRightClick(event->globalPos()); });
}

// --- IconListCtrl ---------------------------------------------------------

class IconDelegate : public QStyledItemDelegate {
public:
    explicit IconDelegate(IconListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!list_->isOwnerDraw()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        unsigned state = 0;
        state |= (option.state & QStyle::State_Selected) ? LVIS_SELECTED : 0u;
        state |= (option.state & QStyle::State_HasFocus) ? LVIS_FOCUSED : 0u;
        const QImage picture =
            paintThrough(option.rect.size(), list_->palette().base().color(), [&](DC& dc) {
                list_->drawItem(dc, index.row(),
                                Rect{0, 0, option.rect.width(), option.rect.height()}, state);
            });
        painter->drawImage(option.rect.topLeft(), picture);
    }

private:
    IconListCtrl* list_;
};

IconListCtrl::IconListCtrl() {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new IconDelegate(this));  // owned by the list
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        runGuarded("activate", [&] { onItemActivate(row(item)); });
    });
}

int IconListCtrl::insertItem(int index, std::string_view caption, const QImage& picture) {
    if (index < 0 || index > count()) {
        index = count();
    }
    auto* item = new QListWidgetItem(qs(caption));  // the list owns it once inserted
    if (!picture.isNull()) {
        item->setIcon(QIcon(QPixmap::fromImage(picture)));
    }
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(0));
    QListWidget::insertItem(index, item);
    return index;
}

bool IconListCtrl::deleteItem(int index) {
    std::unique_ptr<QListWidgetItem> item(takeItem(index));
    return item != nullptr;
}

bool IconListCtrl::setItemData(int index, std::uintptr_t data) {
    QListWidgetItem* it = item(index);
    if (it == nullptr) {
        return false;
    }
    it->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

std::uintptr_t IconListCtrl::getItemData(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr ? std::uintptr_t(it->data(kDataRole).toULongLong()) : 0;
}

bool IconListCtrl::setItemPicture(int index, const QImage& picture) {
    QListWidgetItem* it = item(index);
    if (it == nullptr) {
        return false;
    }
    it->setIcon(QIcon(QPixmap::fromImage(picture)));
    return true;
}

std::vector<int> IconListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (QListWidgetItem* it : selectedItems()) {
        rows.push_back(row(it));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void IconListCtrl::setOwnerDraw(bool on, QSize cellSize) {
    ownerDraw_ = on;
    setGridSize(cellSize);
    setUniformItemSizes(true);
    doItemsLayout();
}

void IconListCtrl::drawItem(DC& dc, int index, const Rect& rect, unsigned state) {
    const bool selected = (state & LVIS_SELECTED) != 0;
    dc.fillSolidRect(rect, selected ? palette().highlight().color() : palette().base().color());
    Rect caption{rect.left, rect.bottom - 18, rect.right, rect.bottom};
    dc.setBkMode(TRANSPARENT);
    dc.drawText(item(index)->text().toStdString(), caption,
                DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void IconListCtrl::onItemActivate(int) {}

}  // namespace zoq::platform::ui
