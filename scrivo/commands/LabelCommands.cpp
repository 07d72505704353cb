/*
 * Turns changes to labels, attributes and ink looks into lists of undoable operations. Each
 * command keeps its page, scribbles and other inputs from construction; perform() checks them
 * against the page as it is now, hands operations to add() and ends a successful change with one
 * change count for the item. Later steps of a perform() read the page and attributes as the
 * operations before them left them, so the order of the add() calls matters. The colour, width and
 * look-removal commands also build a list of notifications, one for each scribble changed, which
 * becomes their final operation.
 */
#include "scrivo/commands/LabelCommands.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Stroke.h"
#include "scrivo/commands/ChangeCountOperation.h"
#include "scrivo/commands/InkOperations.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

// String resource ids of the command names, loaded by nameOf() when a command is constructed.
constexpr unsigned kColorChangeName = 2513;
constexpr unsigned kWidthChangeName = 2514;
constexpr unsigned kRemoveInkDisplayName = 2515;
constexpr unsigned kAttributeChangeName = 2523;
constexpr unsigned kLabelAddName = 2536;
constexpr unsigned kLabelRemoveName = 2538;

CommandName nameOf(unsigned id) {
    return CommandName(LoadResourceString(id));
}

std::unique_ptr<Operation> setAttributes(const Lumora::Scribble& scribble,
                                         const Lumora::AttributeSet& set) {
    return std::make_unique<SetScribbleAttributesOperation>(scribble, set);
}

// Labels are matched by identity: an equal attribute is another label.
bool holds(const Lumora::AttributeSet& set, const Lumora::Handle<Lumora::Attribute>& attribute) {
    for (Lumora::AttributeEnumeration it(set); it.hasMore(); it.advance()) {
        if (it.getItem().get() == attribute.get()) {
            return true;
        }
    }
    return false;
}

// Compares strokes with their own ==, where holds() compares object addresses. The scan is linear
// and breakUp() may run it once per stroke.
bool contains(const Lumora::InkArray<Lumora::Stroke>& strokes, const Lumora::Stroke& stroke) {
    for (std::int32_t i = 0; i < strokes.size(); ++i) {
        if (strokes.at(i) == stroke) {
            return true;
        }
    }
    return false;
}

// The list must not be null. The constructors that fill notifications_ always create one, and
// perform() gives away only a copy, so this holds for the life of a command.
std::unique_ptr<NotificationList> copyOf(const std::unique_ptr<NotificationList>& list) {
    return std::make_unique<NotificationList>(*list);
}

}  // namespace

// A null operation is accepted and takes a slot; run() and the copy constructor step over it.
NotificationList::NotificationList(std::unique_ptr<FinalOperation> first) {
    members_.push_back(std::move(first));
}

// Clones each member, because the entries are uniquely owned and a copied command needs its own.
// Absent entries stay absent and the order is kept.
NotificationList::NotificationList(const NotificationList& other) : FinalOperation(other) {
    for (const auto& member : other.members_) {
        members_.push_back(member ? member->clone() : nullptr);
    }
}

void NotificationList::run() {
    for (const auto& member : members_) {
        if (member) {
            member->run();
        }
    }
}

// The scribble's notification is paired with the caller's final operation here, as the one
// scribble concerned is already known.
AttributeChangeCommand::AttributeChangeCommand(std::unique_ptr<FinalOperation> final,
                                               const Lumora::Handle<DataModelItem>& item,
                                               const Lumora::Page& page,
                                               const Lumora::Scribble& scribble,
                                               Lumora::Handle<Lumora::Attribute> remove,
                                               Lumora::Handle<Lumora::Attribute> add)
    : SimpleCommand(
          nameOf(kAttributeChangeName),
          std::make_unique<CompoundFinalOperation>(
              std::make_unique<ScribbleNotifyOperation>(page, scribble), std::move(final))),
      item_(linkTo(item)),
      page_(page),
      scribble_(scribble),
      remove_(std::move(remove)),
      add_(std::move(add)) {}

