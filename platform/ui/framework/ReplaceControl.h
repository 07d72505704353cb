#pragma once

class QWidget;

namespace zoq::platform::ui {

// Puts `replacement` where the control `id` below `root` stands in a dialog
// template (its parent, place in the layout, geometry, id, enabled state),
// and deletes that control: the way a template holds a control class of our
// own. Answers `replacement`, or null (and deletes it) when there is no such
// control.
QWidget* replaceControl(QWidget* root, int id, QWidget* replacement);

}  // namespace zoq::platform::ui
