/*
 * Builds a docked side bar that holds a fold button above a shortcut bar with the windows of the
 * top-level UI entities. create() makes both children and calls PopulateBars(), which fills the
 * shortcut bar from UIModel and then registers for its events, so that entityActivated() can open
 * the matching bar. Bars and entities are matched by position alone, in the order of
 * getEntities(). Fold() narrows the bar to the button's width or restores it, and LayoutClient()
 * places the children after each resize or fold.
 */
#include "scrivo/shell/CBrowserWnd.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QResizeEvent>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/CQVButton.h"
#include "scrivo/shell/ImageStrip.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CBrowserShortcutBar, CQVShortcutBar)
ZOQ_UI_IMPLEMENT_CREATABLE(CBrowserWnd, zoq::platform::ui::ControlBar)

namespace {

constexpr QRgb kWhiteMask = 0xFFFFFF;
constexpr int kFoldImageWidth = 11;

// The bar's inside: lays the button and the shortcut bar out on every resize.
class BrowserClient : public QWidget {
public:
    explicit BrowserClient(CBrowserWnd& owner) : owner_(owner) {}

protected:
    // Can arrive while create() is still at work; LayoutClient() returns early until the shortcut
    // bar is there.
    void resizeEvent(QResizeEvent*) override { owner_.LayoutClient(); }

private:
    CBrowserWnd& owner_;
};

}  // namespace

// --- CBrowserShortcutBar ------------------------------------------------------

bool CBrowserShortcutBar::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!CQVShortcutBar::create(parent, controlId, context)) {
        return false;
    }
    ui::setToolHitTest(this, [this](QPoint position) { return ToolAt(position); });
    return true;
}

// The bars are child widgets with positions of their own, so each gets its own hit test, which
// maps the point to the shortcut bar before asking ToolAt(). Needs the bars to exist, hence the
// call after they are filled in.
void CBrowserShortcutBar::EnableBarTips() {
    for (int i = 0; i < barCount(); ++i) {
        ui::Bar* each = bar(i);
        ui::setToolHitTest(
            each, [this, each](QPoint position) { return ToolAt(each->mapToParent(position)); });
    }
}

// The tool number is the bar's index plus one, or 0 outside the bars. The first three bars have
// their own tips: index 2 gives tool 3 and text kFirstBarTip + 2. A fourth bar gives tool 4 but
// shares the text kBarTip with the empty area. The hit area is 3 by 3 pixels around the point.
ui::ToolHit CBrowserShortcutBar::ToolAt(QPoint position) const {
    int tool = 0;
    for (int i = 0; i < barCount(); ++i) {
        if (bar(i)->geometry().contains(position)) {
            tool = i + 1;
            break;
        }
    }
    const unsigned text = tool >= 1 && tool <= 3 ? kFirstBarTip + unsigned(tool - 1) : kBarTip;
    return ui::ToolHit{tool, QRect(position - QPoint(1, 1), QSize(3, 3)),
                       zoq::platform::resourceString(text)};
}

// --- CBrowserWnd --------------------------------------------------------------

CBrowserWnd::CBrowserWnd() : background_(ui::sysColor(ui::COLOR_WINDOW)) {}

CBrowserWnd::~CBrowserWnd() {
    // Only PopulateBars() registers the listener, so a bar whose create() failed before that has
    // nothing to remove.
    if (listening_) {
        UIModel::instance().removeListener(this);
    }
}

bool CBrowserWnd::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!ControlBar::create(parent, controlId, context)) {
        return false;
    }
    setWindowTitle(QString::fromStdString(zoq::platform::resourceString(kTitle)));
    // The bar shows no caption of its own. The empty caption needs a layout:
    // without one its size hint is (-1, -1), which the dock widget adds to
    // its minimum height.
    auto* caption = new QWidget(this);               // owned by the dock widget
    auto* captionLayout = new QHBoxLayout(caption);  // owned by the caption
    captionLayout->setContentsMargins(0, 0, 0, 0);
    setTitleBarWidget(caption);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    const std::vector<QIcon> icons = LoadIconStrip(kFoldBitmap, kFoldImageWidth, kWhiteMask);
    // Takes at most two images, for the open and the folded state. A shorter strip leaves the
    // remaining icon empty.
    for (std::size_t i = 0; i < icons.size() && i < 2; ++i) {
        icons_[i] = icons[i];
    }
    buttonWidth_ = kFoldImageWidth + 2 * kBorder;
    buttonHeight_ = kFoldImageWidth + 2 * kBorder;

    auto* client = new BrowserClient(*this);  // owned by the dock widget
    setWidget(client);
    auto* bar = new CBrowserShortcutBar;  // owned by the client from here on
    bar->setParent(client);
    // On failure shortcutBar_ is still null, which the null tests in the other methods rely on.
    if (!bar->create(client, CBrowserShortcutBar::kControlId, nullptr)) {
        delete bar;
        return false;
    }
    shortcutBar_ = bar;
    shortcutBar_->setBarClass(CQVBar::classObject);
    PopulateBars();

    auto* button = new CQVButton(client);  // owned by the client
    button->SetFlat(true);                 // a border only while hovered or pressed
    button->setIconSize(QSize(kFoldImageWidth, kFoldImageWidth));
    button->setFocusPolicy(Qt::NoFocus);
    // Reads buttonCommand_ at the time of the click, so the button sends whatever command the last
    // Fold() set. The command goes to the parent, or to this bar if it has none.
    connect(button, &QAbstractButton::clicked, this, [this] {
        ui::postCommand(parentWidget() != nullptr ? parentWidget() : this, buttonCommand_);
    });
    button_ = button;
    SetButtonIcon();
    button_->show();
    LayoutClient();
    return true;
}

