/*
 * Marks a list of pages as filed, one operation a page and the change count last, and leaves the
 * marks out when the pad's link yields no pad or the list is empty.
 */
#include "scrivo/commands/FilePagesCommand.h"

#include "lumcore/pad/PadPageSet.h"
#include "scrivo/commands/ChangeCountOperation.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

constexpr unsigned kFilePagesName = 2527;

}  // namespace

// The pad must not be null, since its link is taken here directly.
FilePagesCommand::FilePagesCommand(PadList* padList, const Lumora::Handle<ScrivelloPad>& pad,
                                   const Lumora::InkArray<Lumora::Page>& pages)
    : SimpleCommand(CommandName(LoadResourceString(kFilePagesName)),
                    std::make_unique<NotifyPadChangedOperation>(padList, pad->link())),
      pad_(pad->link()),
      pages_(pages) {}

void FilePagesCommand::perform() {
    const Lumora::Handle<ScrivelloPad> pad(pad_.get());
    if (pad && pages_.size() > 0) {
        const Lumora::PadPageSet padPages = pad->getPadPageSet();
        for (std::int32_t i = 0; i < pages_.size(); ++i) {
            // The operation takes a position in the pad's page set, not the page itself.
            add(std::make_unique<SetPageFiledOperation>(pad_, padPages.indexOf(pages_.at(i)),
                                                        true));
        }
    }
    add(std::make_unique<ChangeCountOperation>(pad_));
}
