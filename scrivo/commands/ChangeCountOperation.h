#pragma once

#include "lumcore/base/Handle.h"
#include "scrivo/undo/UMOperation.h"

class DataModelItem;

// The change count of a notebook: one up on apply, one down on undo. The last
// operation of every command that changes a notebook.
using ChangeCountOperation = UMOperation0<'s', Lumora::Handle<DataModelItem>>;
template <>
void ChangeCountOperation::apply();
template <>
void ChangeCountOperation::undo();
