/*
 * Carries out and takes back the single steps on scribbles and pages. In each apply() and undo()
 * pair, undo() reverses the last apply() on target_, from state kept in saved_ or from values the
 * operation already held. An index fits only while target_ is as apply() left it, so later changes
 * must be undone first.
 */
#include "scrivo/notebook/InkOperations.h"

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
    // The count before the append is the new scribble's index: with 3 scribbles, 3 is saved and
    // undo() deletes at 3.
    saved_ = target_.scribbleCount();
    target_.addScribble(value_);
}

template <>
void AddScribbleOperation::undo() {
    target_.deleteScribbleAt(saved_);
}

template <>
void DeleteScribbleOperation::apply() {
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
    // Nothing is saved here: undo() puts back the page already held in value_.
    target_.deletePageAt(index_);
}

template <>
void DeletePageOperation::undo() {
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
void PageNotifyOperation::run() {
    target_.notifyAttributeChanged();
}

template <>
void ScribbleNotifyOperation::run() {
    target_.notifyScribbleAttributeChanged(value_);
}
