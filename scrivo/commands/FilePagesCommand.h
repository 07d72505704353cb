#pragma once

#include <memory>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/undo/Command.h"

class PadList;

// Marks pages of a pad as filed into a notebook; the pad list's listeners
// hear of the pad after execute, undo and redo.
class FilePagesCommand : public SimpleCommand {
public:
    // The pad list is not owned and must outlive the command.
    FilePagesCommand(PadList* padList, const Lumora::Handle<ScrivelloPad>& pad,
                     const Lumora::InkArray<Lumora::Page>& pages);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<FilePagesCommand>(*this);
    }

protected:
    void perform() override;

private:
    // The command lives in the pad's own history.
    DataModelItem::Link pad_;
    Lumora::InkArray<Lumora::Page> pages_;
};