// Both edits go into one attribute set and one operation, so a replacement is undone in a single
// step. Removal comes first: if the same attribute is given for both, the scribble ends up with
// it. A null handle skips its half.
void AttributeChangeCommand::perform() {
    Lumora::AttributeSet attributes = scribble_.getAttributes();
    if (remove_) {
        attributes.removeAttribute(remove_);
    }
    if (add_) {
        attributes.addAttribute(add_);
    }
    add(setAttributes(scribble_, attributes));
    add(std::make_unique<ChangeCountOperation>(item_));
}

LabelAddCommand::LabelAddCommand(std::unique_ptr<FinalOperation> final,
                                 const Lumora::Handle<DataModelItem>& item,
                                 const Lumora::Page& page,
                                 const Lumora::InkArray<Lumora::Scribble>& scribbles,
                                 Lumora::Handle<Lumora::Attribute> label)
    : SimpleCommand(nameOf(kLabelAddName), std::move(final)),
      item_(linkTo(item)),
      page_(page),
      scribbles_(scribbles),
      label_(std::move(label)) {}

// Works in two passes, then inserts the union. The first pass checks that each scribble is on the
// page and strips the look from single strokes; the second finds the position and deletes the
// strokes left without attributes. Selected scribbles that have several strokes or still carry an
// attribute stay on the page beside the new one.
void LabelAddCommand::perform() {
    if (scribbles_.size() == 0) {
        setError(1);
        return;
    }
    // A single stroke joining the labelled scribble loses its own look, so
    // that it is absorbed instead of staying on the page beside it.
    for (std::int32_t k = 0; k < scribbles_.size(); ++k) {
        const Lumora::Scribble& s = scribbles_.at(k);
        // indexOf() answers the scribble count for a scribble that is not on the page. Earlier
        // rounds may already have stripped looks, so undo() takes those changes back before the
        // command gives up.
        if (page_.indexOf(s) == page_.scribbleCount()) {
            setError(2);
            undo();
            return;
        }
        const auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(s);
        if (s.strokeCount() == 1 && display) {
            Lumora::AttributeSet attributes = s.getAttributes();
            attributes.removeAttributeSetOfClass(display->getAttributeName());
            add(setAttributes(s, attributes));
        }
    }
    // Starts one past the last index, so the first scribble found always lowers it or leaves it
    // equal.
    std::int32_t position = page_.scribbleCount();
    for (std::int32_t k = 0; k < scribbles_.size(); ++k) {
        const Lumora::Scribble& s = scribbles_.at(k);
        // The index is looked up afresh each round because deletions shift later scribbles down.
        // The minimum stays right: with selected strokes at 2 and 5, deleting the first moves the
        // second to 4, and the position remains 2. In the reverse order, deleting 5 leaves 2 where
        // it was.
        const std::int32_t i = page_.indexOf(s);
        position = std::min(position, i);
        // Relies on the first pass: a lone stroke that had nothing but its look is empty by now.
        // One that carries a label is not empty and is kept.
        if (s.strokeCount() == 1 && s.getAttributes().isEmpty()) {
            add(std::make_unique<DeleteScribbleOperation>(page_, i));
        }
    }
    // The union gets a new attribute set with only the label, so no look or label of the selected
    // scribbles passes to it.
    Lumora::Scribble labelled = Lumora::unionOf(std::int64_t{std::time(nullptr)}, scribbles_);
    Lumora::AttributeSet attributes;
    attributes.addAttribute(label_);
    labelled.setAttributes(attributes);
    add(std::make_unique<InsertScribbleOperation>(page_, labelled, position));
    add(std::make_unique<ChangeCountOperation>(item_));
}

LabelRemoveCommand::LabelRemoveCommand(std::unique_ptr<FinalOperation> final,
                                       const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::Page& page, const Lumora::Scribble& scribble,
                                       Lumora::Handle<Lumora::Attribute> label)
    : SimpleCommand(nameOf(kLabelRemoveName), std::move(final)),
      item_(linkTo(item)),
      page_(page),
      scribble_(scribble),
      label_(std::move(label)) {}

