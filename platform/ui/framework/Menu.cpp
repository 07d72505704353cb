/*
 * Wraps QMenu in numbered commands: menus are loaded from JSON resources or built item by item,
 * and a chosen item becomes a command sent to the menu's owner window. The command number sits in
 * the action's data, and actionCommand is the one place that reads it back. Before a menu shows,
 * prepareToShow lets the main frame and then the menu's hook change it, and afterwards asks the
 * owner for the state of the commands. A Menu either owns its QMenu or merely refers to one, so
 * temporary wrappers are cheap. track runs a pop-up menu and sends the choice itself instead of
 * through the action.
 */
#include "platform/ui/framework/Menu.h"

#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/Window.h"
#include "platform/ui/gdi/DC.h"

namespace zoq::platform::ui {

namespace {
// Dynamic property on the QMenu that holds its owner; setOwner and track write it, ownerOfMenu
// reads it.
const char* const ownerProperty = "zoqMenuOwner";
// Set while track runs a menu. The triggered action would otherwise send its command at once, and
// track would send it again, or it would go out although TPM_RETURNCMD asked only for the number.
bool suppressRouting = false;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Holds a menu's about-to-show hook as a child of the QMenu, so it lives as long as the menu.
class MenuHook : public QObject {
public:
    explicit MenuHook(QMenu* menu, std::function<void(Menu&)> fn)
        : QObject(menu), fn(std::move(fn)) {
        setObjectName(QStringLiteral("zoqMenuHook"));
    }
    std::function<void(Menu&)> fn;
};

// An owner set on the menu itself wins, even a null one. Otherwise the search climbs through the
// menus that hold this one, up to a menu bar, whose parent is the answer. The depth limit ends the
// climb if menus hold each other in a circle.
QWidget* ownerOfMenu(const QMenu* menu, int depth = 0) {
    const QVariant owner = menu->property(ownerProperty);
    if (owner.isValid()) {
        return qobject_cast<QWidget*>(owner.value<QObject*>());
    }
    if (depth > 16) {
        return nullptr;
    }
    for (QObject* holder : menu->menuAction()->associatedObjects()) {
        if (auto* parentMenu = qobject_cast<QMenu*>(holder);
            parentMenu != nullptr && parentMenu != menu) {
            if (QWidget* found = ownerOfMenu(parentMenu, depth + 1)) {
                return found;
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(holder)) {
            return bar->parentWidget();
        }
    }
    return nullptr;
}

// An action can sit in several places; the first menu that leads to an owner decides, and the main
// window stands in when none does.
QWidget* ownerOfAction(const QAction* action) {
    for (QObject* holder : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
            if (QWidget* owner = ownerOfMenu(menu)) {
                return owner;
            }
        }
    }
    App* app = App::instance();
    return app != nullptr ? app->mainWindow() : nullptr;
}

void routeAction(QAction* action) {
    if (suppressRouting) {
        return;
    }
    if (auto id = actionCommand(action)) {
        sendCommand(ownerOfAction(action), *id);
    }
}

// The window of an owner-drawn item: it measures and paints through the
// item's callbacks and chooses its action on a click.
class OwnerDrawnItemWidget : public QWidget {
public:
    OwnerDrawnItemWidget(QAction* action, std::uintptr_t data, OwnerDrawItem item)
        : action_(action), data_(data), item_(std::move(item)) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        // This size remains when measuring throws, so the item still takes up room in the menu.
        QSize size(80, 20);
        runGuarded("menu item", [&] { size = item_.measure(data_); });
        return size;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            update();
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent*) override {
        // At least one pixel each way, because an image of size zero cannot be painted on. The
        // fill below is needed since a new QImage holds undefined pixels.
        QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        buffer.fill(palette().window().color());
        {
            // The block ends the DC, and with it the painting on the buffer, before the buffer is
            // drawn to the widget.
            DC dc(buffer);
            // The two states combine: a disabled item under the mouse is drawn with both
            // ODS_SELECTED and ODS_DISABLED.
            unsigned state = underMouse() ? ODS_SELECTED : 0u;
            state |= action_->isEnabled() ? 0u : ODS_DISABLED;
            runGuarded(
                "menu item",
                [&] {
                    item_.draw(dc, Rect{0, 0, width(), height()}, state, data_);
                },
                true);
        }
        QPainter(this).drawImage(0, 0, buffer);
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        if (!action_->isEnabled()) {
            return;
        }
        auto* menu = qobject_cast<QMenu*>(parentWidget());
        // Triggering routes the command, except inside track, where routing is off. The menu does
        // not handle this click itself, so its signal is emitted by hand for track to learn the
        // choice, and hiding the menu ends its exec.
        action_->trigger();
        if (menu != nullptr) {
            emit menu->triggered(action_);
            menu->hide();
        }
    }

private:
    QAction* action_;
    std::uintptr_t data_;
    OwnerDrawItem item_;
};

QMenu* newMenu() {
    auto* menu = new QMenu;  // owned by a Menu or by the menu it is put into
    // The wrapper is temporary and does not own the menu. Pop-ups made here get the same
    // connection, so each one is updated when it opens itself.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { Menu(menu).prepareToShow(); });
    return menu;
}

// Adds the items in order, calling itself for nested "items". A separator mark wins over the other
// keys, and an entry without an id gets 0, which actionCommand treats as no command.
void fillFromJson(Menu& menu, const QJsonArray& items) {
    for (const auto& value : items) {
        const QJsonObject item = value.toObject();
        const std::string text = item.value(QStringLiteral("text")).toString().toStdString();
        if (item.value(QStringLiteral("separator")).toBool()) {
            menu.appendSeparator();
        } else if (item.contains(QStringLiteral("items"))) {
            // This local Menu owns the new QMenu only until setParent below; its destructor then
            // sees the parent and lets go. Without that step the pop-up would be deleted at the
            // end of the block.
            Menu popup;
            fillFromJson(popup, item.value(QStringLiteral("items")).toArray());
            menu.appendPopup(0, popup, text);
            // The parent menu owns the pop-up from here on.
            popup.qmenu()->setParent(menu.qmenu(), popup.qmenu()->windowFlags());
        } else {
            menu.appendItem(0, unsigned(item.value(QStringLiteral("id")).toInt()), text);
        }
    }
}
}  // namespace

