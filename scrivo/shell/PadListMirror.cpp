/*
 * Forwards each call to the pad list it refers to but does not own, so the list must outlive it.
 */
#include "scrivo/shell/PadListMirror.h"

#include "scrivo/notebook/PadList.h"

void PadListMirror::updateFromArchive() {
    list_.updateFromArchive();
}

void PadListMirror::addListener(PadListListener* listener) {
    list_.addListener(listener);
}

void PadListMirror::removeListener(PadListListener* listener) {
    list_.removeListener(listener);
}
