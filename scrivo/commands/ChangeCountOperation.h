#pragma once

#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/undo/UMOperation.h"

// The change count of a notebook: one up on apply, one down on undo. The last
// operation of every command that changes a notebook. It holds the notebook
// by its link: the command lives in the notebook's own history.
using ChangeCountOperation = UMOperation0<'s', DataModelItem::Link>;

// The item's link; one that reaches nothing for no item.
inline DataModelItem::Link linkTo(const Lumora::Handle<DataModelItem>& item) {
    return item ? item->link() : DataModelItem::Link(nullptr);
}
template <>
void ChangeCountOperation::apply();
template <>
void ChangeCountOperation::undo();
