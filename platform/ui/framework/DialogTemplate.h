#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// Dialog templates: Qt Designer files compiled into a resource library as
// ":/dialog/<id>.ui", whose controls are named by their control ids ("1001";
// "1" is OK, "2" Cancel).
namespace zoq::platform::ui {

// The template's widgets as a child of `parent` (its window flags cleared, so
// it sits inside); null when the template is missing or unreadable. A plug-in
// keeps its templates under a root of its own (":/QVLabels"), so that a
// host's template with the same id is never picked up for it.
QWidget* loadDialogTemplate(int templateId, QWidget* parent,
                            const QString& root = QStringLiteral(":"));

// The control of `id` below `root`, or null.
QWidget* findControl(const QWidget* root, int id);

// The control id of a widget (its object name as a number), or 0.
int controlIdOf(const QWidget* widget);

// What a control tells its dialog or bar.
enum class Notify { Clicked, Changed, SelChange, DblClick, SetFocus, KillFocus };

// Calls `notify` (id, code) for the notifications of every control with an id
// below `form`, for as long as `context` lives. Focus changes are reported
// through the event filter `focusFilter` when given.
void connectControls(QWidget* form, QObject* context,
                     const std::function<void(int, Notify)>& notify,
                     QObject* focusFilter = nullptr);

}  // namespace zoq::platform::ui
