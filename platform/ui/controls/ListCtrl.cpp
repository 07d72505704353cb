#include "platform/ui/controls/ListCtrl.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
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
    // Only labels are edited in place.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 0) {
            return nullptr;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // The owner hears of the new label once the editor has closed: a box it
    // shows would otherwise take the editor's focus and commit it again.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr || !index.isValid()) {
            return;
        }
        const QPersistentModelIndex row(index);
        QMetaObject::invokeMethod(
            list_,
            [list = list_, row, text = line->text().toStdString()] {
                if (row.isValid()) {
                    list->endLabelEdit(row.row(), text);
                }
            },
            Qt::QueuedConnection);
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
    if (editLabels_) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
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

void ListCtrl::setEditLabels(bool on) {
    editLabels_ = on;
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        item->setFlags(on ? item->flags() | Qt::ItemIsEditable
                          : item->flags() & ~Qt::ItemIsEditable);
    }
}

bool ListCtrl::editLabel(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!editLabels_ || item == nullptr) {
        return false;
    }
    setCurrentItem(item, 0);
    editItem(item, 0);
    return true;
}

bool ListCtrl::endLabelEdit(int row, std::string text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return false;
    }
    const QPersistentModelIndex index(indexFromItem(item, 0));
    bool accepted = false;
    runGuarded("label edit", [&] { accepted = onEndLabelEdit(row, text); });
    // A handler that refilled the list has shown what it wants: the label is
    // not set on whatever row took the old one's place.
    if (accepted && index.isValid()) {
        itemFromIndex(index)->setText(0, qs(text));
    }
    return accepted;
}

bool ListCtrl::onEndLabelEdit(int, std::string&) {
    return true;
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

// Rows the list holds itself, or in owner data only a count whose texts and
// pictures come from the list's owner as they are shown.
class IconListModel : public QAbstractListModel {
public:
    struct Row {
        QString caption;
        QImage picture;
        std::uintptr_t data = 0;
    };

    explicit IconListModel(IconListCtrl* list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) {
            return 0;
        }
        return list_->ownerData_ ? count : static_cast<int>(rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        if (role != Qt::DisplayRole && role != Qt::DecorationRole) {
            return {};
        }
        if (!list_->ownerData_) {
            const Row& row = rows[std::size_t(index.row())];
            if (role == Qt::DisplayRole) {
                return row.caption;
            }
            return row.picture.isNull() ? QVariant() : QVariant(row.picture);
        }
        IconDispInfo info;
        info.item = index.row();
        info.mask = role == Qt::DisplayRole ? LVIF_TEXT : LVIF_IMAGE;
        runGuarded(
            "item data", [&] { list_->onGetDispInfo(info); }, true);
        if (role == Qt::DisplayRole) {
            return info.text.empty() ? QVariant() : QVariant(qs(info.text));
        }
        return info.image.isNull() ? QVariant() : QVariant(info.image);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Qt::ItemFlags flags = QAbstractListModel::flags(index);
        return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
    }

    // Tells the views that every shown item may look different now.
    void changedAll() {
        if (rowCount() > 0) {
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
    }

    std::vector<Row> rows;
    int count = 0;

private:
    friend class IconListCtrl;  // changes the rows
    IconListCtrl* list_;
};

class IconDelegate : public QStyledItemDelegate {
public:
    explicit IconDelegate(IconListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    // An owner-data item fills its cell, so cells and items are one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (list_->isOwnerData() && list_->gridSize().isValid()) {
            return list_->gridSize();
        }
        return QStyledItemDelegate::sizeHint(option, index);
    }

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

IconListCtrl::IconListCtrl() : model_(new IconListModel(this)) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setModel(model_);
    setItemDelegate(new IconDelegate(this));  // owned by the list
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        runGuarded("activate", [&] { onItemActivate(index.row()); });
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndex current = currentIndex();
        const bool selected = current.isValid() && selectionModel()->isSelected(current);
        runGuarded("selection", [&] { onSelectionChanged(selected ? current.row() : -1); });
    });
}

IconListCtrl::~IconListCtrl() = default;

QModelIndex IconListCtrl::indexOf(int index) const {
    return index >= 0 && index < getItemCount() ? model_->index(index) : QModelIndex();
}

int IconListCtrl::insertItem(int index, std::string_view caption, const QImage& picture) {
    if (ownerData_) {
        return -1;
    }
    const int count = getItemCount();
    if (index < 0 || index > count) {
        index = count;
    }
    model_->beginInsertRows({}, index, index);
    model_->rows.insert(model_->rows.begin() + index, IconListModel::Row{qs(caption), picture, 0});
    model_->endInsertRows();
    return index;
}

bool IconListCtrl::deleteItem(int index) {
    if (ownerData_ || !indexOf(index).isValid()) {
        return false;
    }
    model_->beginRemoveRows({}, index, index);
    model_->rows.erase(model_->rows.begin() + index);
    model_->endRemoveRows();
    return true;
}

void IconListCtrl::deleteAllItems() {
    model_->beginResetModel();
    model_->rows.clear();
    model_->count = 0;
    model_->endResetModel();
}

int IconListCtrl::getItemCount() const {
    return model_->rowCount();
}

std::string IconListCtrl::getItemText(int index) const {
    return model_->data(indexOf(index), Qt::DisplayRole).toString().toStdString();
}

bool IconListCtrl::setItemData(int index, std::uintptr_t data) {
    if (ownerData_ || !indexOf(index).isValid()) {
        return false;
    }
    model_->rows[std::size_t(index)].data = data;
    return true;
}

