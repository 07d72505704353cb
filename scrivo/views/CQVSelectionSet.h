#pragma once

#include <memory>

#include "lumcore/base/Handle.h"
#include "lumcore/model/Attribute.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/undo/Command.h"
#include "scrivo/views/CSelectionSet.h"

class CQVLabel;
class CQVLabelProxyArray;

// A selection whose edits are undoable commands of the notebook's history.
// Edits need a notebook of the folders directory; label edits work on any
// item, so pad labels can be edited too.
class CQVSelectionSet : public CSelectionSet {
public:
    // Resource strings.
    static constexpr unsigned kChangeLabelGroupString = 2523;
    static constexpr unsigned kHideInkFailedString = 2565;

    using CSelectionSet::SelectInBox;
    using CSelectionSet::SelectScribbles;
    int SelectInBox(const Lumora::Page& page, const Lumora::Handle<DataModelItem>& item,
                    const Lumora::BoundingBox& box);
    int SelectScribbles(const Lumora::Page& page, const Lumora::Handle<DataModelItem>& item,
                        Lumora::ScribbleSet& scribbles);

    const Lumora::Handle<DataModelItem>& GetItem() const { return item_; }
    const Lumora::Handle<ScrivelloFolder>& GetFolder() const { return folder_; }

    // With a label object, the first selected scribble's attribute of its
    // type; without, that scribble's first label. Null when nothing fits.
    Lumora::Handle<Lumora::Attribute> FindLabel(CQVLabel* label) const;

    // Asks the label type's editor for a new or changed label, offering the
    // existing text and up to `alternatives` recognition results; 1 after a
    // command was submitted.
    virtual int ApplyLabel(CQVLabel* label, int alternatives);
    // Removes the one selected scribble's label of the first type that has
    // one; 0 unless exactly one scribble is selected.
    virtual int RemoveLabel(const CQVLabelProxyArray& labels);

    // Hides the selected scribbles of a pad page in the pad file, through the
    // transfer program; a refused request shows a message.
    void HideInPad();

protected:
    int MoveItems(const Lumora::Point& offset) override;
    int DeleteItems() override;
    int ApplyColor(const Lumora::Color& color) override;
    int ApplyWidth(int width) override;
    int ApplyHighlight(bool on) override;

private:
    void SetItem(const Lumora::Handle<DataModelItem>& item);
    // Runs `command` through the item's history; false when it failed.
    static bool Submit(DataModelItem& item, std::unique_ptr<Command> command);

    Lumora::Handle<DataModelItem> item_;
    Lumora::Handle<ScrivelloFolder> folder_;
};