// Refuses with error 1 if the scribble has left the page and with error 2 if it does not hold this
// label. Both checks precede the first add(), so there is nothing to undo.
void LabelRemoveCommand::perform() {
    const std::int32_t i = page_.indexOf(scribble_);
    if (i == page_.scribbleCount()) {
        setError(1);
        return;
    }
    Lumora::AttributeSet attributes = scribble_.getAttributes();
    if (attributes.isEmpty() || !holds(attributes, label_)) {
        setError(2);
        return;
    }
    const std::int32_t count = attributes.attributeCount();
    const auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble_);
    // Asks whether another attribute besides the label and the look remains. Two labels without a
    // look (2, no display) or two labels with one (3) keep the scribble whole; a label alone (1)
    // or a label with a look (2, display) breaks it up.
    if (count > 2 || (count == 2 && !display)) {
        attributes.removeAttribute(label_);
        add(setAttributes(scribble_, attributes));
    } else {
        breakUp(i, display);
    }
    add(std::make_unique<ChangeCountOperation>(item_));
}

void LabelRemoveCommand::breakUp(std::int32_t index,
                                 const Lumora::Handle<Lumora::InkDisplayAttribute>& display) {
    // Taken before the scribble is deleted, so that the strokes it shares with others still count
    // as shared.
    const Lumora::InkArray<Lumora::Stroke> shared = page_.getSharedStrokes();
    add(std::make_unique<DeleteScribbleOperation>(page_, index));
    Lumora::AttributeSet look;
    if (display) {
        look.addAttribute(display);
    }
    const bool sharedScribble = scribble_.getSharingCount() > 0;
    const Lumora::InkArray<Lumora::Stroke> strokes = scribble_.strokes();
    // Advances only for strokes that are inserted, which keeps them in stroke order from the old
    // scribble's place. From index 4, three strokes with the middle one skipped give new scribbles
    // at 4 and 5.
    std::int32_t position = index;
    for (std::int32_t k = 0; k < strokes.size(); ++k) {
        const Lumora::Stroke& stroke = strokes.at(k);
        // A stroke with sharing count 0 always gets its own scribble. So does one with count 1
        // when the scribble itself is shared, as that one share is not taken for another holder.
        // Otherwise the stroke is skipped if it is among the page's shared strokes.
        const std::int32_t sharing = stroke.getSharingCount();
        // A stroke that another scribble on the page still holds stays there.
        if (sharing != 0 && !(sharedScribble && sharing == 1) && contains(shared, stroke)) {
            continue;
        }
        Lumora::Scribble single(stroke.getTimestamp(), stroke);
        if (display) {
            // Each stroke gets its own clone of the look, because colour and width changes alter
            // the attribute object in place and would otherwise reach all the siblings. The
            // scribble is not on the page yet, so this needs no operation of its own.
            single.setAttributes(look.deepclone());
        }
        add(std::make_unique<InsertScribbleOperation>(page_, single, position));
        ++position;
    }
}

// The base class gets only the name; the caller's final operation becomes the first entry of the
// list that perform() copies and extends.
InkDisplayAttributeCommand::InkDisplayAttributeCommand(
    CommandName name, std::unique_ptr<FinalOperation> final,
    const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
    const Lumora::InkArray<Lumora::Scribble>& scribbles)
    : SimpleCommand(std::move(name)),
      notifications_(std::make_unique<NotificationList>(std::move(final))),
      item_(linkTo(item)),
      page_(page),
      scribbles_(scribbles) {}

InkDisplayAttributeCommand::InkDisplayAttributeCommand(const InkDisplayAttributeCommand& other)
    : SimpleCommand(other),
      notifications_(copyOf(other.notifications_)),
      item_(other.item_),
      page_(other.page_),
      scribbles_(other.scribbles_) {}

