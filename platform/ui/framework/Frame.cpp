/*
 * Builds the main window and the child frames inside its MDI area, and passes commands, updates
 * and close requests between them. A child frame gets its view in create and its first update in
 * initialUpdateFrame, and leaves through destroyWindow, which hides it before any deletion.
 * onCmdMsg answers whether someone handled the command, and the first true ends the search. The
 * main frame's preview_ pointer steers much of this: while it is set, child frames get no commands
 * from the main frame, its shortcuts rest and a close request goes to the preview first.
 */
#include "platform/ui/framework/Frame.h"

#include <QCloseEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/ControlBar.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/View.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(ChildFrame, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(MdiFrame, Window)

// --- ChildFrame -----------------------------------------------------------

ChildFrame::ChildFrame() : client_(new QWidget) {
    // Children fill the main frame: no caption, no border, always maximised.
    setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(client_);  // owned by the client widget
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setWidget(client_);  // the frame owns the client from here on
}

void ChildFrame::addTopBar(QWidget* bar) {
    // A bar laid out from a fixed template is wider than a narrow frame: it
    // is cut at the frame's edge rather than widening the frame, which as a
    // maximised child would squeeze the main window's docked bars away.
    QSizePolicy policy = bar->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    bar->setSizePolicy(policy);
    // Index 0 puts the bar above whatever is already there, so of two bars the one added last is
    // on top. The cast holds because the constructor gives the client a QVBoxLayout.
    static_cast<QVBoxLayout*>(client_->layout())->insertWidget(0, bar);
}

ChildFrame::~ChildFrame() = default;

bool ChildFrame::create(QWidget* parent, int controlId, CreateContext* context) {
    if (!Window::create(parent, controlId, context)) {
        return false;
    }
    return onCreateClient(context);
}

// A null context, or one without a view class, counts as success and leaves the client empty. A
// null window, or one that is not a View, gives false, which create passes on to its caller.
bool ChildFrame::onCreateClient(CreateContext* context) {
    if (context == nullptr || context->newViewClass == nullptr) {
        return true;
    }
    Window* window = createWindow(*context->newViewClass, client_, 0xE900, context);
    auto* view = dynamic_cast<View*>(window);
    if (view == nullptr) {
        return false;
    }
    client_->layout()->addWidget(view);
    setActiveView(view);
    return true;
}

// Stores the new view before telling anyone, so activeView() already answers with it inside the
// handlers. The old view hears first, then the new one, and either may be null. Setting the view
// that is already active sends nothing.
void ChildFrame::setActiveView(View* view) {
    View* old = activeView_;
    if (old == view) {
        return;
    }
    activeView_ = view;
    if (old != nullptr) {
        old->onActivateView(false, view, old);
    }
    if (view != nullptr) {
        view->onActivateView(true, view, old);
    }
}

std::vector<View*> ChildFrame::views() const {
    return descendantsOf<View>(this);
}

void ChildFrame::initialUpdateFrame(bool makeVisible) {
    for (View* view : views()) {
        // Each view is guarded on its own, so one that throws keeps neither the others from their
        // update nor the frame from being shown.
        runGuarded("initial update", [&] { view->onInitialUpdate(); });
    }
    if (makeVisible) {
        showMaximized();
        if (QMdiArea* area = mdiArea()) {
            area->setActiveSubWindow(this);
        }
    }
}

void ChildFrame::destroyWindow() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    // Deletion waits for the event loop, so the frame can still be in the MDI area's list for a
    // while. Being hidden makes the fallback search in activeChild pass over it.
    hide();
    if (m_bAutoDelete) {
        deleteLater();
    }
}

MdiFrame* ChildFrame::mdiFrame() const {
    // The MDI area's viewport and the area itself lie between a child frame and the main frame, so
    // the direct parent is not enough.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<MdiFrame*>(w)) {
            return frame;
        }
    }
    return nullptr;
}

bool ChildFrame::onCmdMsg(unsigned id, CmdUI* ui) {
    if (activeView_ != nullptr && activeView_->onCmdMsg(id, ui)) {
        return true;
    }
    if (dispatchOwn(id, ui)) {
        return true;
    }
    // Inside a main frame, the main frame goes on to itself and the application.
    if (mdiFrame() != nullptr) {
        // MdiFrame::onCmdMsg tries itself and the application after this answer. Going on from
        // here would ask the application ahead of the main frame, and then a second time.
        return false;
    }
    App* app = App::instance();
    return app != nullptr && app->onCmdMsg(id, ui);
}

// --- MdiFrame -------------------------------------------------------------

MdiFrame::MdiFrame() : central_(new QStackedWidget(this)), mdiArea_(new QMdiArea(central_)) {
    // Both widgets belong to the frame through their Qt parents.
    central_->addWidget(mdiArea_);
    setCentralWidget(central_);
}

MdiFrame::~MdiFrame() = default;

ChildFrame* MdiFrame::activeChild() const {
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (active == nullptr) {
        // Offscreen or before activation: the newest visible child.
        const auto list = mdiArea_->subWindowList(QMdiArea::CreationOrder);
        // Walks the creation order backwards: with children A, B and C, where C is hidden, the
        // answer is B. If all are hidden it stays null, and so does the result.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!(*it)->isHidden()) {
                active = *it;
                break;
            }
        }
    }
    return dynamic_cast<ChildFrame*>(active);
}

View* MdiFrame::activeView() const {
    ChildFrame* child = activeChild();
    return child != nullptr ? child->activeView() : nullptr;
}

void MdiFrame::addChild(ChildFrame* child) {
    mdiArea_->addSubWindow(child);
}

