#pragma once

class QWidget;

// Dialog templates: Qt Designer files compiled into a resource library as
// ":/dialog/<id>.ui", whose controls are named by their control ids ("1001";
// "1" is OK, "2" Cancel).
namespace zoq::platform::ui {

// The template's widgets as a child of `parent` (its window flags cleared, so
// it sits inside); null when the template is missing or unreadable.
QWidget* loadDialogTemplate(int templateId, QWidget* parent);

// The control of `id` below `root`, or null.
QWidget* findControl(const QWidget* root, int id);

// The control id of a widget (its object name as a number), or 0.
int controlIdOf(const QWidget* widget);

}  // namespace zoq::platform::ui