// No command for a null action, a separator, an item that opens a pop-up, or data that is missing
// or 0. Callers can therefore use 0 for nothing chosen.
std::optional<unsigned> actionCommand(const QAction* action) {
    if (action == nullptr || action->isSeparator() || action->menu() != nullptr) {
        return std::nullopt;
    }
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    if (!ok || id == 0) {
        return std::nullopt;
    }
    return id;
}

Menu::Menu() : owned_(newMenu()) {
    menu_ = owned_.get();
}
// Refers to a menu that someone else owns: owned_ stays empty, so the destructor leaves the menu
// alone.
Menu::Menu(QMenu* existing) : menu_(existing) {}

Menu::~Menu() {
    // A pop-up that went into another menu belongs to that menu's Qt tree now.
    if (owned_ && owned_->parent() != nullptr) {
        (void)owned_.release();
    }
}

Menu::Menu(Menu&& other) noexcept : menu_(other.menu_), owned_(std::move(other.owned_)) {
    other.menu_ = nullptr;
}

Menu& Menu::operator=(Menu&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        menu_ = std::exchange(other.menu_, nullptr);
    }
    return *this;
}

// Empty both when the resource is missing and when it is not a JSON array.
std::optional<Menu> Menu::load(unsigned resourceId) {
    QFile file(QStringLiteral(":/menu/%1.json").arg(resourceId));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isArray()) {
        return std::nullopt;
    }
    Menu menu;
    fillFromJson(menu, json.array());
    return menu;
}

QAction* Menu::actionAt(int position) const {
    const auto actions = menu_->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

// Searches pop-ups too, entering each where it stands, so the first match from top to bottom wins.
// findItem, by contrast, looks only at this menu's own items.
QAction* Menu::actionById(unsigned id) const {
    for (QAction* action : menu_->actions()) {
        if (actionCommand(action) == id) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* found = Menu(action->menu()).actionById(id)) {
                return found;
            }
        }
    }
    return nullptr;
}