std::uintptr_t IconListCtrl::getItemData(int index) const {
    return !ownerData_ && indexOf(index).isValid() ? model_->rows[std::size_t(index)].data : 0;
}

bool IconListCtrl::setItemPicture(int index, const QImage& picture) {
    const QModelIndex at = indexOf(index);
    if (ownerData_ || !at.isValid()) {
        return false;
    }
    model_->rows[std::size_t(index)].picture = picture;
    Q_EMIT model_->dataChanged(at, at);
    return true;
}

void IconListCtrl::setOwnerData(bool on) {
    deleteAllItems();
    ownerData_ = on;
}

void IconListCtrl::setItemCountEx(int count, unsigned flags) {
    if (!ownerData_) {
        return;
    }
    count = std::max(count, 0);
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int old = model_->count;
    if (count > old) {
        model_->beginInsertRows({}, old, count - 1);
        model_->count = count;
        model_->endInsertRows();
    } else if (count < old) {
        model_->beginRemoveRows({}, count, old - 1);
        model_->count = count;
        model_->endRemoveRows();
    }
    if ((flags & LVSICF_NOINVALIDATEALL) == 0) {
        model_->changedAll();
    }
    if ((flags & LVSICF_NOSCROLL) != 0) {
        doItemsLayout();
        horizontalScrollBar()->setValue(scroll.x());
        verticalScrollBar()->setValue(scroll.y());
    }
}

void IconListCtrl::redrawItems() {
    viewport()->update();
}

void IconListCtrl::onGetDispInfo(IconDispInfo&) {}

void IconListCtrl::setImageSize(QSize size) {
    setIconSize(size);
}

void IconListCtrl::setIconSpacing(int cx, int cy) {
    setGridSize(QSize(cx, cy));
    setUniformItemSizes(true);
    doItemsLayout();
}

bool IconListCtrl::setItemState(int index, unsigned state, unsigned mask) {
    const QModelIndex at = indexOf(index);
    if (!at.isValid()) {
        return false;
    }
    if ((mask & LVIS_SELECTED) != 0) {
        selectionModel()->select(at, (state & LVIS_SELECTED) != 0 ? QItemSelectionModel::Select
                                                                  : QItemSelectionModel::Deselect);
    }
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    }
    return true;
}

unsigned IconListCtrl::getItemState(int index, unsigned mask) const {
    const QModelIndex at = indexOf(index);
    if (!at.isValid()) {
        return 0;
    }
    unsigned state = 0;
    state |= selectionModel()->isSelected(at) ? LVIS_SELECTED : 0u;
    state |= currentIndex() == at ? LVIS_FOCUSED : 0u;
    return state & mask;
}

int IconListCtrl::getNextItem(int start, unsigned flags) const {
    for (int index = std::max(start + 1, 0); index < getItemCount(); ++index) {
        if ((getItemState(index, flags) & flags) == flags) {
            return index;
        }
    }
    return -1;
}

int IconListCtrl::getSelectedCount() const {
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

std::vector<int> IconListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void IconListCtrl::selectAllItems() {
    selectAll();
}

void IconListCtrl::clearSelectedItems() {
    clearSelection();
}

bool IconListCtrl::ensureVisible(int index) {
    const QModelIndex at = indexOf(index);
    if (!at.isValid()) {
        return false;
    }
    scrollTo(at, QAbstractItemView::EnsureVisible);
    return true;
}

Rect IconListCtrl::getItemRect(int index) const {
    const QRect r = visualRect(indexOf(index));
    return r.isValid() ? Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}
                       : Rect{};
}

QPoint IconListCtrl::getItemPosition(int index) const {
    const QRect r = visualRect(indexOf(index));
    return r.isValid() ? r.topLeft() + QPoint(horizontalOffset(), verticalOffset()) : QPoint();
}

int IconListCtrl::hitTest(QPoint point) const {
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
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
    dc.drawText(getItemText(index), caption,
                DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void IconListCtrl::onItemActivate(int) {}
void IconListCtrl::onSelectionChanged(int) {}
void IconListCtrl::onBeginDrag(int) {}
void IconListCtrl::onRightClick(QPoint) {}

void IconListCtrl::mousePressEvent(QMouseEvent* event) {
    const int hit = hitTest(event->position().toPoint());
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool shift = (keys & Qt::ShiftModifier) != 0 && (keys & Qt::ControlModifier) == 0;
    if (event->button() == Qt::LeftButton && hit >= 0 && shift) {
        // A shift-click selects the items from the anchor to the click by
        // index, not the rectangle between them that an icon grid would.
        int anchor = anchor_;
        if (!indexOf(anchor).isValid()) {
            anchor = currentIndex().isValid() ? currentIndex().row() : hit;
        }
        selectionModel()->setCurrentIndex(indexOf(hit), QItemSelectionModel::NoUpdate);
        selectionModel()->select(
            QItemSelection(indexOf(std::min(anchor, hit)), indexOf(std::max(anchor, hit))),
            QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    if (hit >= 0 && event->button() == Qt::LeftButton) {
        anchor_ = hit;
    }
}

void IconListCtrl::startDrag(Qt::DropActions) {
    const QModelIndex current = currentIndex();
    runGuarded("drag", [&] { onBeginDrag(current.isValid() ? current.row() : -1); });
}

void IconListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    runGuarded("right click", [&] { onRightClick(event->globalPos()); });
}

}  // namespace zoq::platform::ui
