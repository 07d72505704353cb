/*
 * Hands the class objects of the navigation bars and panes to the framework's registry in one
 * loop. This has to run before such a window is created by name, and a further class needs an
 * entry in the list.
 */
#include "scrivo/shell/NavigationClasses.h"

#include "scrivo/shell/CBrowserWnd.h"
#include "scrivo/shell/CInkBarWnd.h"
#include "scrivo/shell/CPadTreeWnd.h"
#include "scrivo/shell/CQVShortcutBar.h"
#include "scrivo/shell/CSearchTreeWnd.h"
#include "scrivo/shell/CTreeWnd.h"

void RegisterNavigationClasses() {
    namespace ui = zoq::platform::ui;
    for (const ui::RuntimeClass* cls :
         {&CQVBar::classObject, &CQVShortcutBar::classObject, &CBrowserShortcutBar::classObject,
          &CInkBarWnd::classObject, &CTreeWnd::classObject, &CQVTreeWnd::classObject,
          &CPadTreeWnd::classObject, &CSearchTreeWnd::classObject}) {
        ui::RuntimeClass::registerClass(*cls);
    }
}
