/*
 * Resolves the held link anew on each apply and undo, and changes no count when it yields no item.
 */
#include "scrivo/commands/ChangeCountOperation.h"

#include "scrivo/notebook/DataModelItem.h"

template <>
void ChangeCountOperation::apply() {
    if (const Lumora::Handle<DataModelItem> item = target_.get()) {
        item->addChange();
    }
}

template <>
void ChangeCountOperation::undo() {
    if (const Lumora::Handle<DataModelItem> item = target_.get()) {
        item->removeChange();
    }
}
