#include "platform/ui/framework/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/UiScript.h"

namespace zoq::platform::ui {

namespace {
QString mimeOf(std::string_view format) {
    return QString::fromUtf8(format.data(), qsizetype(format.size()));
}

int effectOf(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return DROPEFFECT_COPY;
        case Qt::MoveAction:
            return DROPEFFECT_MOVE;
        case Qt::LinkAction:
            return DROPEFFECT_LINK;
        default:
            return DROPEFFECT_NONE;
    }
}

Qt::DropActions actionsOf(int effects) {
    Qt::DropActions actions;
    if ((effects & DROPEFFECT_COPY) != 0) {
        actions |= Qt::CopyAction;
    }
    if ((effects & DROPEFFECT_MOVE) != 0) {
        actions |= Qt::MoveAction;
    }
    if ((effects & DROPEFFECT_LINK) != 0) {
        actions |= Qt::LinkAction;
    }
    return actions;
}

Qt::DropAction actionOf(int effect) {
    if ((effect & DROPEFFECT_MOVE) != 0) {
        return Qt::MoveAction;
    }
    if ((effect & DROPEFFECT_COPY) != 0) {
        return Qt::CopyAction;
    }
    if ((effect & DROPEFFECT_LINK) != 0) {
        return Qt::LinkAction;
    }
    return Qt::IgnoreAction;
}

unsigned keysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    unsigned keys = 0;
    keys |= (buttons & Qt::LeftButton) ? MK_LBUTTON : 0u;
    keys |= (buttons & Qt::RightButton) ? MK_RBUTTON : 0u;
    keys |= (modifiers & Qt::ShiftModifier) ? MK_SHIFT : 0u;
    keys |= (modifiers & Qt::ControlModifier) ? MK_CONTROL : 0u;
    return keys;
}

class DropFilter : public QObject {
public:
    DropFilter(QWidget* widget, DropTarget target) : QObject(widget), target_(std::move(target)) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* move = static_cast<QDragMoveEvent*>(event);
                const auto& callback =
                    event->type() == QEvent::DragEnter ? target_.dragEnter : target_.dragOver;
                int effect = DROPEFFECT_NONE;
                if (callback) {
                    const DataObject data(move->mimeData());
                    const unsigned keys = keysOf(move->buttons(), move->modifiers());
                    runGuarded("drag",
                               [&] { effect = callback(data, keys, move->position().toPoint()); });
                }
                if (effect == DROPEFFECT_NONE) {
                    move->ignore();
                } else {
                    move->setDropAction(actionOf(effect));
                    move->accept();
                }
                return true;
            }
            case QEvent::DragLeave:
                if (target_.dragLeave) {
                    runGuarded("drag", target_.dragLeave);
                }
                return true;
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                bool taken = false;
                if (target_.drop) {
                    const DataObject data(drop->mimeData());
                    runGuarded("drop", [&] {
                        taken = target_.drop(data, effectOf(drop->dropAction()),
                                             drop->position().toPoint());
                    });
                }
                taken ? drop->acceptProposedAction() : drop->ignore();
                return true;
            }
            default:
                return false;
        }
    }

private:
    DropTarget target_;
};
}  // namespace

void DataSource::cacheData(std::string_view format, QByteArray bytes) {
    formats_[std::string(format)] = std::move(bytes);
}

std::unique_ptr<QMimeData> DataSource::toMimeData() const {
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : formats_) {
        mime->setData(mimeOf(format), bytes);
    }
    if (!image_.isNull()) {
        mime->setImageData(image_);
    }
    return mime;
}

void setClipboard(const DataSource& source) {
    // The clipboard owns the mime data from here on.
    QGuiApplication::clipboard()->setMimeData(source.toMimeData().release());
}

bool isClipboardFormatAvailable(std::string_view format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime != nullptr && mime->hasFormat(mimeOf(format));
}

std::optional<QByteArray> clipboardData(std::string_view format) {
    return DataObject(QGuiApplication::clipboard()->mimeData()).data(format);
}

std::optional<QImage> clipboardImage() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasImage()) {
        return std::nullopt;
    }
    return qvariant_cast<QImage>(mime->imageData());
}

bool DataObject::isDataAvailable(std::string_view format) const {
    return data_ != nullptr && data_->hasFormat(mimeOf(format));
}

std::optional<QByteArray> DataObject::data(std::string_view format) const {
    if (!isDataAvailable(format)) {
        return std::nullopt;
    }
    return data_->data(mimeOf(format));
}

int doDragDrop(QWidget* source, const DataSource& data, int allowedEffects) {
    if (UiScript* script = UiScript::current()) {
        // Under a script the drop target is the script; an effect the drag
        // does not allow counts as none.
        const std::unique_ptr<QMimeData> offered = data.toMimeData();
        const auto drop = script->takeDrag();
        const int effect = drop ? (*drop)(DataObject(offered.get()), allowedEffects) : 0;
        return (effect & allowedEffects) == effect ? effect : DROPEFFECT_NONE;
    }
    auto* drag = new QDrag(source);  // Qt deletes the drag when it ends
    drag->setMimeData(data.toMimeData().release());
    return effectOf(drag->exec(actionsOf(allowedEffects)));
}

void registerDropTarget(QWidget* widget, DropTarget target) {
    new DropFilter(widget, std::move(target));  // owned by the widget
}

}  // namespace zoq::platform::ui
