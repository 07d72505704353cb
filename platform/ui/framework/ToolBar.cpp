#include "platform/ui/framework/ToolBar.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/Menu.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(ToolBar, Window)

// Catches a left press on the arrow part of an arrow button; the button has no
// menu, so Qt would do nothing with it.
class ToolBar::ArrowFilter : public QObject {
public:
    explicit ArrowFilter(ToolBar* bar) : QObject(bar), bar_(bar) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* tool = qobject_cast<QToolButton*>(watched);
        if (tool == nullptr || event->type() != QEvent::MouseButtonPress) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup;
        const QRect arrow = tool->style()->subControlRect(QStyle::CC_ToolButton, &option,
                                                          QStyle::SC_ToolButtonMenu, tool);
        if (!arrow.contains(mouse->position().toPoint())) {
            return false;
        }
        bool ok = false;
        const unsigned id =
            tool->defaultAction() != nullptr ? tool->defaultAction()->data().toUInt(&ok) : 0;
        return ok && bar_->pressArrow(id);
    }

private:
    ToolBar* bar_;
};

ToolBar::ToolBar(QWidget* owner) : QToolBar(owner), owner_(owner) {}
ToolBar::~ToolBar() = default;

void ToolBar::setArrowButton(unsigned id) {
    arrowButtons_[id] = true;
}

void ToolBar::setArrowHandler(std::function<void(unsigned, QRect)> handler) {
    arrow_ = std::move(handler);
}

bool ToolBar::pressArrow(unsigned id) {
    QToolButton* tool = button(id);
    if (tool == nullptr || arrowButtons_.count(id) == 0) {
        return false;
    }
    if (arrow_) {
        arrow_(id, tool->geometry());
    }
    return true;
}

void ToolBar::setTwoPartButton(unsigned id) {
    twoPart_[id] = true;
}

void ToolBar::setButtonWindow(unsigned id, QWidget* window) {
    window->setParent(this);
    windows_[id] = window;
}

void ToolBar::setDropDownHandler(std::function<void(unsigned, Menu&)> handler) {
    dropDown_ = std::move(handler);
}

bool ToolBar::loadToolBar(unsigned resourceId) {
    QFile file(QStringLiteral(":/toolbar/%1.json").arg(resourceId));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray buttons = json.value(QStringLiteral("buttons")).toArray();
    if (buttons.isEmpty()) {
        return false;
    }
    const QPixmap strip(json.value(QStringLiteral("bitmap")).toString());
    const QJsonArray size = json.value(QStringLiteral("size")).toArray();
    const int width = size.size() == 2 ? size[0].toInt() : 16;
    const int height = size.size() == 2 ? size[1].toInt() : 15;
    setIconSize(QSize(width, height));

    int image = 0;
    for (const auto& value : buttons) {
        const unsigned id = unsigned(value.toInt());
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (auto window = windows_.find(id); window != windows_.end()) {
            action = addWidget(window->second);
            connectEnter(id, window->second);
        } else {
            action = addAction(QString());
            if (!strip.isNull() && (image + 1) * width <= strip.width()) {
                action->setIcon(QIcon(strip.copy(image * width, 0, width, height)));
            }
            ++image;
            // The command's string holds the status text and, after a newline, the tip.
            const std::string help = zoq::platform::resourceString(id);
            if (const auto cut = help.find('\n'); cut != std::string::npos) {
                action->setStatusTip(QString::fromStdString(help.substr(0, cut)));
                action->setToolTip(QString::fromStdString(help.substr(cut + 1)));
            } else if (!help.empty()) {
                action->setStatusTip(QString::fromStdString(help));
            }
            connect(action, &QAction::triggered, this,
                    [this, id] { sendCommand(owner_ != nullptr ? owner_ : parentWidget(), id); });
        }
        action->setData(id);
        if (twoPart_.count(id) != 0) {
            if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(action))) {
                auto menu = std::make_unique<Menu>();
                menu->setOwner(owner_);
                menu->setAboutToShow([this, id](Menu& m) {
                    m.clear();
                    if (dropDown_) {
                        dropDown_(id, m);
                    }
                });
                tool->setMenu(menu->qmenu());
                tool->setPopupMode(QToolButton::MenuButtonPopup);
                dropMenus_.push_back(std::move(menu));
            }
        }
        if (arrowButtons_.count(id) != 0) {
            if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(action))) {
                tool->setPopupMode(QToolButton::MenuButtonPopup);
                if (arrowFilter_ == nullptr) {
                    arrowFilter_ = new ArrowFilter(this);  // a child of the bar
                }
                tool->installEventFilter(arrowFilter_);
            }
        }
        setButtonStyle(id, styles_.count(id) != 0 ? styles_[id] : 0);
    }
    // The windows are in place: their owner may fill and remember them now.
    if (windowNotify_) {
        for (const auto& [id, window] : windows_) {
            windowNotify_(id, kWindowCreated, window);
        }
    }
    return true;
}

void ToolBar::setWindowNotify(WindowNotify notify) {
    windowNotify_ = std::move(notify);
}

void ToolBar::connectEnter(unsigned id, QWidget* window) {
    auto* edit = qobject_cast<QLineEdit*>(window);
    if (auto* box = qobject_cast<QComboBox*>(window); box != nullptr && edit == nullptr) {
        edit = box->lineEdit();
    }
    if (edit == nullptr) {
        return;
    }
    connect(edit, &QLineEdit::returnPressed, this, [this, id, window] {
        if (windowNotify_) {
            windowNotify_(id, kWindowEnter, window);
        }
    });
}

std::vector<unsigned> ToolBar::commandIds() const {
    std::vector<unsigned> ids;
    for (QAction* action : actions()) {
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        if (ok && id != 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

QAction* ToolBar::buttonAction(unsigned id) const {
    for (QAction* action : actions()) {
        bool ok = false;
        if (action->data().toUInt(&ok) == id && ok) {
            return action;
        }
    }
    return nullptr;
}

QToolButton* ToolBar::button(unsigned id) const {
    QAction* action = buttonAction(id);
    return action != nullptr ? qobject_cast<QToolButton*>(widgetForAction(action)) : nullptr;
}

void ToolBar::setButtonImage(unsigned id, const QImage& image) {
    if (QAction* action = buttonAction(id)) {
        action->setIcon(QIcon(QPixmap::fromImage(image)));
    }
}

void ToolBar::setButtonStyle(unsigned id, unsigned style) {
    styles_[id] = style;
    if (QAction* action = buttonAction(id)) {
        action->setCheckable((style & 1) != 0);
    }
}

unsigned ToolBar::buttonStyle(unsigned id) const {
    auto it = styles_.find(id);
    return it == styles_.end() ? 0 : it->second;
}

void ToolBar::updateCommandUI(CmdTarget& target) {
    for (QAction* action : actions()) {
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        if (!ok || id == 0) {
            continue;
        }
        CmdUI cmd(id);
        zoq::platform::ui::updateCommandUI(target, cmd);
        action->setEnabled(cmd.enabled());
        if (cmd.checkSet()) {
            action->setCheckable(true);
            action->setChecked(cmd.check() != 0);
        }
    }
}

}  // namespace zoq::platform::ui
