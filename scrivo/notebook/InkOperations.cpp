#include "scrivo/notebook/InkOperations.h"

template <>
void SetScribbleAttributesOperation::apply() {
    saved_ = target_.getAttributes();
    target_.setAttributes(value_);
}

template <>
void SetScribbleAttributesOperation::undo() {
    target_.setAttributes(saved_);
}
