/*
 * Builds the widgets of a dialog from a Qt Designer file and connects them by number. A control's
 * object name is its id in decimal, which findControl() and controlIdOf() translate in opposite
 * directions. After loading, connectControls() turns the Qt signals of the numbered controls into
 * calls with an id and a Notify code.
 */
#include "platform/ui/framework/DialogTemplate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QUiLoader>
#include <QWidget>

namespace zoq::platform::ui {

QWidget* loadDialogTemplate(int templateId, QWidget* parent, const QString& root) {
    // Root ":" and template 101 give ":/dialog/101.ui".
    QFile file(QStringLiteral("%1/dialog/%2.ui").arg(root).arg(templateId));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    QUiLoader loader;
    QWidget* form = loader.load(&file, parent);
    if (form == nullptr) {
        return nullptr;
    }
    // A form designed as a QDialog would otherwise be a window of its own even with a parent.
    form->setWindowFlags(Qt::Widget);
    form->setParent(parent);
    return form;
}

QWidget* findControl(const QWidget* root, int id) {
    if (root == nullptr) {
        return nullptr;
    }
    // Searches all levels below root, but does not test root itself.
    return root->findChild<QWidget*>(QString::number(id));
}

int controlIdOf(const QWidget* widget) {
    bool ok = false;
    const int id = widget->objectName().toInt(&ok);
    // A name that is no number, such as "label_3", gives 0, which connectControls() skips.
    return ok ? id : 0;
}

void connectControls(QWidget* form, QObject* context,
                     const std::function<void(int, Notify)>& notify, QObject* focusFilter) {
    // Covers the controls present now; any added later need their own connections.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        const int id = controlIdOf(child);
        if (id == 0) {
            continue;
        }
        if (focusFilter != nullptr) {
            child->installEventFilter(focusFilter);
        }
        // Captures by value, since the connections outlive this call and its reference to notify.
        auto send = [notify, id](Notify code) { return [notify, id, code] { notify(id, code); }; };
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            QObject::connect(button, &QAbstractButton::clicked, context, send(Notify::Clicked));
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            // textChanged also fires when code sets the text, so loading values into the dialog
            // sends Changed too.
            QObject::connect(edit, &QLineEdit::textChanged, context, send(Notify::Changed));
        } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, context,
                             send(Notify::SelChange));
            // Only an editable combo box has a line edit. textEdited fires for typing alone, so
            // picking an entry sends SelChange without Changed.
            if (QLineEdit* comboEdit = combo->lineEdit()) {
                QObject::connect(comboEdit, &QLineEdit::textEdited, context, send(Notify::Changed));
            }
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(child)) {
            QObject::connect(slider, &QAbstractSlider::valueChanged, context,
                             send(Notify::Changed));
        } else if (auto* list = qobject_cast<QListWidget*>(child)) {
            QObject::connect(list, &QListWidget::currentRowChanged, context,
                             send(Notify::SelChange));
            QObject::connect(list, &QListWidget::itemDoubleClicked, context,
                             send(Notify::DblClick));
        }
    }
}

}  // namespace zoq::platform::ui
