#include "platform/ui/framework/ControlBar.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(ControlBar, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(DialogBar, Window)

ControlBar::ControlBar() {
    setFeatures(QDockWidget::DockWidgetMovable);
}

void ControlBar::dockIn(QWidget* frame, Qt::DockWidgetArea area, int size) {
    auto* main = qobject_cast<QMainWindow*>(frame);
    if (main == nullptr) {
        return;
    }
    main->addDockWidget(area, this);
    const bool across = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    main->resizeDocks({this}, {size}, across ? Qt::Horizontal : Qt::Vertical);
}

DialogBar::DialogBar() = default;

bool DialogBar::createBar(QWidget* frame, int templateId, int barId) {
    form_ = loadDialogTemplate(templateId, this);
    if (form_ == nullptr) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);  // owned by the bar
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    owner_ = frame;
    Window::create(nullptr, barId, nullptr);
    connectControls(form_, this, [this](int id, Notify code) { notify(id, code); });
    if (auto* child = dynamic_cast<ChildFrame*>(frame)) {
        child->addTopBar(this);
    } else if (auto* main = qobject_cast<QMainWindow*>(frame)) {
        auto* holder = new QToolBar(main);  // owned by the frame
        holder->setMovable(false);
        holder->addWidget(this);
        main->addToolBar(Qt::TopToolBarArea, holder);
    }
    return true;
}

QWidget* DialogBar::control(int id) const {
    return findControl(form_, id);
}

void DialogBar::doDataExchange(DataExchange&) {}

bool DialogBar::updateData(bool saveAndValidate) {
    DataExchange dx(form_, saveAndValidate);
    return dx.run([&] { doDataExchange(dx); });
}

void DialogBar::onNotify(int controlId, Notify code, std::function<void()> handler) {
    handlers_[{controlId, code}].push_back(std::move(handler));
}

void DialogBar::notify(int controlId, Notify code) {
    if (code == Notify::Clicked) {
        // The bar's own handlers first, then the frame's routing.
        bool own = false;
        runGuarded("bar command", [&] { own = dispatchOwn(unsigned(controlId), nullptr); });
        if (!own && owner_ != nullptr) {
            sendCommand(owner_, unsigned(controlId));
        }
    }
    auto it = handlers_.find({controlId, code});
    if (it == handlers_.end()) {
        return;
    }
    for (const auto& handler : it->second) {
        runGuarded("bar notification", handler);
    }
}

void DialogBar::updateCommandUI(CmdTarget& target) {
    for (QAbstractButton* button : form_->findChildren<QAbstractButton*>()) {
        const int id = controlIdOf(button);
        if (id == 0) {
            continue;
        }
        CmdUI cmd{unsigned(id)};
        // A command the bar takes itself is the bar's to update.
        CmdUI probe = CmdUI::probe(unsigned(id));
        if (!dispatchOwn(unsigned(id), &cmd) && !dispatchOwn(unsigned(id), &probe)) {
            zoq::platform::ui::updateCommandUI(target, cmd);
        }
        button->setEnabled(cmd.enabled());
        if (cmd.checkSet() && button->isCheckable()) {
            button->setChecked(cmd.check() != 0);
        }
    }
}

}  // namespace zoq::platform::ui
