/*
 * Puts a report list on a tree view and an icon list on a list view, both with the calls of a
 * Windows list control. Each list reads its rows from a model that either stores them or, in owner
 * data, knows a count and asks the owner for contents as the view needs them. Model changes are
 * announced to Qt so that selection and focus follow their rows. Qt's signals and events end in
 * virtual hooks run through runGuarded, and owner-drawn parts are painted into an image through a
 * DC before they reach the screen.
 */
#include "platform/ui/controls/ListCtrl.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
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
// Passes the length along because a string_view need not end in a null character.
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

// Draws into an opaque image of at least 1 by 1 pixel, since a QImage without size is null and
// cannot be painted on. The background is filled first because a new QImage's pixels are
// uninitialised.
QImage paintThrough(QSize size, QColor background, const std::function<void(DC&)>& draw) {
    QImage buffer(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(background);
    DC dc(buffer);
    runGuarded(
        "paint", [&] { draw(dc); }, true);
    return buffer;
}

// Counts the calls that may reach the owner while rows are drawn or asked
// for; the owner may change the row count then, and that waits till after.
class PaintScope {
public:
    // A depth rather than a flag, because the scopes nest: drawRow holds one while askOwner opens
    // another, and the inner one's end must not signal that drawing is over.
    explicit PaintScope(int& depth) : depth_(depth) { ++depth_; }
    ~PaintScope() { --depth_; }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    int& depth_;
};
}  // namespace

// The rows and header items of a report list: rows with their cells, or in
// owner data only a count whose texts come from the list's owner.
class ListModel : public QAbstractTableModel {
public:
    struct Row {
        // May be shorter than the column count; data() shows a missing cell as empty and
        // setItemText adds cells up to the one it needs.
        std::vector<QString> cells;
        std::uintptr_t data = 0;
        // Read by flags(); it has no effect in owner data, where rows are selectable throughout.
        bool selectable = true;
    };
    struct Column {
        QString heading;
        int format = LVCFMT_LEFT;
        std::uintptr_t data = 0;
    };

    explicit ListModel(ListCtrl* list) : QAbstractTableModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // The tree view asks for children of each row, and a flat table has none.
        if (parent.isValid()) {
            return 0;
        }
        return list_->ownerData_ ? count : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
            return {};
        }
        if (role == Qt::TextAlignmentRole) {
            // The low two bits of the format hold the alignment; masking drops other format flags
            // that would miss the cases in alignmentOf.
            return int(alignmentOf(columns[std::size_t(index.column())].format & 3));
        }
        // The label editor starts from the shown text.
        if (role != Qt::DisplayRole && role != Qt::EditRole) {
            return {};
        }
        if (!list_->ownerData_) {
            const Row& row = rows[std::size_t(index.row())];
            return std::size_t(index.column()) < row.cells.size()
                       ? row.cells[std::size_t(index.column())]
                       : QString();
        }
        // The owner is asked afresh on each call and nothing is cached, so a repaint is enough to
        // show changed owner texts.
        ListDispInfo info;
        info.item = index.row();
        info.subItem = index.column();
        info.mask = LVIF_TEXT;
        list_->askOwner(info);
        return qs(info.text);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
            return {};
        }
        const Column& column = columns[std::size_t(section)];
        if (role == Qt::DisplayRole) {
            return column.heading;
        }
        if (role == Qt::TextAlignmentRole) {
            return int(alignmentOf(column.format & 3));
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return Qt::NoItemFlags;
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        // ownerData_ must be tested first, because `rows` is empty in owner data and indexing it
        // would run past its end.
        if (list_->ownerData_ || rows[std::size_t(index.row())].selectable) {
            flags |= Qt::ItemIsSelectable;
        }
        if (list_->editLabels_ && !list_->ownerData_ && index.column() == 0) {
            flags |= Qt::ItemIsEditable;
        }
        return flags;
    }

    // Shifts the cells of existing rows along with the columns: inserting at 1 turns {a, b} into
    // {a, empty, b}. A row with too few cells to reach `at` is left alone, since its missing cells
    // read as empty anyway. `at` must lie in 0 to the column count, which insertColumn ensures.
    void insertColumnAt(int at, Column column) {
        beginInsertColumns({}, at, at);
        columns.insert(columns.begin() + at, std::move(column));
        for (Row& row : rows) {
            if (std::size_t(at) <= row.cells.size()) {
                row.cells.insert(row.cells.begin() + at, QString());
            }
        }
        endInsertColumns();
    }

    // Takes the cell out of each row that has one there, so the texts to its right stay under
    // their headings.
    void removeColumnAt(int at) {
        beginRemoveColumns({}, at, at);
        columns.erase(columns.begin() + at);
        for (Row& row : rows) {
            if (std::size_t(at) < row.cells.size()) {
                row.cells.erase(row.cells.begin() + at);
            }
        }
        endRemoveColumns();
    }

    // `at` may equal the row count, which appends; insertItem brings it into range.
    void insertRowAt(int at, Row row) {
        beginInsertRows({}, at, at);
        rows.insert(rows.begin() + at, std::move(row));
        endInsertRows();
    }

    void removeRowAt(int at) {
        beginRemoveRows({}, at, at);
        rows.erase(rows.begin() + at);
        endRemoveRows();
    }

    // Removes every row; the columns (and the header's widths) stay.
    void removeAllRows() {
        const int n = rowCount();
        // Qt does not allow a removal range that ends before it starts, as 0 to -1 would, so an
        // empty list is cleared without announcing anything.
        if (n == 0) {
            rows.clear();
            count = 0;
            return;
        }
        beginRemoveRows({}, 0, n - 1);
        rows.clear();
        count = 0;
        endRemoveRows();
    }

    // Adds or drops rows at the end only, so the selection on the remaining rows survives. Going
    // from 10 to 7 announces the removal of rows 7 to 9; an equal count announces nothing.
    void setCount(int newCount) {
        const int old = count;
        if (newCount > old) {
            beginInsertRows({}, old, newCount - 1);
            // The count changes between the begin and end calls, because Qt reads the old size at
            // the first and the new size at the second.
            count = newCount;
            endInsertRows();
        } else if (newCount < old) {
            beginRemoveRows({}, newCount, old - 1);
            count = newCount;
            endRemoveRows();
        }
    }

    void changedAll() {
        // An empty model has no first or last cell to name as the changed range.
        if (rowCount() > 0 && columnCount() > 0) {
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        }
    }

    void changedCell(int row, int column) {
        Q_EMIT dataChanged(index(row, column), index(row, column));
    }

    void changedHeader(int column) { Q_EMIT headerDataChanged(Qt::Horizontal, column, column); }

    // Puts the rows in `order` (old row numbers, new order); selection and
    // focus follow their rows.
    void reorder(const std::vector<int>& order) {
        // Must come before the rows move, since views and the selection model save their state by
        // the old row numbers on this signal.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRow(order.size());
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // The inverse of `order`: for {2, 0, 1}, old row 2 goes to 0, old row 0 to 1 and old
            // row 1 to 2.
            newRow[std::size_t(order[i])] = int(i);
            // Rows are moved out, so each old number must occur exactly once in `order`; a
            // repeated one would yield a row already emptied.
            sorted.push_back(std::move(rows[std::size_t(order[i])]));
        }
        rows = std::move(sorted);
        // Persistent indexes carry the selection and the focus. They still hold old row numbers
        // here and are mapped before layoutChanged tells the views to read them again.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from) {
            to.append(this->index(newRow[std::size_t(index.row())], index.column()));
        }
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    std::vector<Row> rows;
    std::vector<Column> columns;
    // The row count in owner data; otherwise rowCount() takes the size of `rows`.
    int count = 0;

