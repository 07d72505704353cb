#include "scrivo/notebook/InkOperations.h"

#include <gtest/gtest.h>

#include "lumcore/attributes/Attribute.h"

namespace {

using Lumora::AttributeSet;
using Lumora::Handle;

class Tag : public Lumora::Attribute {
public:
    Handle<Lumora::Attribute> clone() override { return Lumora::makeHandle<Tag>(); }
    Handle<Lumora::Attribute> deepclone() override { return Lumora::makeHandle<Tag>(); }
    const char* getAttributeName() const override { return "Tag"; }
};

// The first attribute of the scribble's set, to compare by identity.
Handle<Lumora::Attribute> firstAttribute(const Lumora::Scribble& scribble) {
    return scribble.getAttributes().getAttributeOfClass("Tag");
}

TEST(SetScribbleAttributesOperationTest, SavesOnEveryApplyAndRestoresOnUndo) {
    Lumora::Scribble scribble(1);
    const auto before = Lumora::makeHandle<Tag>();
    AttributeSet original;
    original.addAttribute(before);
    scribble.setAttributes(original);

    const auto after = Lumora::makeHandle<Tag>();
    AttributeSet replacement;
    replacement.addAttribute(after);
    SetScribbleAttributesOperation operation(scribble, replacement);

    operation.apply();
    EXPECT_EQ(firstAttribute(scribble).get(), after.get());
    operation.undo();
    EXPECT_EQ(firstAttribute(scribble).get(), before.get());

    // A redo saves what it finds then, and a clone acts on the same scribble.
    const auto redone = operation.clone();
    redone->apply();
    EXPECT_EQ(firstAttribute(scribble).get(), after.get());
    redone->undo();
    EXPECT_EQ(firstAttribute(scribble).get(), before.get());
}

}  // namespace
