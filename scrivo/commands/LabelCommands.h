#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Color.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/undo/Command.h"

// Final operations run in order; the list grows while a command performs.
class NotificationList : public FinalOperation {
public:
    explicit NotificationList(std::unique_ptr<FinalOperation> first);
    NotificationList(const NotificationList& other);

    void append(std::unique_ptr<FinalOperation> operation) {
        members_.push_back(std::move(operation));
    }
    void run() override;
    std::unique_ptr<FinalOperation> clone() const override {
        return std::make_unique<NotificationList>(*this);
    }

private:
    std::vector<std::unique_ptr<FinalOperation>> members_;  // entries may be absent
};

// Replaces one attribute of a scribble by another, or only removes or adds one.
class AttributeChangeCommand : public SimpleCommand {
public:
    AttributeChangeCommand(std::unique_ptr<FinalOperation> final,
                           const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                           const Lumora::Scribble& scribble,
                           Lumora::Handle<Lumora::Attribute> remove,
                           Lumora::Handle<Lumora::Attribute> add);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<AttributeChangeCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::Scribble scribble_;
    Lumora::Handle<Lumora::Attribute> remove_;
    Lumora::Handle<Lumora::Attribute> add_;
};

// Labels a selection: one new scribble holding all of it carries the label
// and takes the place of the earliest selected one; loose single strokes are
// absorbed into it.
class LabelAddCommand : public SimpleCommand {
public:
    LabelAddCommand(std::unique_ptr<FinalOperation> final,
                    const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                    const Lumora::InkArray<Lumora::Scribble>& scribbles,
                    Lumora::Handle<Lumora::Attribute> label);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<LabelAddCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::InkArray<Lumora::Scribble> scribbles_;
    Lumora::Handle<Lumora::Attribute> label_;
};

// Removes a label (this very attribute object) from a scribble; a scribble
// left with no other label breaks up into its strokes.
class LabelRemoveCommand : public SimpleCommand {
public:
    LabelRemoveCommand(std::unique_ptr<FinalOperation> final,
                       const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                       const Lumora::Scribble& scribble, Lumora::Handle<Lumora::Attribute> label);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<LabelRemoveCommand>(*this);
    }

protected:
    void perform() override;

private:
    void breakUp(std::int32_t index, const Lumora::Handle<Lumora::InkDisplayAttribute>& display);

    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::Scribble scribble_;
    Lumora::Handle<Lumora::Attribute> label_;
};

// Changes the ink display attribute of every selected scribble in place,
// giving one to a scribble that has none; the page hears of each scribble on
// execute, undo and redo.
class InkDisplayAttributeCommand : public SimpleCommand {
public:
    InkDisplayAttributeCommand(const InkDisplayAttributeCommand& other);

protected:
    InkDisplayAttributeCommand(CommandName name, std::unique_ptr<FinalOperation> final,
                               const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                               const Lumora::InkArray<Lumora::Scribble>& scribbles);

    void perform() override;
    virtual std::unique_ptr<Operation> makeChangeOperation(
        const Lumora::Handle<Lumora::InkDisplayAttribute>& attribute) const = 0;

private:
    std::unique_ptr<NotificationList> notifications_;
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::InkArray<Lumora::Scribble> scribbles_;
};

class ColorChangeCommand : public InkDisplayAttributeCommand {
public:
    ColorChangeCommand(std::unique_ptr<FinalOperation> final,
                       const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                       const Lumora::InkArray<Lumora::Scribble>& scribbles,
                       const Lumora::Color& color);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<ColorChangeCommand>(*this);
    }

protected:
    std::unique_ptr<Operation> makeChangeOperation(
        const Lumora::Handle<Lumora::InkDisplayAttribute>& attribute) const override;

private:
    Lumora::Color color_;
};

class WidthChangeCommand : public InkDisplayAttributeCommand {
public:
    WidthChangeCommand(std::unique_ptr<FinalOperation> final,
                       const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                       const Lumora::InkArray<Lumora::Scribble>& scribbles, std::int32_t width);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<WidthChangeCommand>(*this);
    }

protected:
    std::unique_ptr<Operation> makeChangeOperation(
        const Lumora::Handle<Lumora::InkDisplayAttribute>& attribute) const override;

private:
    std::int32_t width_;
};

// Returns the selection to the default ink look. Finding nothing to remove
// still makes an (empty) undo step.
class RemoveInkDisplayAttributeCommand : public SimpleCommand {
public:
    RemoveInkDisplayAttributeCommand(std::unique_ptr<FinalOperation> final,
                                     const Lumora::Handle<DataModelItem>& item,
                                     const Lumora::Page& page,
                                     const Lumora::InkArray<Lumora::Scribble>& scribbles);
    RemoveInkDisplayAttributeCommand(const RemoveInkDisplayAttributeCommand& other);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<RemoveInkDisplayAttributeCommand>(*this);
    }

protected:
    void perform() override;

private:
    std::unique_ptr<NotificationList> notifications_;
    DataModelItem::Link item_;
    Lumora::Page page_;
    Lumora::InkArray<Lumora::Scribble> scribbles_;
};
