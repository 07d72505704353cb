// Filing pad pages from the thumbnails, and finding a notebook page's origin
// in the pads.
#include <map>
#include <string>
#include <vector>

#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "scrivo/commands/FilePagesCommand.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CThumbnailFrame.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr std::int32_t kFiledRoom = 10;

// The first pad, from `first` on, whose pages hold the page `origin` names,
// with the page's position there; `accept` narrows the pads looked at.
template <class Accept>
std::pair<Lumora::Handle<ScrivelloPad>, int> findOrigin(const Lumora::Handle<ArchivePad>& first,
                                                        const Lumora::Bytes& origin,
                                                        Accept accept) {
    for (Lumora::Handle<ArchivePad> each = first; each; each = each->getNext()) {
        auto* pad = dynamic_cast<ScrivelloPad*>(each.get());
        if (pad == nullptr || !accept(*pad)) {
            continue;
        }
        const Lumora::PageSet pages = pad->getPageSet();
        const int index = pages.indexOf(origin);
        if (index >= 0 && index < pages.pageCount()) {
            return {Lumora::Handle<ScrivelloPad>(pad), index};
        }
    }
    return {{}, -1};
}

}  // namespace

std::string CThumbnailFrame::PadDisplayName(const Lumora::Handle<ArchivePad>& pad) {
    return GetLocationDisplayName(pad->getLocation());
}

void CThumbnailFrame::OnFileSelectedPages() {
    Lumora::PageSet pages;
    GetSelectedPages(pages);
    FilePages(pages);
}

void CThumbnailFrame::OnFileUnfiledPages() {
    const Lumora::Handle<DataModelItem> item = ActiveItem();
    auto* pad = dynamic_cast<ScrivelloPad*>(item.get());
    if (pad == nullptr) {
        return;
    }
    const Lumora::PadPageSet all = pad->getPadPageSet();
    Lumora::PageSet unfiled;
    for (int i = 0; i < all.pageCount(); ++i) {
        const Lumora::PadPage page(all.pageAt(i));
        if (page.getPageIndex() != -1 && !pad->isPageFiled(i)) {
            unfiled.addPage(page);
        }
    }
    FilePages(unfiled);
}

void CThumbnailFrame::FilePages(const Lumora::PageSet& pages) {
    CScrivoDoc* doc = ScrivoDocument();
    const Lumora::Handle<DataModelItem> item = ActiveItem();
    auto* pad = dynamic_cast<ScrivelloPad*>(item.get());
    FolderList* folders = doc != nullptr ? doc->GetFolderList() : nullptr;
    PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    if (pad == nullptr || folders == nullptr || pads == nullptr) {
        return;
    }
    // Byte order: names that differ only in case are two groups.
    std::map<std::string, Lumora::InkArray<Lumora::Page>> groups;
    for (int i = 0; i < pages.pageCount(); ++i) {
        const Lumora::PadPage page(pages.pageAt(i));
        groups[page.getPageName()].add(page);
    }
    Lumora::InkArray<Lumora::Page> filed;
    filed.setCapacity(kFiledRoom);
    // The user's "to all" answers hold for every group.
    bool noToAll = false;
    bool yesToAll = false;
    const std::string source = PadDisplayName(Lumora::Handle<ArchivePad>(pad));
    for (auto& [name, group] : groups) {
        const Lumora::Handle<ScrivelloFolder> target = FindFilingFolder(*doc, *folders, name);
        if (!target) {
            continue;  // these pages stay unfiled
        }
        doc->InsertPages(group, Lumora::Handle<DataModelItem>(target), source, filed, noToAll,
                         yesToAll);
    }
    if (filed.size() == 0) {
        return;
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): item holds the pad; the count is missed
    if (CommandHistory* history = pad->getHistory()) {
        history->submit(
            std::make_unique<FilePagesCommand>(pads, Lumora::Handle<ScrivelloPad>(pad), filed));
    }
    doc->updateAllViews(nullptr, 0, nullptr);
}

void CThumbnailFrame::OnReplaceWithOrigin() {
    CScrivoDoc* doc = ScrivoDocument();
    const Lumora::Handle<DataModelItem> notebook = ActiveItem();
    PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    Lumora::Page page;
    int pageIndex = 0;
    if (pads == nullptr || dynamic_cast<ScrivelloFolder*>(notebook.get()) == nullptr ||
        !SingleSelected(page, pageIndex)) {
        return;
    }
    const std::int64_t created = page.getCreateDate();
    // A pad that started after the page was made cannot have been its source.
    // A named pair rather than a structured binding, as in OnLocateOrigin.
    const auto origin =
        findOrigin(pads->getFirstPad(), page.getOriginID(),
                   [created](const ScrivelloPad& each) { return each.getStartTime() <= created; });
    const Lumora::Handle<ScrivelloPad>& pad = origin.first;
    if (!pad) {
        ui::messageBox(zoq::platform::resourceString(kOriginMissing), ui::MB_OK, {}, this);
        return;
    }
    CommandHistory* history = notebook->getHistory();
    if (history == nullptr) {
        return;
    }
    history->submit(std::make_unique<ReplacePageCommand>(
        notebook, pad->getPageSet().pageAt(origin.second), pageIndex));
    doc->setModifiedFlag(true);
    doc->updateAllViews(nullptr, 0, nullptr);
}

void CThumbnailFrame::OnLocateOrigin() {
    CScrivoDoc* doc = ScrivoDocument();
    PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    Lumora::Page page;
    int pageIndex = 0;
    if (pads == nullptr || !ActiveIsNotebook() || !SingleSelected(page, pageIndex)) {
        return;
    }
    // A named pair rather than a structured binding: the analyzer loses the
    // handle's value through the binding and reports its release as garbage.
    const auto origin = findOrigin(pads->getFirstPad(), page.getOriginID(),
                                   [](const ScrivelloPad&) { return true; });
    const Lumora::Handle<ScrivelloPad>& pad = origin.first;
    if (!pad) {
        ui::messageBox(zoq::platform::resourceString(kOriginNotFound), ui::MB_OK, {}, this);
        return;
    }
    const std::string text = zoq::platform::formatMessage(
        zoq::platform::resourceString(kOriginLocation),
        {PadDisplayName(Lumora::Handle<ArchivePad>(pad.get())), origin.second + 1});
    ui::messageBox(text, ui::MB_OK, {}, this);
}
