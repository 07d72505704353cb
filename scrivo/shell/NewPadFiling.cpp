// The filing of newly finished pads into notebooks by page name.
#include <map>
#include <stack>

#include "lumcore/pad/PadPage.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/QVRegKey.h"
#include "scrivo/commands/FilePagesCommand.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr const char* kArchiveKey = "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\Archive";
constexpr const char* kLastActivePad = "Last Active Pad";
constexpr int kFileByName = CProcessNewpadsDlg::kFileByName;
constexpr int kCancel = ui::IDCANCEL;
constexpr unsigned kLivePadSource = 2556;

// The number of the live pad when the filing last ran (0 when never), after
// storing the live pad's number for the next run: a pad is offered once.
std::int32_t advanceLastActivePad(std::int32_t livePad) {
    namespace registry = zoq::platform::registry;
    CQVRegKey key;
    registry::DWORD disposition = 0;
    if (key.Create(registry::HKEY_LOCAL_MACHINE, kArchiveKey, nullptr,
                   registry::REG_OPTION_NON_VOLATILE, registry::KEY_ALL_ACCESS, nullptr,
                   &disposition) != registry::ERROR_SUCCESS) {
        // Without the key nothing is stored either, so every finished pad counts as new now and
        // again on the next run.
        return 0;
    }
    registry::DWORD last = 0;
    // A key just created has no value to read, so `last` stays 0; a failed read is also put back
    // to 0.
    if (disposition == registry::REG_OPENED_EXISTING_KEY &&
        key.QueryValue(last, kLastActivePad) != registry::ERROR_SUCCESS) {
        last = 0;
    }
    // The old number must be read before this write: with 4 stored and live pad 7, the call
    // returns 4 and leaves 7. The write happens before any dialog opens, so a cancelled pad is not
    // offered again next time.
    key.SetValue(registry::DWORD(livePad), kLastActivePad);
    return std::int32_t(last);
}

// The pages of one pad by page name, in byte order of the names.
using PageGroups = std::map<std::string, std::vector<Lumora::Page>>;

// Leaves out pages whose index is -1 and pages already filed. Pages with an empty name share one
// group, which sorts first.
PageGroups groupUnfiledPages(ScrivelloPad& pad) {
    PageGroups groups;
    const Lumora::PadPageSet pages = pad.getPadPageSet();
    for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
        const Lumora::PadPage page(pages.pageAt(i));
        if (page.getPageIndex() == -1 || pad.isPageFiled(i)) {
            continue;
        }
        groups[page.getPageName()].push_back(page);
    }
    return groups;
}

// The folder a group of pages goes to; empty when the user gives none.
Lumora::Handle<ScrivelloFolder> targetFolder(CScrivoDoc& document, FolderList& folders,
                                             const std::string& pageName, int answer) {
    // The caller has already dealt with cancel, so any other button sends every group to the
    // default folder. Filing by name may open a further dialog for each group.
    if (answer != kFileByName) {
        return folders.getDefaultFolder();
    }
    return FindFilingFolder(document, folders, pageName);
}

}  // namespace

void CMainFrame::RunNewPadFiling() {
    CScrivoDoc* document = ScrivoDocument();
    PadList* pads = document != nullptr ? document->GetPadList() : nullptr;
    FolderList* folders = document != nullptr ? document->GetFolderList() : nullptr;
    // A missing document leaves both lists null, so the single test below covers it; a live pad
    // also proves that `pads` is not null.
    const Lumora::Handle<ArchivePad> live =
        pads != nullptr ? pads->getLivePad() : Lumora::Handle<ArchivePad>();
    if (folders == nullptr || !live) {
        return;
    }
    const std::int32_t last = advanceLastActivePad(live->getPadNumber());
    bool filedAny = false;
    bool noToAll = false;
    bool yesToAll = false;
    for (Lumora::Handle<ArchivePad> each = pads->getFirstPad(); each; each = each->getNext()) {
        auto* pad = dynamic_cast<ScrivelloPad*>(each.get());
        // The range includes `last` and excludes the live pad. With last 4 and live 7, pads 4, 5
        // and 6 are offered: pad 4 was the live one at the previous run and was left out then, as
        // pad 7 is now.
        if (pad == nullptr || pad->getPadNumber() < last ||
            pad->getPadNumber() >= live->getPadNumber()) {
            continue;
        }
        PageGroups groups = groupUnfiledPages(*pad);
        if (groups.empty()) {
            continue;
        }
        CProcessNewpadsDlg dialog(std::int32_t(groups.size()), pad->getName(),
                                  folders->getDefaultFolder()->getName());
        const int answer = dialog.doModal();
        // Cancel skips this pad only; the loop goes on to the next one.
        if (answer == kCancel) {
            continue;
        }
        // The flags are cleared for each pad but not between its groups, so what one InsertPages
        // call leaves in them reaches the next group and never the next pad.
        noToAll = false;
        yesToAll = false;
        // Gathers the filed pages of all this pad's groups, so that they can be marked by one
        // command after the loop.
        Lumora::InkArray<Lumora::Page> filed;
        for (auto& [pageName, group] : groups) {
            const Lumora::Handle<ScrivelloFolder> target =
                targetFolder(*document, *folders, pageName, answer);
            // When the user gives no folder, this group stays unfiled and the remaining groups
            // still get their turn.
            if (!target) {
                continue;
            }
            Lumora::InkArray<Lumora::Page> pages;
            for (const Lumora::Page& page : group) {
                pages.add(page);
            }
            // A pad stored in the same location as the live pad is described by a resource text,
            // any other by its own location.
            const std::string source = pad->getLocation() == live->getLocation()
                                           ? zoq::platform::resourceString(kLivePadSource)
                                           : pad->getLocation();
            document->InsertPages(pages, Lumora::Handle<DataModelItem>(target), source, filed,
                                  noToAll, yesToAll);
        }
        // The marking goes into the pad's own history, and only when something was filed. A pad
        // without a history is not marked, yet the views are still refreshed because pages were
        // inserted.
        if (filed.size() > 0) {
            if (CommandHistory* history = pad->getHistory()) {
                history->submit(std::make_unique<FilePagesCommand>(
                    pads, Lumora::Handle<ScrivelloPad>(pad), filed));
            }
            filedAny = true;
        }
    }
    // One refresh after the loop serves all pads.
    if (filedAny) {
        document->updateAllViews(nullptr);
    }
}
