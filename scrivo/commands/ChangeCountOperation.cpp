#include "scrivo/notebook/UMOperation.h"

#include "scrivo/notebook/DataModelItem.h"

template <>
void ChangeCountOperation::apply() {
    target_->addChange();
}

template <>
void ChangeCountOperation::undo() {
    target_->removeChange();
}
