/*
 * Turns operations on the selected scribbles into commands for the history of the item they belong
 * to. Selecting records the item, and later edits combine it with the page and scribbles kept by
 * the base class. Ink edits are gated on folder_, whereas adding or changing a label needs just
 * item_. Hiding ink in a pad takes another road: it calls the client interfaces directly and
 * submits no command to the history.
 */
#include "scrivo/views/CQVSelectionSet.h"

#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/pad/PadPage.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/labels/CQVLabel.h"
#include "quenby/client/QuenbyClient.h"
#include "scrivo/commands/InkCommands.h"
#include "scrivo/commands/LabelCommands.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;
namespace com = zoq::platform::com;
namespace client = quenby::client;

// Both handles are set together so that they describe the same item. folder_ comes out null when
// the item is not a ScrivelloFolder, and that null is what makes the ink edits return 0 for it.
void CQVSelectionSet::SetItem(const Lumora::Handle<DataModelItem>& item) {
    item_ = item;
    folder_ = Lumora::Handle<ScrivelloFolder>(item);
}

int CQVSelectionSet::SelectInBox(const Lumora::Page& page,
                                 const Lumora::Handle<DataModelItem>& item,
                                 const Lumora::BoundingBox& box) {
    // The item is stored even if the box then selects nothing. It has to be the owner of the page,
    // because the commands are built from both.
    SetItem(item);
    return CSelectionSet::SelectInBox(page, box);
}

int CQVSelectionSet::SelectScribbles(const Lumora::Page& page,
                                     const Lumora::Handle<DataModelItem>& item,
                                     Lumora::ScribbleSet& scribbles) {
    SetItem(item);
    return CSelectionSet::SelectScribbles(page, scribbles);
}

// Takes ownership of the command, which is destroyed unused when the item has no history. The
// history reports success as 0, hence the comparison.
bool CQVSelectionSet::Submit(DataModelItem& item, std::unique_ptr<Command> command) {
    CommandHistory* history = item.getHistory();
    if (history == nullptr) {
        return false;
    }
    return history->submit(std::move(command)) == 0;
}

int CQVSelectionSet::MoveItems(const Lumora::Point& offset) {
    if (!folder_) {
        return 0;
    }
    const std::vector<int> indices = GetSelectedIndices();
    Submit(*folder_,
           std::make_unique<MoveInkCommand>(
               nullptr, item_, page(), std::vector<std::int32_t>(indices.begin(), indices.end()),
               offset, GetBounds(), nullptr));
    return 1;
}

int CQVSelectionSet::DeleteItems() {
    if (!folder_) {
        return 0;
    }
    // The scribbles and their bounds are collected as arguments, before the command runs, while
    // the selection still describes them.
    Submit(*folder_, std::make_unique<ScribbleRemoveCommand>(nullptr, item_, page(),
                                                             GetSelectedScribbles(), GetBounds()));
    return 1;
}

int CQVSelectionSet::ApplyColor(const Lumora::Color& color) {
    if (!folder_ || IsEmpty()) {
        return 0;
    }
    // If the selection shares one colour, the first scribble stands for the rest, and asking for
    // that same colour leaves no empty undo step. -1 is taken as no common colour: with a red and
    // a blue scribble, asking for red still submits a command although the first is red already.
    if (GetCommonColor() != -1 &&
        EffectiveColor(GetItems().front()->scribble) == PackColor(color)) {
        return 0;
    }
    Submit(*folder_, std::make_unique<ColorChangeCommand>(nullptr, item_, page(),
                                                          GetSelectedScribbles(), color));
    return 1;
}

int CQVSelectionSet::ApplyWidth(int width) {
    if (!folder_ || IsEmpty()) {
        return 0;
    }
    // Same shortcut as for the colour, but here 0 marks the lack of a common width.
    if (GetCommonWidth() != 0 && EffectiveWidth(GetItems().front()->scribble) == width) {
        return 0;
    }
    Submit(*folder_, std::make_unique<WidthChangeCommand>(nullptr, item_, page(),
                                                          GetSelectedScribbles(), width));
    return 1;
}

// Works on the rectangle around the selection, not on the scribbles: one region with the default
// colour is added for it, or the removal command is given the same bounds.
int CQVSelectionSet::ApplyHighlight(bool on) {
    if (!folder_) {
        return 0;
    }
    if (on) {
        Submit(*folder_, std::make_unique<HighlightRegionAddCommand>(
                             nullptr, item_, page(),
                             Lumora::makeHandle<Lumora::HighlightRegion>(
                                 GetBounds(), Lumora::HighlightRegion::defaultColor)));
    } else {
        Submit(*folder_, std::make_unique<HighlightRegionsRemoveCommand>(nullptr, item_, page(),
                                                                         GetBounds()));
    }
    return 1;
}

// Looks at the first selected scribble and ignores the others. An attribute found by type name is
// returned without a check that it is a label, so a caller that needs one must convert the handle
// and test it, as RemoveLabel does.
Lumora::Handle<Lumora::Attribute> CQVSelectionSet::FindLabel(CQVLabel* label) const {
    if (IsEmpty()) {
        return {};
    }
    const Lumora::Scribble first = GetPage().scribbleAt(GetItems().front()->index);
    const Lumora::AttributeSet attributes = first.getAttributes();
    if (label != nullptr) {
        const char* typeName = label->GetAttributeClassName();
        return typeName != nullptr ? attributes.getAttributeOfClass(typeName)
                                   : Lumora::Handle<Lumora::Attribute>();
    }
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        Lumora::Handle<Lumora::Attribute> attribute = e.getItem();
        if (Lumora::Handle<Lumora::LabelAttribute>(attribute)) {
            return attribute;
        }
    }
    return {};
}