private:
    ListCtrl* list_;
};

// Rows of a fixed height while the list draws them itself.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(ListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The view uses uniform row heights, so the height given here serves for the whole list.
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
        // An editor that is not a line edit commits nothing.
        if (line == nullptr || !index.isValid()) {
            return;
        }
        // The call below runs later from the event loop, when the row may have moved or gone; the
        // persistent index follows it or turns invalid.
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

class ListHeader : public QHeaderView {
public:
    explicit ListHeader(ListCtrl* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
        // A header view made by hand is not clickable by default and would not send
        // sectionClicked.
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
    }
    bool ownerDraw = false;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!ownerDraw) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        const bool pressed = logicalIndex == pressed_;
        // The section is drawn as if it began at 0,0 and its image then placed at the section's
        // position, so drawHeaderItem needs no header offsets.
        const QImage picture = paintThrough(rect.size(), palette().button().color(), [&](DC& dc) {
            list_->drawHeaderItem(dc, logicalIndex, Rect{0, 0, rect.width(), rect.height()},
                                  pressed);
        });
        painter->drawImage(rect.topLeft(), picture);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Set before the base handler so that signals sent from there find it current. Other
        // buttons give -1 and show no section as pressed.
        pressed_ =
            event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
        QHeaderView::mousePressEvent(event);
        viewport()->update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Cleared before the base handler, which sends sectionClicked: a column click hook that
        // repaints the header then sees the section released.
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(event);
        viewport()->update();
    }

private:
    ListCtrl* list_;
    int pressed_ = -1;
};

// --- ListCtrl -------------------------------------------------------------

ListCtrl::ListCtrl() : model_(new ListModel(this)) {
    setHeader(new ListHeader(this));  // the list owns its header
    // setModel creates the selection model that the connections below attach to, so it must come
    // before them; setting another model later would leave them on the old one.
    setModel(model_);
    // The tree view fits a column to its contents on a divider double click;
    // here that is the list's own decision (onDividerDblClick).
    QObject::disconnect(header(), SIGNAL(sectionHandleDoubleClicked(int)), this,
                        SLOT(resizeColumnToContents(int)));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row instead of all of them, which matters for long owner-data
    // lists; rows of differing height are ruled out by it.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new RowDelegate(this));  // owned by the list
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded("column click", [&] { onColumnClick(column); }); });
    connect(header(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        runGuarded("divider double click", [&] { onDividerDblClick(column); });
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        runGuarded("double click", [&] { onItemDblClick(index.row(), index.column()); });
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                emitStateChanges(selected, deselected);
            });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // A move of the focus is reported as two changes, first for the row that lost it
                // and then for the row that got it. Either may be missing, as when the first row
                // ever gets the focus.
                for (const QModelIndex& index : {previous, current}) {
                    if (!index.isValid()) {
                        continue;
                    }
                    const unsigned now = getItemState(index.row(), LVIS_SELECTED | LVIS_FOCUSED);
                    ListItemChange change;
                    change.item = index.row();
                    change.newState = now;
                    // The focus has moved already, so the earlier state is the present one with
                    // the focus bit flipped: the old row had it, the new row did not.
                    change.oldState = now ^ LVIS_FOCUSED;
                    runGuarded("item changed", [&] { onItemChanged(change); });
                }
            });
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const bool horizontal = bar == horizontalScrollBar();
        // actionTriggered comes from the user's actions on a bar, not from setValue, so scrollList
        // and the restored positions in this class do not reach onScroll.
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, horizontal](int) { runGuarded("scroll", [&] { onScroll(horizontal); }); });
    }
}

