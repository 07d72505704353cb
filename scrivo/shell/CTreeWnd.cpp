/*
 * Draws the navigation trees with shared buttons and a shared bold face, and ties them to the UI
 * model. CQVTreeWnd::create attaches the document, creates the control, fills it and then
 * registers as a listener; from then on activation of its entity rebuilds the tree and
 * deactivation clears the selection. The entity is looked up by control id at each use instead of
 * being stored. Derived trees supply the content through fill and the reaction through
 * OnItemClicked, which Enter reaches too, by way of posted mouse events.
 */
#include "scrivo/shell/CTreeWnd.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <vector>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Window.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/uimodel/QVUIEntity.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CTreeWnd, zoq::platform::ui::TreeWnd)
ZOQ_UI_IMPLEMENT_CREATABLE(CQVTreeWnd, CTreeWnd)

namespace {

constexpr QRgb kGreenMask = 0x00FF00;
constexpr int kButtonWidth = 9;
constexpr int kBoldWeight = 600;
constexpr int kMinimumHint = 20;
constexpr int kRowHint = 15;

// Shared by every tree of the process, made with the first.
struct SharedLook {
    std::vector<QImage> buttons;
    std::optional<QFont> bold;
};

SharedLook& sharedLook() {
    static SharedLook look;
    return look;
}

}  // namespace

// --- CTreeWnd -------------------------------------------------------------------

CTreeWnd::CTreeWnd() {
    SharedLook& look = sharedLook();
    // If loading gave no images, the next tree made tries again.
    if (look.buttons.empty()) {
        look.buttons = LoadImageStrip(kButtonBitmap, kButtonWidth, kGreenMask);
    }
    if (!look.bold) {
        QFont bold = font();
        bold.setWeight(QFont::Weight(kBoldWeight));
        look.bold = bold;
    }
    // The button's width and four pixels, rounded up to an even number.
    const int perLevel = kButtonWidth + 4;
    // 9 + 4 = 13 is odd, so the indentation becomes 14.
    setIndentation(perLevel + perLevel % 2);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

const std::optional<QFont>& CTreeWnd::BoldFont() {
    return sharedLook().bold;
}

// Searches the subtree depth first. drawRow calls this for each row it paints, so the cost grows
// with the number of items below that row.
bool CTreeWnd::IsOnSelectedPath(const QTreeWidgetItem* item) {
    if (item == nullptr) {
        return false;
    }
    if (item->isSelected()) {
        return true;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (IsOnSelectedPath(item->child(i))) {
            return true;
        }
    }
    return false;
}

void CTreeWnd::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    // The option passed in is const, so the bold face goes into a copy that serves this row alone.
    QStyleOptionViewItem row(option);
    if (IsOnSelectedPath(itemFromIndex(index)) && BoldFont()) {
        row.font = *BoldFont();
    }
    TreeWnd::drawRow(painter, row, index);
}

void CTreeWnd::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const QTreeWidgetItem* item = itemFromIndex(index);
    const std::vector<QImage>& buttons = sharedLook().buttons;
    // Both images are needed: 0 for an expanded item, 1 for a collapsed one. An item without
    // children still gets a button when its policy is ShowIndicator.
    if (item == nullptr || buttons.size() < 2 ||
        (item->childCount() == 0 &&
         item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)) {
        return;
    }
    const QImage& button = buttons[item->isExpanded() ? 0 : 1];
    // Takes the last indentation step of the branch area, the one next to the item: with
    // rect.right() 41 and indentation 14 it starts at 42 - 14 = 28.
    QRect area(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    area.adjust(-2, -2, 2, 2);
    QSize size = button.size();
    // The area was just grown by 4 in height, so the limit is the row's own height; a taller
    // button shrinks to it and keeps its proportions.
    if (size.height() > area.height() - 4) {
        size.scale(area.height() - 4, area.height() - 4, Qt::KeepAspectRatio);
    }
    painter->drawImage(QRect(QPoint(area.left() + 2, area.center().y() - size.height() / 2), size),
                       button);
}

void CTreeWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        TreeWnd::keyPressEvent(event);
        return;
    }
    // Enter acts as a click on the caret item.
    if (QTreeWidgetItem* caret = currentItem()) {
        // One pixel inside the item's corner, so that the hit test in mousePressEvent finds this
        // item.
        const QPointF at = visualItemRect(caret).topLeft() + QPoint(1, 1);
        // Posted events run after this handler has returned, and the event queue deletes them, so
        // they must be allocated with new. The release follows to complete the click.
        QCoreApplication::postEvent(
            viewport(), new QMouseEvent(QEvent::MouseButtonPress, at, viewport()->mapToGlobal(at),
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            viewport(), new QMouseEvent(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at),
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    event->accept();
}

// --- CQVTreeWnd -----------------------------------------------------------------

CQVTreeWnd::~CQVTreeWnd() {
    // The flag is set only at the end of a successful create, so a tree whose creation failed was
    // never registered and removes nothing.
    if (listening_) {
        UIModel::instance().removeListener(this);
    }
}

bool CQVTreeWnd::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!AttachDocument(parent, controlId, context)) {
        return false;
    }
    if (!CTreeWnd::create(parent, controlId, context)) {
        return false;
    }
    fill();
    updateBarSizeHints();
    UIModel::instance().addListener(this);
    listening_ = true;
    return true;
}

bool CQVTreeWnd::AttachDocument(QWidget*, int, ui::CreateContext*) {
    return true;
}

bool CQVTreeWnd::fill() {
    return true;
}

bool CQVTreeWnd::refresh() {
    clear();
    // When filling fails the tree has already been cleared, and the layout and the bar's hints
    // stay as they were.
    if (!fill()) {
        return false;
    }
    doItemsLayout();
    updateBarSizeHints();
    return true;
}

bool CQVTreeWnd::updateBarSizeHints() {
    const Lumora::Handle<UIEntity> held = GetEntity();  // keeps the entity alive here
    auto* entity = dynamic_cast<QVUIEntity*>(held.get());
    if (entity == nullptr) {
        return false;
    }
    if (ui::Bar* own = entity->bar()) {
        // Three items give 20, 55 and 65; an empty tree is sized like one item, 20, 25 and 35.
        const int items = std::max(itemCountAllLevels(), 1);
        own->setSizeHints(kMinimumHint, kRowHint * items + 10, kRowHint * items + kMinimumHint);
        if (auto* owner = own->shortcutBar()) {
            owner->layoutBars();
        }
    }
    return true;
}

Lumora::Handle<UIEntity> CQVTreeWnd::GetEntity() const {
    return UIModel::instance().findEntity(controlId());
}

bool CQVTreeWnd::IsEntityActive() const {
    const Lumora::Handle<UIEntity> active = UIModel::instance().getActiveEntity();
    // The first test matters when no entity is active: a null handle must not count as a match for
    // an entity that was not found.
    return active && active == GetEntity();
}

void CQVTreeWnd::SelectIndex(int index) {
    selectIndex(IsEntityActive() ? index : -1);
}

void CQVTreeWnd::entityDeactivated(const Lumora::Handle<UIEntity>& entity) {
    if (entity && entity->getId() == controlId()) {
        selectIndex(-1);
    }
}

void CQVTreeWnd::entityActivated(const Lumora::Handle<UIEntity>& entity) {
    if (entity && entity->getId() == controlId()) {
        // Refilling also gives fill the chance to restore the selection that deactivation cleared.
        refresh();
    }
}

QTreeWidgetItem* CQVTreeWnd::ItemAt(QPoint viewportPosition) const {
    return itemAt(viewportPosition);
}

void CQVTreeWnd::SendToMainWindow(unsigned command) {
    const ui::App* app = ui::App::instance();
    // Without an application object or a main window the command is dropped.
    if (QWidget* main = app != nullptr ? app->mainWindow() : nullptr) {
        ui::sendCommand(main, command);
    }
}

void CQVTreeWnd::OnItemClicked(QTreeWidgetItem*) {}

void CQVTreeWnd::mousePressEvent(QMouseEvent* event) {
    if (!hasFocus()) {
        setFocus();
    }
    // The base class handles the press first, and the item is looked up only afterwards, so
    // OnItemClicked sees the tree as the press left it.
    CTreeWnd::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (QTreeWidgetItem* item = ItemAt(event->position().toPoint())) {
        OnItemClicked(item);
        // The click's command may have moved the focus, so it is taken again. The item is not used
        // after OnItemClicked, which may lead to the tree being refilled.
        setFocus();
    }
}
