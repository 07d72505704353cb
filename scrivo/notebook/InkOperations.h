#pragma once

#include "lumcore/attributes/AttributeSet.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/notebook/UMOperation.h"

// The operations on ink objects that the commands use.

// Replaces a scribble's attributes; undo puts back the set it had.
using SetScribbleAttributesOperation =
    UMOperation1<'a', Lumora::Scribble, Lumora::AttributeSet, Lumora::AttributeSet>;
template <>
void SetScribbleAttributesOperation::apply();
template <>
void SetScribbleAttributesOperation::undo();
