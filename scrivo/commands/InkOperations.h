#pragma once

#include <cstdint>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Color.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/undo/UMOperation.h"

// The operations on ink objects that the commands use. Targets and values are
// ink value handles, so an operation and its clones act on the very objects
// the notebook holds.

// Replaces a scribble's attributes; undo puts back the set it had.
using SetScribbleAttributesOperation =
    UMOperation1<'a', Lumora::Scribble, Lumora::AttributeSet, Lumora::AttributeSet>;
template <>
void SetScribbleAttributesOperation::apply();
template <>
void SetScribbleAttributesOperation::undo();

// Replaces a page's attributes; undo puts back the set it had.
using SetPageAttributesOperation =
    UMOperation1<'a', Lumora::Page, Lumora::AttributeSet, Lumora::AttributeSet>;
template <>
void SetPageAttributesOperation::apply();
template <>
void SetPageAttributesOperation::undo();

// Appends a scribble to a page; undo deletes it from the position it took.
using AddScribbleOperation = UMOperation1<'a', Lumora::Page, Lumora::Scribble, std::int32_t>;
template <>
void AddScribbleOperation::apply();
template <>
void AddScribbleOperation::undo();

// Deletes the scribble at an index of a page; undo puts that scribble back there.
using DeleteScribbleOperation = UMOperation1<'d', Lumora::Page, std::int32_t, Lumora::Scribble>;
template <>
void DeleteScribbleOperation::apply();
template <>
void DeleteScribbleOperation::undo();

// Inserts a scribble at an index of a page; undo deletes the scribble there.
using InsertScribbleOperation = UMOperation2<'i', Lumora::Page, Lumora::Scribble, std::int32_t>;
template <>
void InsertScribbleOperation::apply();
template <>
void InsertScribbleOperation::undo();

// Deletes the page at an index of a page set; undo inserts the page the
// operation was given there.
using DeletePageOperation = UMOperation2<'d', Lumora::PageSet, Lumora::Page, std::int32_t>;
template <>
void DeletePageOperation::apply();
template <>
void DeletePageOperation::undo();

// Inserts a page at an index of a page set; undo deletes the page there.
using InsertPageOperation = UMOperation2<'i', Lumora::PageSet, Lumora::Page, std::int32_t>;
template <>
void InsertPageOperation::apply();
template <>
void InsertPageOperation::undo();

// Inserts a region into a page's highlights at an index from 0 to the count
// (other indexes throw); undo removes the region there.
using InsertRegionOperation = UMOperation2<'i', Lumora::Handle<Lumora::HighlightAttribute>,
                                           Lumora::Handle<Lumora::HighlightRegion>, std::int32_t>;
template <>
void InsertRegionOperation::apply();
template <>
void InsertRegionOperation::undo();

// Removes the region at an index of a page's highlights (an index outside
// them throws); undo puts that region back there.
using RemoveRegionOperation = UMOperation1<'r', Lumora::Handle<Lumora::HighlightAttribute>,
                                           std::int32_t, Lumora::Handle<Lumora::HighlightRegion>>;
template <>
void RemoveRegionOperation::apply();
template <>
void RemoveRegionOperation::undo();

// Sets the colour of a scribble's ink; undo sets the colour it had.
using SetInkColorOperation =
    UMOperation1<'c', Lumora::Handle<Lumora::InkDisplayAttribute>, Lumora::Color, Lumora::Color>;
template <>
void SetInkColorOperation::apply();
template <>
void SetInkColorOperation::undo();

// Sets the width of a scribble's ink; undo sets the width it had.
using SetInkWidthOperation =
    UMOperation1<'w', Lumora::Handle<Lumora::InkDisplayAttribute>, std::int32_t, std::int32_t>;
template <>
void SetInkWidthOperation::apply();
template <>
void SetInkWidthOperation::undo();

// Tells a page's listeners that its attributes changed.
using PageNotifyOperation = UMFOperation0<'n', Lumora::Page>;
template <>
void PageNotifyOperation::run();

// Tells a page's listeners that the attributes of one of its scribbles changed.
using ScribbleNotifyOperation = UMFOperation1<'n', Lumora::Page, Lumora::Scribble>;
template <>
void ScribbleNotifyOperation::run();