int CQVSelectionSet::ApplyLabel(CQVLabel* label, int alternatives) {
    if (!item_ || label == nullptr) {
        return 0;
    }
    const Lumora::Handle<Lumora::LabelAttribute> existing(FindLabel(nullptr));
    std::vector<std::string> candidates;
    // The existing text goes first and is skipped among the recognized ones. With Menu as the
    // label and Menu, Venue recognized, the editor is offered Menu, Venue.
    if (existing) {
        candidates.push_back(existing->getText());
    }
    if (alternatives > 0) {
        std::vector<std::string> recognized;
        MarrinManager::instance().recognize(GetSelectedScribbles(), recognized, alternatives);
        for (std::string& text : recognized) {
            if (!existing || text != existing->getText()) {
                candidates.push_back(std::move(text));
            }
        }
    }
    const CQVLabelEditResult edited =
        label->EditAttribute(Lumora::Handle<Lumora::Attribute>(existing), &candidates);
    const Lumora::Handle<Lumora::LabelAttribute> added(edited.first);
    if (!added) {
        return 0;
    }
    if (!existing) {
        Submit(*item_,
               std::make_unique<LabelAddCommand>(nullptr, item_, page(), GetSelectedScribbles(),
                                                 Lumora::Handle<Lumora::Attribute>(added)));
        return 1;
    }
    // A second value of 0 from the editor means there is nothing to change, so no undo step is
    // made.
    if (edited.second == 0) {
        return 0;
    }
    // One undo step for the whole change.
    const CommandGroup group(zoq::platform::resourceString(kChangeLabelGroupString));
    // The group has to stay a named local until the return, so that both commands below fall
    // within its lifetime.
    const Lumora::Scribble first = GetPage().scribbleAt(GetItems().front()->index);
    // The display attribute is removed just when the new label has another attribute name; a
    // changed text under the same name keeps it. The std::string makes this a comparison of
    // characters, not of pointers.
    if (Lumora::InkDisplayAttribute::getInkDisplayAttribute(first) &&
        std::string(added->getAttributeName()) != existing->getAttributeName()) {
        Submit(*item_, std::make_unique<RemoveInkDisplayAttributeCommand>(nullptr, item_, page(),
                                                                          GetSelectedScribbles()));
    }
    // The change goes to the first scribble, the one the existing label was read from, while a new
    // label is added to the whole selection.
    Submit(*item_, std::make_unique<AttributeChangeCommand>(
                       nullptr, item_, page(), first, Lumora::Handle<Lumora::Attribute>(existing),
                       Lumora::Handle<Lumora::Attribute>(added)));
    return 1;
}

int CQVSelectionSet::RemoveLabel(const CQVLabelProxyArray& labels) {
    if (!folder_ || GetCount() != 1) {
        return 0;
    }
    // The order of the array decides which label goes when the scribble has several, since the
    // method returns after one removal.
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* type = labels.GetLabel(i);
        if (type == nullptr) {
            continue;
        }
        const Lumora::Handle<Lumora::Attribute> found = FindLabel(type);
        if (!Lumora::Handle<Lumora::LabelAttribute>(found)) {
            continue;
        }
        const Lumora::Scribble scribble = GetPage().scribbleAt(GetItems().front()->index);
        Submit(*folder_,
               std::make_unique<LabelRemoveCommand>(nullptr, item_, page(), scribble, found));
        return 1;
    }
    return 0;
}

void CQVSelectionSet::HideInPad() {
    const Lumora::Handle<ScrivelloPad> pad(item_);
    if (!pad) {
        return;
    }
    // A page index of -1 means there is no pad page to address, so the request stops before the
    // client is contacted.
    const std::int32_t pageIndex = Lumora::PadPage(GetPage()).getPageIndex();
    if (pageIndex == -1) {
        return;
    }
    // Failures on the way to the pad end the request quietly; only the
    // pad's own refusal is worth a message.
    std::shared_ptr<client::Application> application;
    if (com::FAILED(client::Application::Create(&application)) || !application) {
        return;
    }
    std::shared_ptr<client::Archive> archive;
    if (com::FAILED(application->get_Archive(&archive)) || !archive) {
        return;
    }
    std::vector<client::PadEntry> pads;
    if (com::FAILED(archive->ListPads(&pads))) {
        return;
    }
    for (const client::PadEntry& entry : pads) {
        if (entry.padNo != pad->getPadNumber()) {
            continue;
        }
        const std::vector<int> indices = GetSelectedIndices();
        const com::HRESULT hidden = entry.pad->HideInk(
            pageIndex,
            com::Variant::fromI4Array(std::vector<std::int32_t>(indices.begin(), indices.end())));
        // Three outcomes are told apart. A failure shows the message, S_OK clears the selection
        // because its ink is now hidden, and another success code such as S_FALSE leaves the
        // selection as it was.
        if (com::FAILED(hidden)) {
            ui::messageBox(zoq::platform::resourceString(kHideInkFailedString), ui::MB_OK);
        } else if (hidden == com::S_OK) {
            Clear();
        }
    }
}