ListCtrl::~ListCtrl() = default;

// Turns Qt's selection ranges into one change per row, deselected rows first. Both row lists are
// complete before the first hook runs, so a hook that changes the selection does not disturb the
// loop.
void ListCtrl::emitStateChanges(const QItemSelection& selected, const QItemSelection& deselected) {
    const auto rowsOf = [](const QItemSelection& selection) {
        std::vector<int> rows;
        for (const QItemSelectionRange& range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        // Ranges may name the same row more than once, for different columns, and the owner is to
        // hear of it once.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    };
    for (const auto& [rows, nowSelected] :
         {std::pair(rowsOf(deselected), false), std::pair(rowsOf(selected), true)}) {
        for (int row : rows) {
            ListItemChange change;
            change.item = row;
            change.newState = getItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
            // The state has changed already, so the old one is worked out by turning the selected
            // bit back; the focus bit is taken as it is now.
            change.oldState =
                nowSelected ? change.newState & ~LVIS_SELECTED : change.newState | LVIS_SELECTED;
            runGuarded("item changed", [&] { onItemChanged(change); });
        }
    }
}

// The range check behind the calls that take a row number: one outside the list gives an invalid
// index, which callers turn into false, 0, -1 or an empty result.
QModelIndex ListCtrl::indexOf(int row, int column) const {
    if (row < 0 || row >= model_->rowCount() || column < 0 || column >= model_->columnCount()) {
        return {};
    }
    return model_->index(row, column);
}

void ListCtrl::askOwner(ListDispInfo& info) const {
    auto* self = const_cast<ListCtrl*>(this);  // asking is logically const
    // While this scope lives, setItemCountEx puts itself off, so an owner may call it from its
    // answer without changing the rows under the asking view.
    const PaintScope scope(self->painting_);
    runGuarded(
        "item data", [&] { self->onGetDispInfo(info); }, true);
}

int ListCtrl::insertColumn(int column, std::string_view heading, int format, int width) {
    // Out-of-range positions go to the nearest end: with 3 columns, 99 becomes 3 and -1 becomes 0.
    // The answer is the position really used.
    column = std::clamp(column, 0, getColumnCount());
    model_->insertColumnAt(column, ListModel::Column{qs(heading), format, 0});
    // The header has a section to size only after the model has announced the column.
    setColumnWidth(column, width);
    return column;
}

bool ListCtrl::deleteColumn(int column) {
    if (column < 0 || column >= getColumnCount()) {
        return false;
    }
    model_->removeColumnAt(column);
    return true;
}

int ListCtrl::getColumnCount() const {
    return model_->columnCount();
}

int ListCtrl::getColumnFormat(int column) const {
    if (column < 0 || column >= getColumnCount()) {
        return LVCFMT_LEFT;
    }
    return model_->columns[std::size_t(column)].format;
}

void ListCtrl::setColumnFormat(int column, int format) {
    if (column < 0 || column >= getColumnCount()) {
        return;
    }
    model_->columns[std::size_t(column)].format = format;
    model_->changedHeader(column);
    // headerDataChanged concerns the header alone; the cells take their alignment from the same
    // format and need this repaint.
    viewport()->update();
}

std::string ListCtrl::getColumnHeading(int column) const {
    if (column < 0 || column >= getColumnCount()) {
        return {};
    }
    return model_->columns[std::size_t(column)].heading.toStdString();
}

void ListCtrl::setColumnHeading(int column, std::string_view heading) {
    if (column < 0 || column >= getColumnCount()) {
        return;
    }
    model_->columns[std::size_t(column)].heading = qs(heading);
    model_->changedHeader(column);
}

bool ListCtrl::setColumnData(int column, std::uintptr_t data) {
    if (column < 0 || column >= getColumnCount()) {
        return false;
    }
    model_->columns[std::size_t(column)].data = data;
    return true;
}

std::uintptr_t ListCtrl::getColumnData(int column) const {
    if (column < 0 || column >= getColumnCount()) {
        return 0;
    }
    return model_->columns[std::size_t(column)].data;
}

// A negative row or one past the end appends, and the answer is the row really used. Owner data
// refuses with -1, since its rows are only a count.
int ListCtrl::insertItem(int row, std::string_view text) {
    if (ownerData_) {
        return -1;
    }
    if (row < 0 || row > getItemCount()) {
        row = getItemCount();
    }
    ListModel::Row item;
    item.cells.resize(std::size_t(getColumnCount()));
    // In a list without columns the row has no cells and the text is not kept, so columns are to
    // be inserted first.
    if (!item.cells.empty()) {
        item.cells[0] = qs(text);
    }
    model_->insertRowAt(row, std::move(item));
    return row;
}

bool ListCtrl::deleteItem(int row) {
    if (ownerData_ || !indexOf(row).isValid()) {
        return false;
    }
    model_->removeRowAt(row);
    return true;
}

void ListCtrl::deleteAllItems() {
    model_->removeAllRows();
}

int ListCtrl::getItemCount() const {
    return model_->rowCount();
}

bool ListCtrl::setItemText(int row, int column, std::string_view text) {
    if (ownerData_ || !indexOf(row, column).isValid()) {
        return false;
    }
    std::vector<QString>& cells = model_->rows[std::size_t(row)].cells;
    // A row can have fewer cells than there are columns, and the gap up to this column is filled
    // with empty texts.
    if (cells.size() <= std::size_t(column)) {
        cells.resize(std::size_t(column) + 1);
    }
    cells[std::size_t(column)] = qs(text);
    model_->changedCell(row, column);
    return true;
}

// Reads through the model, so an owner-data list asks its owner here too; a bad row or column
// gives an empty text.
std::string ListCtrl::getItemText(int row, int column) const {
    return model_->data(indexOf(row, column), Qt::DisplayRole).toString().toStdString();
}

bool ListCtrl::setItemData(int row, std::uintptr_t data) {
    if (ownerData_ || !indexOf(row).isValid()) {
        return false;
    }
    model_->rows[std::size_t(row)].data = data;
    return true;
}

std::uintptr_t ListCtrl::getItemData(int row) const {
    if (!indexOf(row).isValid()) {
        return 0;
    }
    // Stored rows answer from the model; in owner data the owner is asked on each call, with the
    // mask saying that only the data value is wanted.
    if (!ownerData_) {
        return model_->rows[std::size_t(row)].data;
    }
    ListDispInfo info;
    info.item = row;
    info.mask = LVIF_PARAM;
    askOwner(info);
    return info.data;
}

bool ListCtrl::setItemSelectable(int row, bool selectable) {
    if (ownerData_ || !indexOf(row).isValid()) {
        return false;
    }
    model_->rows[std::size_t(row)].selectable = selectable;
    // Changing the flag does not touch an existing selection, so a selected row is deselected
    // here; afterwards flags() keeps it from being selected again.
    if (!selectable) {
        selectionModel()->select(indexOf(row),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    return true;
}

void ListCtrl::setOwnerData(bool on) {
    // Must run before the mode changes. removeAllRows takes the row count by the present mode;
    // with ownerData_ switched first, 5 stored rows would count as 0 and vanish without the view
    // being told.
    deleteAllItems();
    ownerData_ = on;
}

void ListCtrl::setItemCountEx(int count, unsigned flags) {
    if (!ownerData_) {
        return;
    }
    if (painting_ > 0) {
        // Rows are being drawn or asked for: changing the rows under the view
        // now would pull them from under its feet.
        QMetaObject::invokeMethod(
            this, [this, count, flags] { setItemCountEx(count, flags); }, Qt::QueuedConnection);
        return;
    }
    count = std::max(count, 0);
    // Taken before the count changes, since removing rows can move the scroll bars.
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    model_->setCount(count);
    // Without the flag, rows that stay are announced as changed too, because the owner's texts for
    // them may differ now.
    if ((flags & LVSICF_NOINVALIDATEALL) == 0) {
        model_->changedAll();
    }
    if ((flags & LVSICF_NOSCROLL) != 0) {
        // Lays the rows out at once so that the bars' ranges fit the new count; setValue would
        // otherwise clamp to a range that is out of date.
        doItemsLayout();
        horizontalScrollBar()->setValue(scroll.x());
        verticalScrollBar()->setValue(scroll.y());
    }
    viewport()->update();
}

// The base passes the question to the handler, so an override that does not call it takes the
// handler's place.
void ListCtrl::onGetDispInfo(ListDispInfo& info) {
    if (dispInfoHandler_) {
        dispInfoHandler_(info);
    }
}

void ListCtrl::setDispInfoHandler(std::function<void(ListDispInfo&)> handler) {
    dispInfoHandler_ = std::move(handler);
}

// `mask` picks the bits to change and `state` gives their values: state 0 with mask LVIS_SELECTED
// deselects, while state LVIS_SELECTED with mask LVIS_FOCUSED changes nothing.
bool ListCtrl::setItemState(int row, unsigned state, unsigned mask) {
    const QModelIndex at = indexOf(row);
    if (!at.isValid()) {
        return false;
    }
    if ((mask & LVIS_SELECTED) != 0) {
        // A row that may not be selected is deselected instead, and the call still answers true.
        const bool select =
            (state & LVIS_SELECTED) != 0 && (model_->flags(at) & Qt::ItemIsSelectable);
        selectionModel()->select(
            at, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                    QItemSelectionModel::Rows);
    }
    // The focus can be given but not taken away: a cleared focus bit is ignored, and the focus
    // leaves a row when another gets it.
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
        // NoUpdate moves the focus without the selection following it.
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    }
    return true;
}

// The focus is taken by row, so it counts whichever column of the row is current.
unsigned ListCtrl::getItemState(int row, unsigned mask) const {
    const QModelIndex at = indexOf(row);
    if (!at.isValid()) {
        return 0;
    }
    unsigned state = 0;
    state |= selectionModel()->isRowSelected(row, {}) ? LVIS_SELECTED : 0u;
    state |= currentIndex().isValid() && currentIndex().row() == row ? LVIS_FOCUSED : 0u;
    return state & mask;
}

// Searches after `start`, so -1 begins at the first row, and -1 as the answer means none is left.
// Passing each answer back as the next start walks the list.
int ListCtrl::getNextItem(int start, unsigned flags) const {
    if (flags == LVNI_SELECTED) {
        // Selected rows by the selection's ranges, not row by row: owner-data
        // lists can be long.
        int next = -1;
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            // The first row of the range that lies after `start`: for the range 3 to 9, a start of
            // 5 gives 6, and a start of 9 gives 10, which falls outside and is dropped.
            const int candidate = std::max(range.top(), start + 1);
            // The ranges come in no set order, so the smallest candidate of all of them is kept.
            if (candidate <= range.bottom() && (next < 0 || candidate < next)) {
                next = candidate;
            }
        }
        return next;
    }
    if (flags == LVNI_FOCUSED) {
        const QModelIndex current = currentIndex();
        return current.isValid() && current.row() > start ? current.row() : -1;
    }
    // Other flags are compared bit by bit with the item state, so the two sets of constants must
    // agree. All the bits asked for must be set, and flags of 0 match the very next row.
    for (int row = std::max(start + 1, 0); row < getItemCount(); ++row) {
        if ((getItemState(row, flags) & flags) == flags) {
            return row;
        }
    }
    return -1;
}

int ListCtrl::getSelectedCount() const {
    return static_cast<int>(selectedRows().size());
}

// Answers ascending row numbers without repeats: ranges 5 to 6 and 2 to 3 give 2, 3, 5, 6. The
// ranges need neither be in order nor be free of overlap.
std::vector<int> ListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool ListCtrl::ensureVisible(int row) {
    const QModelIndex at = indexOf(row);
    if (!at.isValid()) {
        return false;
    }
    // Only vertically: a report list keeps its horizontal position.
    const int scrollX = horizontalScrollBar()->value();
    scrollTo(at, QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(scrollX);
    return true;
}

int ListCtrl::getTopIndex() const {
    // Nothing lies at that point when the list is empty, and the answer is then 0, the same as for
    // the first row.
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (top.isValid()) {
        return top.row();
    }
    return 0;
}

int ListCtrl::getCountPerPage() const {
    // sizeHintForRow answers -1 for an empty list; the lower bound of 1 keeps the division valid.
    const int height = isOwnerDraw() ? rowHeight_ : std::max(sizeHintForRow(0), 1);
    // Counts whole rows: 205 pixels at 20 a row give 10, and the row cut off at the bottom is left
    // out.
    return std::max(viewport()->height() / std::max(height, 1), 0);
}

// Both distances are in pixels. With per-item scrolling dy becomes whole rows, so 45 at a height
// of 20 moves 2 rows and anything below one row's height moves none.
void ListCtrl::scrollList(int dx, int dy) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dy != 0) {
        // The vertical bar counts rows (per-item scrolling) or pixels.
        const int height = isOwnerDraw() ? rowHeight_ : std::max(sizeHintForRow(0), 1);
        const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? dy / std::max(height, 1)
                             : dy;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
    }
}

// Replaces the whole set of style bits. The grid-line bit takes effect in drawRow, and there only
// for owner-drawn rows.
void ListCtrl::setExtendedStyle(unsigned style) {
    extendedStyle_ = style;
    header()->setSectionsMovable((style & LVS_EX_HEADERDRAGDROP) != 0);
    viewport()->update();
}

Rect ListCtrl::getItemRect(int row) const {
    const QModelIndex at = indexOf(row);
    if (!at.isValid()) {
        return {};
    }
    const QRect r = visualRect(at);
    // The row spans all columns and moves with the header: scrolled by 30 with columns 400 wide,
    // it runs from -30 to 370 in viewport pixels.
    const int left = -header()->offset();
    return {left, r.top(), left + header()->length(), r.top() + r.height()};
}

Rect ListCtrl::getSubItemRect(int row, int column, int code) const {
    Rect r = getItemRect(row);
    if (r.isEmpty() || column < 0 || column >= getColumnCount()) {
        return {};
    }
    // Asked of the header rather than summed from the widths, because the user may have dragged
    // columns into another order.
    r.left = header()->sectionViewportPosition(column);
    r.right = r.left + columnWidth(column);
    if (code == LVIR_ICON) {
        r.right = r.left;  // the list shows no pictures of its own
    }
    return r;
}

// Answers -1 for a point on no item, and sets the column to -1 as well; `column` may be null.
int ListCtrl::hitTest(QPoint point, int* column) const {
    const QModelIndex index = indexAt(point);
    if (column != nullptr) {
        *column = index.isValid() ? index.column() : -1;
    }
    return index.isValid() ? index.row() : -1;
}

// `last` is included, and both ends are cut to the rows that exist.
void ListCtrl::redrawItems(int first, int last) {
    for (int row = std::max(first, 0); row <= last && row < getItemCount(); ++row) {
        const Rect r = getItemRect(row);
        // Spans the whole viewport, as an owner-drawn row is also painted to the right of its last
        // column.
        viewport()->update(QRect(0, r.top, viewport()->width(), r.height()));
    }
}

void ListCtrl::invalidateRect(const Rect& rect) {
    viewport()->update(QRect(rect.left, rect.top, rect.width(), rect.height()));
}

// Compares the rows' data values, not their texts, so setItemData has to come first for an order
// to result. A negative answer puts the first argument before the second.
void ListCtrl::sortItems(const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    if (ownerData_) {
        return;  // the owner keeps the order
    }
    // Row numbers are sorted and not the rows themselves, because reorder needs to know where each
    // row went to carry selection and focus along.
    std::vector<int> order(model_->rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    // Stable, so rows that compare equal keep their order; sorting by one key and then by another
    // leaves the first order within equal values.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compare(model_->rows[std::size_t(a)].data, model_->rows[std::size_t(b)].data) < 0;
    });
    model_->reorder(order);
}

