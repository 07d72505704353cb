/*
 * Builds dialog widgets from compiled form files and maps numeric control ids to object names and
 * back.
 */
#include "platform/ui/DialogTemplate.h"

#include <QFile>
#include <QUiLoader>
#include <QWidget>

namespace zoq::platform::ui {

QWidget* loadDialogTemplate(int templateId, QWidget* parent) {
    QFile file(QStringLiteral(":/dialog/%1.ui").arg(templateId));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    QUiLoader loader;
    QWidget* form = loader.load(&file, parent);
    if (form == nullptr) {
        return nullptr;
    }
    // A form saved as a window or dialog would otherwise open on its own instead of sitting inside
    // `parent`.
    form->setWindowFlags(Qt::Widget);
    form->setParent(parent);
    return form;
}

QWidget* findControl(const QWidget* root, int id) {
    if (root == nullptr) {
        return nullptr;
    }
    return root->findChild<QWidget*>(QString::number(id));
}

int controlIdOf(const QWidget* widget) {
    bool ok = false;
    // "1001" gives 1001; a name such as "label" fails to parse and gives 0.
    const int id = widget->objectName().toInt(&ok);
    return ok ? id : 0;
}

}  // namespace zoq::platform::ui