bool CBrowserWnd::PopulateBars() {
    ui::CreateContext context;
    const ui::App* app = ui::App::instance();
    if (auto* docTemplate =
            app != nullptr ? dynamic_cast<CInkDocTemplate*>(app->firstDocTemplate()) : nullptr) {
        context.currentDoc = docTemplate->document();
    }
    context.currentFrame = parentWidget();
    shortcutBar_->setBackgroundColor(background_);

    UIModel& model = UIModel::instance();
    const Lumora::Handle<UIEntity> active = model.getActiveEntity();
    std::optional<int> activeIndex;
    int counter = 0;
    // Counts entities, not bars, so the index fits only as long as each entity adds exactly one
    // bar. entityActivated() counts the same way.
    for (const auto& [id, entity] : model.getEntities()) {
        // The bar of the entity that holds the active one, as activation
        // later finds it.
        if (active && !activeIndex && entity->findEntity(active->getId())) {
            activeIndex = counter;
        }
        entity->createWindows(shortcutBar_, &context, 0);
        ++counter;
    }
    // The entities set each bar open as they want it shown; every toggle bar
    // is inverted once here, last to first.
    for (int i = shortcutBar_->barCount() - 1; i >= 0; --i) {
        shortcutBar_->bar(i)->toggleBar();
    }
    shortcutBar_->initBarFont();
    if (activeIndex && *activeIndex < shortcutBar_->barCount()) {
        shortcutBar_->activateBar(*activeIndex);
    }
    shortcutBar_->refreshBars();
    shortcutBar_->EnableBarTips();
    // Registered only after the bars are filled in, so an activation finds them in place;
    // listening_ tells the destructor to undo it.
    model.addListener(this);
    listening_ = true;
    return true;
}

void CBrowserWnd::LayoutClient() {
    if (shortcutBar_ == nullptr || widget() == nullptr) {
        return;
    }
    QRect inside = widget()->rect();
    inside.adjust(0, kBorder, 0, -3);
    if (button_ != nullptr) {
        // Keeps the button 2 pixels inside its square at the top right: the left edge moves in by
        // 2 and the width shrinks by 4. The shortcut bar starts below the full square.
        button_->setGeometry(inside.right() + 1 - buttonWidth_ + 2, inside.top() + 2,
                             buttonWidth_ - 4, buttonHeight_ - 4);
    }
    shortcutBar_->setGeometry(QRect(QPoint(inside.left(), inside.top() + buttonHeight_),
                                    QPoint(inside.right(), inside.bottom())));
}

void CBrowserWnd::SetButtonIcon() {
    if (button_ != nullptr) {
        button_->setIcon(icons_[folded_ ? 1 : 0]);
    }
}

// Needs a successful create(), since both children are used without a test. Returns the state
// before the call.
bool CBrowserWnd::Fold(bool fold, unsigned buttonCommand) {
    const bool previous = folded_;
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (fold) {
        // The size is kept only when going from open to folded. A second Fold(true) would
        // otherwise store the narrow width, and unfolding would have nothing to return to.
        if (!folded_) {
            dockedWidth_ = width();
            dockedHeight_ = height();
        }
        shortcutBar_->hide();
        setFixedWidth(buttonWidth_);
    } else {
        // Opening a bar that was not folded before: the present size becomes the one to keep.
        if (dockedWidth_ == 0) {
            dockedWidth_ = width();
            dockedHeight_ = height();
        }
        // setFixedWidth() set both the minimum and the maximum, so both have to be released before
        // the dock can grow again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        shortcutBar_->show();
        if (frame != nullptr) {
            frame->resizeDocks({this}, {dockedWidth_}, Qt::Horizontal);
        } else {
            resize(dockedWidth_, height());
        }
    }
    buttonCommand_ = buttonCommand;
    button_->show();
    folded_ = fold;
    SetButtonIcon();
    LayoutClient();
    return previous;
}

// background_ is a copy of the system colour, so a palette change has to fetch it again and pass
// it on. The event can come before create() has made the shortcut bar.
void CBrowserWnd::changeEvent(QEvent* event) {
    ControlBar::changeEvent(event);
    if (event->type() != QEvent::PaletteChange &&
        event->type() != QEvent::ApplicationPaletteChange) {
        return;
    }
    background_ = ui::sysColor(ui::COLOR_WINDOW);
    if (shortcutBar_ != nullptr) {
        shortcutBar_->setBackgroundColor(background_);
    }
}

bool CBrowserWnd::RemoveAllBars() {
    // Goes from last to first, so a removal does not shift the bars still to come. Without a
    // shortcut bar the count starts at -1 and nothing happens.
    for (int i = shortcutBar_ != nullptr ? shortcutBar_->barCount() - 1 : -1; i >= 0; --i) {
        shortcutBar_->removeBar(i);
    }
    return true;
}

void CBrowserWnd::entityDeactivated(const Lumora::Handle<UIEntity>&) {}

void CBrowserWnd::entityActivated(const Lumora::Handle<UIEntity>& entity) {
    if (!entity || shortcutBar_ == nullptr) {
        return;
    }
    int index = 0;
    // Looks for the top-level entity that holds the activated one, however deep, and opens the bar
    // at its position. If there is no bar at that position, the open bar stays as it is.
    for (const auto& [id, topLevel] : UIModel::instance().getEntities()) {
        if (topLevel->findEntity(entity->getId())) {
            if (index < shortcutBar_->barCount()) {
                shortcutBar_->activateBar(index);
            }
            return;
        }
        ++index;
    }
}
