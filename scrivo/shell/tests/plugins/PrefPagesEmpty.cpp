// A preference-page plug-in with no items: the host frees it at once and
// never asks it to delete its items.
#include "profile/prefpages/IPrefItem.h"
#include "scrivo/shell/tests/plugins/PrefTestLog.h"

extern "C" QV_PREF_PAGES_API int GetPrefItemCount() {
    notePrefCall("empty counted");
    return 0;
}

extern "C" QV_PREF_PAGES_API IPrefItem* CreatePrefItem(int) {
    notePrefCall("empty item made");
    return nullptr;
}

extern "C" QV_PREF_PAGES_API void DeleteAllPrefItems() {
    notePrefCall("empty items deleted");
}
