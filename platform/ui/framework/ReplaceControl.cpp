#include "platform/ui/framework/ReplaceControl.h"

#include <QLayout>
#include <QWidget>
#include <memory>

#include "platform/ui/framework/DialogTemplate.h"

namespace zoq::platform::ui {

QWidget* replaceControl(QWidget* root, int id, QWidget* replacement) {
    QWidget* placeholder = findControl(root, id);
    if (placeholder == nullptr) {
        delete replacement;
        return nullptr;
    }
    QWidget* parent = placeholder->parentWidget();
    replacement->setParent(parent);
    replacement->setObjectName(placeholder->objectName());
    replacement->setEnabled(placeholder->isEnabled());
    replacement->setSizePolicy(placeholder->sizePolicy());
    replacement->setMinimumSize(placeholder->minimumSize());
    // The layout's search reaches nested layouts; a control without one keeps
    // its fixed geometry. The layout hands back the placeholder's item, ours
    // to free.
    QLayout* layout = parent != nullptr ? parent->layout() : nullptr;
    const std::unique_ptr<QLayoutItem> replaced(
        layout != nullptr ? layout->replaceWidget(placeholder, replacement) : nullptr);
    if (replaced == nullptr) {
        replacement->setGeometry(placeholder->geometry());
    }
    QWidget::setTabOrder(placeholder, replacement);
    replacement->setVisible(!placeholder->isHidden());
    delete placeholder;
    return replacement;
}

}  // namespace zoq::platform::ui