void ListCtrl::setOwnerDraw(bool on, int rowHeight) {
    ownerDraw_ = on;
    rowHeight_ = rowHeight;
    // Row heights come from the delegate's size hint, which depends on both values set above, so
    // the layout has to be made anew.
    doItemsLayout();
    viewport()->update();
}

void ListCtrl::setHeaderOwnerDraw(bool on) {
    // The cast holds because the constructor installs a ListHeader; a header of another type must
    // not be set on this list.
    static_cast<ListHeader*>(header())->ownerDraw = on;
    redrawHeader();
}

void ListCtrl::redrawHeader() {
    header()->viewport()->update();
}

// Takes the top and bottom from `rect` but the left and right of each cell from the header, so the
// DC must be set up in viewport pixels, as drawRow and renderRow do.
void ListCtrl::drawItem(DC& dc, int row, const Rect& rect, unsigned state) {
    const bool selected = (state & LVIS_SELECTED) != 0;
    dc.fillSolidRect(rect, selected ? palette().highlight().color() : palette().base().color());
    dc.setTextColor(selected ? palette().highlightedText().color() : palette().text().color());
    dc.setBkMode(TRANSPARENT);
    for (int column = 0; column < getColumnCount(); ++column) {
        Rect cell = getSubItemRect(row, column);
        cell.top = rect.top;
        cell.bottom = rect.bottom;
        // Leaves 2 pixels free on the left and right of the text.
        cell = cell.inflated(-2, 0);
        dc.drawText(getItemText(row, column), cell,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// `rect` starts at 0,0 of the section's own image. The base looks the same pressed or not, so the
// last parameter serves overrides.
void ListCtrl::drawHeaderItem(DC& dc, int column, const Rect& rect, bool) {
    dc.fillSolidRect(rect, palette().button().color());
    Rect text = rect.inflated(-4, 0);
    dc.setBkMode(TRANSPARENT);
    dc.drawText(getColumnHeading(column), text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void ListCtrl::setEditLabels(bool on) {
    // Both settings are needed: the flag makes the model report first-column cells as editable,
    // and the triggers let a key or a click start the editor.
    editLabels_ = on;
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

// True means that a row could be edited, not that a label was committed: the edit runs on after
// the call, and its result arrives in endLabelEdit.
bool ListCtrl::editLabel(int row) {
    const QModelIndex index = indexOf(row, 0);
    if (!editLabels_ || ownerData_ || !index.isValid()) {
        return false;
    }
    setCurrentIndex(index);
    edit(index);
    return true;
}

// Asks the hook first and stores the label only on its consent. The hook gets the text by
// reference, so it can change what is stored.
bool ListCtrl::endLabelEdit(int row, std::string text) {
    const QModelIndex at = indexOf(row, 0);
    if (!at.isValid()) {
        return false;
    }
    const QPersistentModelIndex index(at);
    // Starts as false and changes only once the hook has returned its answer.
    bool accepted = false;
    runGuarded("label edit", [&] { accepted = onEndLabelEdit(row, text); });
    // A handler that refilled the list has shown what it wants: the label is
    // not set on whatever row took the old one's place.
    if (accepted && index.isValid()) {
        setItemText(index.row(), 0, text);
    }
    return accepted;
}

bool ListCtrl::onEndLabelEdit(int, std::string&) {
    return true;
}

// Makes the editor a child of the viewport, so that rectangles from getSubItemRect fit without
// conversion.
void ListCtrl::placeChildEditor(QWidget& editor, const Rect& rect) {
    editor.setParent(viewport());
    editor.setFont(font());
    editor.setGeometry(rect.left, rect.top, rect.width(), rect.height());
    // Needed even for an editor that was visible before, as setParent hides a widget.
    editor.show();
    editor.setFocus();
}

void ListCtrl::onColumnClick(int) {}
void ListCtrl::onItemClick(int, int) {}
void ListCtrl::onItemDblClick(int, int) {}
void ListCtrl::onRightClick(QPoint) {}

// The handler is called from this base version, so an override that wants it served has to call
// the base.
void ListCtrl::onItemChanged(const ListItemChange& change) {
    if (itemChangedHandler_) {
        itemChangedHandler_(change);
    }
}

void ListCtrl::setItemChangedHandler(std::function<void(const ListItemChange&)> handler) {
    itemChangedHandler_ = std::move(handler);
}

void ListCtrl::onDividerDblClick(int column) {
    resizeColumnToContents(column);
}

void ListCtrl::onScroll(bool) {}

// Draws a row into an image of its own with the same drawItem the screen uses, whether or not
// owner draw is on; the height is the one given to setOwnerDraw.
QImage ListCtrl::renderRow(int row) {
    const Rect r = getItemRect(row);
    const int width = std::max(viewport()->width(), header()->length());
    const unsigned state = getItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    return paintThrough(QSize(width, rowHeight_), palette().base().color(), [&](DC& dc) {
        // drawItem works in viewport pixels, so the origin is moved up by the row's top: a row at
        // 40 to 60 lands on 0 to 20 of the image.
        dc.setViewportOrg(0, -r.top);
        drawItem(dc, row, Rect{r.left, r.top, std::max(r.right, width), r.top + rowHeight_}, state);
    });
}

// Replaces Qt's drawing of the whole row in owner draw: drawItem fills an image as wide as the
// viewport, grid lines go over it, and the result is copied to the row's place.
void ListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    if (!ownerDraw_) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    auto* self = const_cast<ListCtrl*>(this);  // drawing is logically const
    // Held for the whole drawing, so a count change asked for by drawItem waits until the row is
    // done.
    const PaintScope scope(self->painting_);
    const int row = index.row();
    if (row >= getItemCount()) {
        return;
    }
    if (ownerData_) {
        ListDispInfo info;  // the owner learns which rows are shown
        info.item = row;
        info.mask = LVIF_PARAM;
        askOwner(info);
    }
    const int width = viewport()->width();
    const int top = option.rect.top();
    const int height = option.rect.height();
    const unsigned state = getItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    const Rect bounds = getItemRect(row);
    const QImage picture =
        paintThrough(QSize(width, height), palette().base().color(), [&](DC& dc) {
            // Logical units are the viewport's pixels, as the cell rectangles are.
            dc.setViewportOrg(0, -top);
            self->drawItem(dc, row,
                           Rect{bounds.left, top, std::max(bounds.right, width), top + height},
                           state);
            // After drawItem, whose background fill would cover the lines.
            if ((extendedStyle_ & LVS_EX_GRIDLINES) != 0) {
                dc.selectPen(Pen{PS_SOLID, 0, QColor(192, 192, 192)});
                for (int column = 0; column < getColumnCount(); ++column) {
                    const Rect cell = getSubItemRect(row, column);
                    // The rectangle's right edge lies one past the column, so the line goes on the
                    // column's last pixel.
                    dc.moveTo(cell.right - 1, top);
                    dc.lineTo(cell.right - 1, top + height);
                }
                dc.moveTo(bounds.left, top + height - 1);
                dc.lineTo(std::max(bounds.right, width), top + height - 1);
            }
        });
    // At x 0 and not at the option's left, because the image covers the viewport's width and
    // horizontal scrolling is already in the cell positions.
    painter->drawImage(QPoint(0, top), picture);
}

void ListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    runGuarded("right click", [&] { onRightClick(event->globalPos()); });
}

void ListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // First, so that the selection is settled when the hook looks at it.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    int column = -1;
    const int row = hitTest(event->position().toPoint(), &column);
    // A click on the empty area is reported as well, with -1 for row and column.
    runGuarded("click", [&] { onItemClick(row, column); });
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
        // The view asks for one role at a time, so the owner is told which of text and picture is
        // wanted and need not prepare the other.
        info.mask = role == Qt::DisplayRole ? LVIF_TEXT : LVIF_IMAGE;
        runGuarded(
            "item data", [&] { list_->onGetDispInfo(info); }, true);
        if (role == Qt::DisplayRole) {
            // An empty answer becomes an invalid variant, which tells the delegate that the item
            // has no caption; the picture below is treated likewise.
            return info.text.empty() ? QVariant() : QVariant(qs(info.text));
        }
        return info.image.isNull() ? QVariant() : QVariant(info.image);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Qt::ItemFlags flags = QAbstractListModel::flags(index);
        // Qt starts a drag only from items with this flag, and onBeginDrag depends on that.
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
    // The begin and end calls are protected in Qt's model class, so the list needs this to
    // announce its changes itself.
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
        // Taken from the option the view prepared, not from the selection model, and translated to
        // the bits drawItem expects.
        state |= (option.state & QStyle::State_Selected) ? LVIS_SELECTED : 0u;
        state |= (option.state & QStyle::State_HasFocus) ? LVIS_FOCUSED : 0u;
        // Each cell is drawn from 0,0 of its own image, unlike the report list, whose rows are
        // drawn in viewport pixels.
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
    // Arranges the icons again when the list is resized; the static movement below keeps the user
    // from dragging them out of their places.
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setModel(model_);
    setItemDelegate(new IconDelegate(this));  // owned by the list
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        runGuarded("activate", [&] { onItemActivate(index.row()); });
    });
    // Reports the current item if it is selected and -1 otherwise. Ctrl-clicking the current item
    // away therefore gives -1 even while others are still selected.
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

// Positions outside the list append, and the answer is the index really used; owner data refuses
// with -1.
int IconListCtrl::insertItem(int index, std::string_view caption, const QImage& picture) {
    if (ownerData_) {
        return -1;
    }
    const int count = getItemCount();
    if (index < 0 || index > count) {
        index = count;
    }
    // The row is inserted between these two calls, or the view's item positions and selection
    // would no longer match the model.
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

// A reset drops the selection and the current item along with the rows, and the selection model
// sends no signal for it, so onSelectionChanged does not run.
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

// Answers 0 in owner data without asking the owner, which the report list does.
std::uintptr_t IconListCtrl::getItemData(int index) const {
    return !ownerData_ && indexOf(index).isValid() ? model_->rows[std::size_t(index)].data : 0;
}

bool IconListCtrl::setItemPicture(int index, const QImage& picture) {
    const QModelIndex at = indexOf(index);
    if (ownerData_ || !at.isValid()) {
        return false;
    }
    model_->rows[std::size_t(index)].picture = picture;
    // Storing the picture does not reach the view by itself; the signal makes it ask for this item
    // again.
    Q_EMIT model_->dataChanged(at, at);
    return true;
}

void IconListCtrl::setOwnerData(bool on) {
    // Clears the rows and the count together, so the list starts empty in either mode and needs
    // its items or its count set again.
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
    // Only the difference at the end is announced, so items that remain keep their selection: from
    // 4 to 6 inserts items 4 and 5.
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
        // The scroll ranges must fit the new count before the old position can be put back.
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
    // Lets the view take one item's size for all, which fits a fixed grid and spares it from
    // asking about each item.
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
    // As in the report list, the focus can be given but not cleared, and giving it leaves the
    // selection as it is.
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

// Looks item by item after `start` for one that has all the bits in `flags`; -1 starts at the
// first item.
int IconListCtrl::getNextItem(int start, unsigned flags) const {
    for (int index = std::max(start + 1, 0); index < getItemCount(); ++index) {
        if ((getItemState(index, flags) & flags) == flags) {
            return index;
        }
    }
    return -1;
}

int IconListCtrl::getSelectedCount() const {
    // The model has one column, so selected indexes and selected items are the same in number.
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

std::vector<int> IconListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    // Qt gives the indexes in no set order; callers get them ascending.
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
    // Built from left plus width because QRect's right() is one less: left 10 and width 80 give 90
    // here, where right() is 89.
    return r.isValid() ? Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}
                       : Rect{};
}

QPoint IconListCtrl::getItemPosition(int index) const {
    const QRect r = visualRect(indexOf(index));
    // Adding the scroll offsets gives a position in the whole contents, which scrolling does not
    // change: 20 in the viewport, scrolled down by 300, is 320.
    return r.isValid() ? r.topLeft() + QPoint(horizontalOffset(), verticalOffset()) : QPoint();
}

int IconListCtrl::hitTest(QPoint point) const {
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

// The cell size becomes the view's grid whether owner draw goes on or off, so a call that turns it
// off sets the spacing too.
void IconListCtrl::setOwnerDraw(bool on, QSize cellSize) {
    ownerDraw_ = on;
    setGridSize(cellSize);
    setUniformItemSizes(true);
    doItemsLayout();
}

void IconListCtrl::drawItem(DC& dc, int index, const Rect& rect, unsigned state) {
    const bool selected = (state & LVIS_SELECTED) != 0;
    dc.fillSolidRect(rect, selected ? palette().highlight().color() : palette().base().color());
    // The caption takes the bottom 18 pixels: 72 to 90 in a cell 90 high. The base draws no
    // picture above it.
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
    // With Ctrl held as well, the click goes to Qt's own handling below.
    const bool shift = (keys & Qt::ShiftModifier) != 0 && (keys & Qt::ControlModifier) == 0;
    if (event->button() == Qt::LeftButton && hit >= 0 && shift) {
        // A shift-click selects the items from the anchor to the click by
        // index, not the rectangle between them that an icon grid would.
        int anchor = anchor_;
        // The stored anchor is a plain number that may lie past the end after deletions; the
        // current item stands in for it, or else the clicked one, which selects that item alone.
        if (!indexOf(anchor).isValid()) {
            anchor = currentIndex().isValid() ? currentIndex().row() : hit;
        }
        // The current item moves before the selection changes, because the selectionChanged
        // connection reads it: onSelectionChanged then reports the clicked item and not the
        // earlier one.
        selectionModel()->setCurrentIndex(indexOf(hit), QItemSelectionModel::NoUpdate);
        // A selection range must run from low to high: anchor 7 and a click on 3 select 3 to 7.
        // anchor_ stays at 7, so the next shift-click extends from there again.
        selectionModel()->select(
            QItemSelection(indexOf(std::min(anchor, hit)), indexOf(std::max(anchor, hit))),
            QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    // Plain and Ctrl clicks on an item set the anchor for a later shift-click; a click on the
    // empty area leaves it.
    if (hit >= 0 && event->button() == Qt::LeftButton) {
        anchor_ = hit;
    }
}

// Qt's own drag is not started; the hook gets the current item, or -1, and decides what a drag
// does.
void IconListCtrl::startDrag(Qt::DropActions) {
    const QModelIndex current = currentIndex();
    runGuarded("drag", [&] { onBeginDrag(current.isValid() ? current.row() : -1); });
}

void IconListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    runGuarded("right click", [&] { onRightClick(event->globalPos()); });
}

}  // namespace zoq::platform::ui
