#include "scrivo/commands/ChangeCountOperation.h"

#include "scrivo/notebook/DataModelItem.h"

template <>
void ChangeCountOperation::apply() {
    target_->addChange();
}

template <>
void ChangeCountOperation::undo() {
    target_->removeChange();
}