void InkDisplayAttributeCommand::perform() {
    // Extends a copy, so notifications_ keeps only the caller's operation and a clone or another
    // run does not inherit this run's scribbles.
    auto notifications = copyOf(notifications_);
    for (std::int32_t k = 0; k < scribbles_.size(); ++k) {
        const Lumora::Scribble& s = scribbles_.at(k);
        auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(s);
        // A scribble without a look first gets a new attribute, and the change below is then made
        // on that same object. The attachment is an operation too, so undo restores the set
        // without it.
        if (!display) {
            display = Lumora::makeHandle<Lumora::InkDisplayAttribute>();
            Lumora::AttributeSet attributes = s.getAttributes();
            attributes.setAttributeOfClass(display);
            add(setAttributes(s, attributes));
        }
        add(makeChangeOperation(display));
        notifications->append(std::make_unique<ScribbleNotifyOperation>(page_, s));
    }
    add(std::make_unique<ChangeCountOperation>(item_));
    setFinalOperation(std::move(notifications));
}

ColorChangeCommand::ColorChangeCommand(std::unique_ptr<FinalOperation> final,
                                       const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::Page& page,
                                       const Lumora::InkArray<Lumora::Scribble>& scribbles,
                                       const Lumora::Color& color)
    : InkDisplayAttributeCommand(nameOf(kColorChangeName), std::move(final), item, page, scribbles),
      color_(color) {}

// Called once per scribble, so each operation saves the colour of its own attribute and a
// selection of mixed colours is restored correctly.
std::unique_ptr<Operation> ColorChangeCommand::makeChangeOperation(
    const Lumora::Handle<Lumora::InkDisplayAttribute>& attribute) const {
    return std::make_unique<SetInkColorOperation>(attribute, color_);
}

WidthChangeCommand::WidthChangeCommand(std::unique_ptr<FinalOperation> final,
                                       const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::Page& page,
                                       const Lumora::InkArray<Lumora::Scribble>& scribbles,
                                       std::int32_t width)
    : InkDisplayAttributeCommand(nameOf(kWidthChangeName), std::move(final), item, page, scribbles),
      width_(width) {}

std::unique_ptr<Operation> WidthChangeCommand::makeChangeOperation(
    const Lumora::Handle<Lumora::InkDisplayAttribute>& attribute) const {
    return std::make_unique<SetInkWidthOperation>(attribute, width_);
}

RemoveInkDisplayAttributeCommand::RemoveInkDisplayAttributeCommand(
    std::unique_ptr<FinalOperation> final, const Lumora::Handle<DataModelItem>& item,
    const Lumora::Page& page, const Lumora::InkArray<Lumora::Scribble>& scribbles)
    : SimpleCommand(nameOf(kRemoveInkDisplayName)),
      notifications_(std::make_unique<NotificationList>(std::move(final))),
      item_(linkTo(item)),
      page_(page),
      scribbles_(scribbles) {}

RemoveInkDisplayAttributeCommand::RemoveInkDisplayAttributeCommand(
    const RemoveInkDisplayAttributeCommand& other)
    : SimpleCommand(other),
      notifications_(copyOf(other.notifications_)),
      item_(other.item_),
      page_(other.page_),
      scribbles_(other.scribbles_) {}

// Scribbles without a look are neither changed nor notified.
void RemoveInkDisplayAttributeCommand::perform() {
    auto notifications = copyOf(notifications_);
    bool removed = false;
    for (std::int32_t k = 0; k < scribbles_.size(); ++k) {
        const Lumora::Scribble& s = scribbles_.at(k);
        const auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(s);
        if (!display) {
            continue;
        }
        Lumora::AttributeSet attributes = s.getAttributes();
        attributes.removeAttributeOfClass(display->getAttributeName());
        add(setAttributes(s, attributes));
        notifications->append(std::make_unique<ScribbleNotifyOperation>(page_, s));
        removed = true;
    }
    // With nothing removed, the command ends without a change count and without setting a final
    // operation, so the caller's operation in the list is not handed on either.
    if (!removed) {
        return;
    }
    add(std::make_unique<ChangeCountOperation>(item_));
    setFinalOperation(std::move(notifications));
}
