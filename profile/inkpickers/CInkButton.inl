#pragma once

#include <QLayout>
#include <QWidget>

#include "platform/ui/framework/DialogTemplate.h"

template <class Button>
Button* subclassInkControl(QWidget* root, int id) {
    QWidget* placeholder = zoq::platform::ui::findControl(root, id);
    if (placeholder == nullptr) {
        return nullptr;
    }
    if (auto* already = dynamic_cast<Button*>(placeholder)) {
        return already;
    }
    QWidget* parent = placeholder->parentWidget();
    auto* button = new Button(parent);  // owned by the parent, as the placeholder was
    button->setObjectName(placeholder->objectName());
    button->setGeometry(placeholder->geometry());
    button->setMinimumSize(placeholder->minimumSize());
    button->setEnabled(placeholder->isEnabled());
    if (QLayout* layout = parent != nullptr ? parent->layout() : nullptr) {
        delete layout->replaceWidget(placeholder, button, Qt::FindDirectChildrenOnly);
    }
    const bool visible = !placeholder->isHidden();
    delete placeholder;
    static_cast<zoq::platform::ui::Window*>(button)->create(parent, id, nullptr);
    button->setVisible(visible);
    return button;
}
