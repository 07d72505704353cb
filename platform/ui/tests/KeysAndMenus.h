#pragma once

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include "platform/ui/framework/Menu.h"

// What a user's key or menu choice reaches, for the programs' window tests:
// the offscreen platform delivers no keys to shortcuts by itself.
namespace zoq::platform::ui::test {

// Fires the shortcut of `window` (or of a window inside it) for `key`, as
// pressing the key would. False when there is none.
inline bool pressShortcut(const QWidget& window, const QKeySequence& key) {
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->key() == key && shortcut->isEnabled()) {
            Q_EMIT shortcut->activated();
            return true;
        }
    }
    return false;
}

// The item of command `id` in `actions` or in their submenus, or null.
inline QAction* findMenuCommand(const QList<QAction*>& actions, unsigned id) {
    for (QAction* action : actions) {
        if (actionCommand(action) == id) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* found = findMenuCommand(action->menu()->actions(), id)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Chooses the menu bar item of command `id` in `window`. False when there is none.
inline bool chooseMenuCommand(const QWidget& window, unsigned id) {
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (QAction* action = findMenuCommand(bar->actions(), id)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

}  // namespace zoq::platform::ui::test