void Menu::insertItem(int position, unsigned flags, unsigned id, std::string_view text) {
    // A null action makes insertAction append. In a menu of three items, the positions -1, 3 and 7
    // all put the new item at the end.
    QAction* before = position < 0 ? nullptr : actionAt(position);
    QAction* action = nullptr;
    if ((flags & MF_SEPARATOR) != 0) {
        action = new QAction(menu_);  // owned by the menu
        action->setSeparator(true);
    } else {
        action = new QAction(qs(text), menu_);
        action->setData(id);
        QObject::connect(action, &QAction::triggered, action, [action] { routeAction(action); });
        if ((flags & MF_CHECKED) != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    menu_->insertAction(before, action);
}

void Menu::insertPopup(int position, unsigned flags, Menu& popup, std::string_view text) {
    QAction* before = position < 0 ? nullptr : actionAt(position);
    // Only the pop-up's own action is inserted; its QMenu is not taken over. The caller must keep
    // the pop-up alive or make it a child of this menu, as fillFromJson does.
    QAction* action = popup.qmenu()->menuAction();
    action->setText(qs(text));
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    menu_->insertAction(before, action);
}

void Menu::appendOwnerDrawItem(unsigned id, std::uintptr_t itemData, OwnerDrawItem item) {
    auto* action = new QWidgetAction(menu_);  // owned by the menu
    action->setData(id);
    action->setDefaultWidget(
        new OwnerDrawnItemWidget(action, itemData, std::move(item)));  // the action owns it
    QObject::connect(action, &QAction::triggered, action, [action] { routeAction(action); });
    menu_->addAction(action);
}

bool Menu::removeAt(int position) {
    QAction* action = actionAt(position);
    if (action == nullptr) {
        return false;
    }
    menu_->removeAction(action);
    // The action of a pop-up is a child of the pop-up and not of this menu, so it is only taken
    // out. Own items are deleted later, as one of them may be running its handler now.
    if (action->parent() == menu_) {
        action->deleteLater();
    }
    return true;
}

void Menu::clear() {
    // removeAt takes the action off the list at once and defers only the deletion, so the count
    // falls each time and the loop ends.
    while (itemCount() > 0) {
        removeAt(0);
    }
}

int Menu::itemCount() const {
    return int(menu_->actions().size());
}

// unsigned(-1) for a pop-up or a position outside the menu, 0 for a separator or an item without a
// command.
unsigned Menu::itemId(int position) const {
    QAction* action = actionAt(position);
    if (action == nullptr || action->menu() != nullptr) {
        return unsigned(-1);
    }
    return action->isSeparator() ? 0 : actionCommand(action).value_or(0);
}

std::string Menu::itemText(int position) const {
    QAction* action = actionAt(position);
    return action != nullptr ? action->text().toStdString() : std::string();
}

std::optional<Menu> Menu::subMenu(int position) const {
    QAction* action = actionAt(position);
    if (action == nullptr || action->menu() == nullptr) {
        return std::nullopt;
    }
    return Menu(action->menu());
}

int Menu::findItem(unsigned id) const {
    const auto actions = menu_->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (actionCommand(actions[i]) == id) {
            return i;
        }
    }
    return -1;
}

unsigned Menu::itemState(unsigned id) const {
    QAction* action = actionById(id);
    if (action == nullptr) {
        // This value has all bits set, so a caller must compare against it before testing single
        // flags.
        return unsigned(-1);
    }
    return (action->isChecked() ? MF_CHECKED : 0u) | (action->isEnabled() ? 0u : MF_GRAYED);
}

bool Menu::checkItem(unsigned id, bool checked) {
    QAction* action = actionById(id);
    if (action == nullptr) {
        return false;
    }
    // A QAction shows a check mark only while it is checkable.
    action->setCheckable(true);
    action->setChecked(checked);
    return true;
}

// Treats the commands from first to last as one group among this menu's own items. With 100, 103
// and 102, the items 100, 101 and 103 lose their mark, 102 gets it and the answer is true. If id
// is not among them, the group ends up unmarked and the answer is false.
bool Menu::checkRadioItem(unsigned first, unsigned last, unsigned id) {
    bool found = false;
    for (QAction* action : menu_->actions()) {
        auto command = actionCommand(action);
        if (!command || *command < first || *command > last) {
            continue;
        }
        action->setCheckable(true);
        action->setChecked(*command == id);
        found = found || *command == id;
    }
    return found;
}

bool Menu::enableItem(unsigned id, bool enabled) {
    QAction* action = actionById(id);
    if (action == nullptr) {
        return false;
    }
    action->setEnabled(enabled);
    return true;
}

void Menu::setOwner(QWidget* owner) {
    menu_->setProperty(ownerProperty, QVariant::fromValue<QObject*>(owner));
}

void Menu::setAboutToShow(std::function<void(Menu&)> hook) {
    // Searched by name and then cast, since MenuHook has no Qt meta-object to search by. Only
    // direct children count, because a pop-up inside this menu may carry a hook of its own.
    if (auto* old = dynamic_cast<MenuHook*>(menu_->findChild<QObject*>(
            QStringLiteral("zoqMenuHook"), Qt::FindDirectChildrenOnly))) {
        old->fn = std::move(hook);
        return;
    }
    new MenuHook(menu_, std::move(hook));  // owned by the menu
}

void Menu::prepareToShow() {
    QWidget* owner = ownerOfMenu(menu_);
    if (owner == nullptr && App::instance() != nullptr) {
        owner = App::instance()->mainWindow();
    }
    if (auto* frame = dynamic_cast<MdiFrame*>(owner)) {
        frame->onInitMenuPopup(*this);
    }
    if (auto* hook = dynamic_cast<MenuHook*>(menu_->findChild<QObject*>(
            QStringLiteral("zoqMenuHook"), Qt::FindDirectChildrenOnly))) {
        hook->fn(*this);
    }
    Window* target = windowOf(owner);
    if (target == nullptr) {
        return;
    }
    // The actions are read only now, after the frame and the hook, so items those two added get
    // their state as well.
    for (QAction* action : menu_->actions()) {
        auto id = actionCommand(action);
        if (!id) {
            continue;
        }
        CmdUI cmd(*id);
        updateCommandUI(*target, cmd);
        action->setEnabled(cmd.enabled());
        // The check mark and the text change only if the handler set them; the enabled state is
        // taken over in either case.
        if (cmd.checkSet()) {
            action->setCheckable(true);
            action->setChecked(cmd.check() != 0);
        }
        if (cmd.text()) {
            action->setText(QString::fromStdString(*cmd.text()));
        }
    }
}

// Answers the chosen command, or 0 when the menu was dismissed, whether or not it was also sent to
// the owner.
unsigned Menu::track(unsigned flags, QPoint screenPos, QWidget* owner) {
    const QVariant oldOwner = menu_->property(ownerProperty);
    setOwner(owner);
    unsigned chosen = 0;
    if (UiScript* script = UiScript::current()) {
        // With a script no menu appears and aboutToShow does not fire, so the update is run by
        // hand before the script's choice is taken.
        prepareToShow();
        chosen = script->takeMenu().value_or(0);
    } else {
        // Owner-drawn items choose themselves; the menu reports them by signal.
        QAction* picked = nullptr;
        const auto connection = QObject::connect(menu_, &QMenu::triggered, menu_,
                                                 [&picked](QAction* a) { picked = a; });
        suppressRouting = true;
        QAction* action = menu_->exec(screenPos);
        suppressRouting = false;
        QObject::disconnect(connection);
        // exec answers null when an owner-drawn item hid the menu, and the action caught from the
        // signal is used then.
        chosen = actionCommand(action != nullptr ? action : picked).value_or(0);
    }
    // Put back before the command is sent. If there was no owner before, the invalid value removes
    // the property, and ownerOfMenu climbs again.
    menu_->setProperty(ownerProperty, oldOwner);
    if (chosen != 0 && (flags & TPM_RETURNCMD) == 0) {
        sendCommand(owner, chosen);
    }
    return chosen;
}

}  // namespace zoq::platform::ui