bool MdiFrame::onCmdMsg(unsigned id, CmdUI* ui) {
    if (!inPreviewMode()) {
        if (ChildFrame* child = activeChild(); child != nullptr && child->onCmdMsg(id, ui)) {
            return true;
        }
    }
    if (dispatchOwn(id, ui)) {
        return true;
    }
    App* app = App::instance();
    return app != nullptr && app->onCmdMsg(id, ui);
}

bool MdiFrame::loadMenu(unsigned menuId) {
    // Loading comes before any change, so a missing resource leaves the present menu bar as it
    // was.
    std::optional<Menu> loaded = Menu::load(menuId);
    if (!loaded) {
        return false;
    }
    QMenuBar* bar = menuBar();
    bar->clear();
    menus_.clear();
    auto holder = std::make_unique<Menu>(std::move(*loaded));
    holder->setOwner(this);
    for (QAction* action : holder->qmenu()->actions()) {
        bar->addAction(action);
    }
    // The bar only shows the actions; they belong to the loaded menu, so the Menu has to be kept
    // as long as the bar uses them.
    menus_.push_back(std::move(holder));
    menuId_ = menuId;
    return true;
}

bool MdiFrame::loadAccelerators(unsigned id) {
    QFile file(QStringLiteral(":/accel/%1.json").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject keys = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const unsigned command = unsigned(it.value().toInt());
        const QKeySequence sequence(it.key());
        // A value that is not a number reads as 0. Such an entry, or one with an empty key
        // sequence, is skipped and the rest still load.
        if (command == 0 || sequence.isEmpty()) {
            continue;
        }
        auto* shortcut = new QShortcut(sequence, this);  // owned by the frame
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (!inPreviewMode()) {
                sendCommand(this, command);
            }
        });
    }
    return true;
}

ToolBar* MdiFrame::addToolBarResource(unsigned resourceId, int barId) {
    auto* bar = new ToolBar(this);  // owned by the frame
    bar->setObjectName(QString::number(barId));
    if (!bar->loadToolBar(resourceId)) {
        bar->deleteLater();
        return nullptr;
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

std::vector<ToolBar*> MdiFrame::toolBars() const {
    return descendantsOf<ToolBar>(this);
}

void MdiFrame::createStatusBar(int panes, bool visible) {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < panes; ++i) {
        auto* label = new QLabel(bar);  // owned by the status bar
        // setPaneText finds the label by this name, so both places must build it the same way.
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        bar->addWidget(label, i == 0 ? 1 : 0);
    }
    bar->setVisible(visible);
}

void MdiFrame::setPaneText(int pane, std::string_view text) {
    // A pane number without a label is ignored.
    if (auto* label = statusBar()->findChild<QLabel*>(QStringLiteral("pane%1").arg(pane))) {
        label->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
}

void MdiFrame::onInitMenuPopup(Menu&) {}

void MdiFrame::updateControlBars() {
    for (ToolBar* bar : toolBars()) {
        bar->updateCommandUI(*this);
    }
    for (DialogBar* bar : descendantsOf<DialogBar>(this)) {
        // The commands of a dialog bar are answered by the frame it belongs to, which may be a
        // child frame; a bar with no such window is skipped.
        if (Window* owner = windowOf(bar->ownerFrame())) {
            bar->updateCommandUI(*owner);
        }
    }
}

void MdiFrame::setPreviewMode(std::unique_ptr<QWidget> content, std::function<bool()> onClose) {
    // Ending the running preview first brings its hidden bars back, so they are recorded again
    // below. Otherwise the clear would forget them and they would stay hidden.
    if (preview_ != nullptr) {
        endPreviewMode();
    }
    hiddenForPreview_.clear();
    for (QWidget* bar : std::initializer_list<QWidget*>{menuBar()}) {
        // Only bars that are showing now are recorded, so endPreviewMode does not reveal one that
        // was already hidden before.
        if (!bar->isHidden()) {
            hiddenForPreview_.push_back(bar);
        }
    }
    for (ToolBar* bar : toolBars()) {
        if (!bar->isHidden()) {
            hiddenForPreview_.push_back(bar);
        }
    }
    for (QWidget* w : hiddenForPreview_) {
        w->hide();
    }
    preview_ = content.release();  // the stack owns it now
    central_->addWidget(preview_);
    central_->setCurrentWidget(preview_);
    previewClose_ = std::move(onClose);
}

void MdiFrame::endPreviewMode() {
    if (preview_ == nullptr) {
        return;
    }
    central_->removeWidget(preview_);
    // Deferred, because the preview widget may itself have asked for the end and still be running
    // its handler.
    preview_->deleteLater();
    preview_ = nullptr;
    previewClose_ = nullptr;
    central_->setCurrentWidget(mdiArea_);
    for (QWidget* w : hiddenForPreview_) {
        w->show();
    }
    hiddenForPreview_.clear();
}

void MdiFrame::closeEvent(QCloseEvent* event) {
    if (preview_ != nullptr) {
        // A close request while previewing ends only the preview.
        bool stayOpen = true;
        // The callback may end the preview, which drops the stored callback.
        if (std::function<bool()> callback = previewClose_) {
            runGuarded("closing the preview", [&] { stayOpen = callback(); });
        }
        // This is still true when there is no callback or when it threw, so the frame then stays
        // open. An answer of false lets the request go on to the application below.
        if (stayOpen) {
            event->ignore();
            return;
        }
    }
    App* app = App::instance();
    // Stays true without an application object: nobody is asked and the window closes.
    bool close = true;
    if (app != nullptr) {
        runGuarded("closing", [&] { close = app->saveAllModified(); });
    }
    close ? event->accept() : event->ignore();
}

}  // namespace zoq::platform::ui
