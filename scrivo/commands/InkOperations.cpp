/*
 * Carries out and reverses edits to pages, scribbles, page sets, highlights and ink looks, one
 * small change per operation. Where apply() overwrites or removes something, the old value waits
 * in saved_ for undo(); inserts and page operations work from what they were built with. An undo
 * by index holds only if later changes to the same list have been undone first, since those may
 * have shifted positions.
 */
#include "scrivo/commands/InkOperations.h"

// Each apply() saves what it finds at that moment, so a redo keeps the state
// found at the redo.

template <>
void SetScribbleAttributesOperation::apply() {
    saved_ = target_.getAttributes();
    target_.setAttributes(value_);
}

template <>
void SetScribbleAttributesOperation::undo() {
    target_.setAttributes(saved_);
}

template <>
void SetPageAttributesOperation::apply() {
    saved_ = target_.getAttributes();
    target_.setAttributes(value_);
}

template <>
void SetPageAttributesOperation::undo() {
    target_.setAttributes(saved_);
}

template <>
void AddScribbleOperation::apply() {
    // The count before the append is the index the new scribble gets: on a page with 3 scribbles
    // it lands at index 3.
    saved_ = target_.scribbleCount();
    target_.addScribble(value_);
}

template <>
void AddScribbleOperation::undo() {
    target_.deleteScribbleAt(saved_);
}

template <>
void DeleteScribbleOperation::apply() {
    // Must be read before the deletion, after which this index names the next scribble or none.
    saved_ = target_.scribbleAt(value_);
    target_.deleteScribbleAt(value_);
}

template <>
void DeleteScribbleOperation::undo() {
    target_.insertScribbleAt(saved_, value_);
}

template <>
void InsertScribbleOperation::apply() {
    target_.insertScribbleAt(value_, index_);
}

template <>
void InsertScribbleOperation::undo() {
    target_.deleteScribbleAt(index_);
}

template <>
void DeletePageOperation::apply() {
    target_.deletePageAt(index_);
}

template <>
void DeletePageOperation::undo() {
    // The page comes from the constructor, not from apply(), so value_ must be the page that stood
    // at index_.
    target_.insertPageAt(value_, index_);
}

template <>
void InsertPageOperation::apply() {
    target_.insertPageAt(value_, index_);
}

template <>
void InsertPageOperation::undo() {
    target_.deletePageAt(index_);
}

template <>
void InsertRegionOperation::apply() {
    target_->insertHighlightAt(value_, index_);
}

template <>
void InsertRegionOperation::undo() {
    target_->deleteHighlightAt(index_);
}

template <>
void RemoveRegionOperation::apply() {
    saved_ = target_->highlightAt(value_);
    target_->deleteHighlightAt(value_);
}

template <>
void RemoveRegionOperation::undo() {
    target_->insertHighlightAt(saved_, value_);
}

template <>
void SetInkColorOperation::apply() {
    saved_ = target_->getColor();
    target_->setColor(value_);
}

template <>
void SetInkColorOperation::undo() {
    target_->setColor(saved_);
}

template <>
void SetInkWidthOperation::apply() {
    saved_ = target_->getWidth();
    target_->setWidth(value_);
}

template <>
void SetInkWidthOperation::undo() {
    target_->setWidth(saved_);
}

template <>
void PageNotifyOperation::run() {
    target_.notifyAttributeChanged();
}

template <>
void ScribbleNotifyOperation::run() {
    target_.notifyScribbleAttributeChanged(value_);
}
