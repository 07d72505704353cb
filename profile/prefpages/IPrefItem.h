#pragma once

// The binary interface between the notebook program's preferences dialog and
// its preference-page plug-ins. A plug-in is a shared object in the
// installation's plug-in folder exporting the three C entry points below.
// Items stay the plug-in's: it deletes them (and the page windows they made)
// in DeleteAllPrefItems, which the host calls before it unloads the library.

#include <string>

class QWidget;

#define QV_PREF_PAGES_API __attribute__((visibility("default")))

// One item of the dialog's tree: a title and a page made on first use.
class IPrefItem {
public:
    // The page window inside `parent`, made on the first call; null when
    // there is none.
    virtual QWidget* CreatePage(QWidget* parent) = 0;
    // Destroys the page; false when there was none.
    virtual bool DestroyPage() = 0;
    virtual std::string GetTitle() = 0;
    // Checks and moves the page's data (into the preference store when
    // `save`); false when the page refuses it. True without a page.
    virtual bool UpdateData(bool save) = 0;
    virtual int GetChildCount() = 0;
    virtual IPrefItem* GetChild(int index) = 0;

    // Sent by the dialog for its help command (5256).
    virtual void OnCommandHelp() {}

protected:
    // Only the library that made an item deletes it.
    ~IPrefItem() = default;
};

using GetPrefItemCountFunction = int();
using CreatePrefItemFunction = IPrefItem*(int index);
using DeleteAllPrefItemsFunction = void();

extern "C" {
// The number of top-level items.
QV_PREF_PAGES_API int GetPrefItemCount();
// The top-level item of the index (made when there are none yet), or null;
// the same object on every call.
QV_PREF_PAGES_API IPrefItem* CreatePrefItem(int index);
// Deletes every top-level item and its page.
QV_PREF_PAGES_API void DeleteAllPrefItems();
}
