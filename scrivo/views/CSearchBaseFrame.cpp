/*
 * Gives a child frame a search bar, turns the bar's fields into criteria for the document's search
 * list, and opens the page of an item in the main window. create builds the bar, the search
 * command reads its controls and calls RunSearch, and RunSearch hands the result to setCriteria.
 * GoToItemPage works through the folder or pad list and commands to the main window.
 */
#include "scrivo/views/CSearchBaseFrame.h"

#include <algorithm>
#include <memory>

#include "lumcore/base/Exception.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/View.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/views/CQVSearchDlgBar.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CSearchBaseFrame, CChildFrame)

CSearchBaseFrame::CSearchBaseFrame() {
    onCommand(kSearchCommand, [this] {
        // RunSearch reads the bar's members, so the controls have to be copied into them first.
        if (m_wndSearchBar != nullptr) {
            m_wndSearchBar->updateData(true);
        }
        RunSearch();
    });
    auto enable = [](ui::CmdUI& cmd) { cmd.enable(true); };
    onUpdateRange(32808, 32811, enable);
    onUpdate(32815, enable);
    onUpdate(32816, enable);
}

CSearchBaseFrame::~CSearchBaseFrame() = default;

// Looks through the windows below the MDI frame, not just this one, so that bars of sibling frames
// get different ids. With kFirstBarId and the next id taken, the result is kFirstBarId + 2.
int CSearchBaseFrame::FreeBarId() const {
    QWidget* host = mdiFrame() != nullptr ? static_cast<QWidget*>(mdiFrame())
                                          : const_cast<CSearchBaseFrame*>(this);
    std::vector<int> taken;
    for (ui::Window* window : ui::descendantsOf<ui::Window>(host)) {
        if (dynamic_cast<ui::DialogBar*>(window) != nullptr ||
            dynamic_cast<ui::ControlBar*>(window) != nullptr) {
            taken.push_back(window->controlId());
        }
    }
    int id = kFirstBarId;
    while (std::find(taken.begin(), taken.end(), id) != taken.end()) {
        ++id;
    }
    return id;
}

bool CSearchBaseFrame::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    // Set before the base class creates its part, so that document() already has a fallback while
    // no view is active.
    if (context != nullptr) {
        document_ = dynamic_cast<CInkAppDoc*>(context->currentDoc);
    }
    if (!CChildFrame::create(parent, controlId, context)) {
        return false;
    }
    auto bar = std::make_unique<CQVSearchDlgBar>();
    // On failure the unique_ptr still owns the bar and deletes it.
    if (!bar->Create(this, FreeBarId())) {
        return false;
    }
    m_wndSearchBar = bar.release();  // the frame holds it from its creation on
    // Plain words and to-do items are searched; phone messages only on demand.
    m_wndSearchBar->taskItems() = {{"Keywords", 1}, {"To-Do's", 0}, {"Ph. Msgs", 0}};
    m_wndSearchBar->updateData(false);
    // The mode is applied once the bar exists; a value other than these two leaves it open and
    // visible.
    if (m_nBarMode == kFolded) {
        m_wndSearchBar->Fold(true);
    } else if (m_nBarMode == kHidden) {
        m_wndSearchBar->hide();
    }
    return true;
}

// The active view's document wins; the one from the creation context serves when there is no view
// or its document is of another class.
CInkAppDoc* CSearchBaseFrame::document() const {
    if (ui::View* view = activeView(); view != nullptr) {
        if (auto* own = dynamic_cast<CInkAppDoc*>(view->document())) {
            return own;
        }
    }
    return document_;
}

void CSearchBaseFrame::RunSearch() {
    auto* scrivo = dynamic_cast<CScrivoDoc*>(document());
    SearchList* list = scrivo != nullptr ? scrivo->GetSearchList() : nullptr;
    if (list == nullptr || m_wndSearchBar == nullptr) {
        return;
    }
    PadList* pads = scrivo->GetPadList();
    // A filter of an earlier unfiled search is never wrapped a second time,
    // whatever the location field said then.
    Lumora::Handle<SearchList::Filter> extra = UnfiledPagesFilter::unwrap(list->getExtraFilter());

    std::vector<std::string> locations;
    std::uint32_t scope = 0;
    m_wndSearchBar->ParseLocations(locations, scope, m_bUnfiledOnly);
    const std::string& text = m_wndSearchBar->text();

    // A text without chosen types is looked for in the named label types. Without a text, a list
    // of two or more types is dropped, but a single type is kept: A and B become an empty list, A
    // alone stays A.
    std::vector<std::string> types = list->getAttributeTypes();
    if (!text.empty() && types.empty()) {
        types = CQVSearchDlgBar::namedLabelTypes();
    } else if (text.empty() && types.size() > 1) {
        types.clear();
    }
    // The wrapper goes on after the unwrapping above, so repeated unfiled searches do not stack
    // filters.
    if (m_bUnfiledOnly) {
        extra = Lumora::makeHandle<UnfiledPagesFilter>(pads, extra);
    }
    list->setCriteria(locations, m_wndSearchBar->GetStartTime(), m_wndSearchBar->GetEndTime(),
                      types, text, extra, scope);
}

std::string CSearchBaseFrame::GetLocationDisplayName(const std::string& location) {
    const CInkAppDoc* doc = document();
    const PadList* pads = doc != nullptr ? doc->GetPadList() : nullptr;
    const Lumora::Handle<ArchivePad> live =
        pads != nullptr ? pads->getLivePad() : Lumora::Handle<ArchivePad>();
    // The live pad is recognized by its location and shown under a resource name; other locations
    // are returned unchanged.
    if (live && live->getLocation() == location) {
        return zoq::platform::resourceString(kLivePadName);
    }
    return location;
}

QWidget* CSearchBaseFrame::mainWindow() const {
    if (QWidget* main = mdiFrame()) {
        return main;
    }
    const ui::App* app = ui::App::instance();
    return app != nullptr ? app->mainWindow() : nullptr;
}

void CSearchBaseFrame::GoToItemPage(const Lumora::Handle<DataModelItem>& item,
                                    std::int32_t pageIndex) {
    auto* scrivo = dynamic_cast<CScrivoDoc*>(document());
    QWidget* main = mainWindow();
    if (scrivo == nullptr || !item || main == nullptr) {
        return;
    }
    // Covers the calls made here and the command sent directly. Posted commands run later, after
    // this block has been left, so their exceptions do not arrive here.
    try {
        if (dynamic_cast<ScrivelloFolder*>(item.get()) != nullptr) {
            FolderList* folders = scrivo->GetFolderList();
            // Item and page are chosen before the posted commands run, and these keep their order:
            // first the folder is shown, then the page view. An item that is neither folder nor
            // pad changes nothing.
            folders->setActiveItem(item->getName());
            folders->setCurrentPage(pageIndex);
            ui::postCommand(main, kShowFolderCommand);
            ui::postCommand(main, kPageViewCommand);
        } else if (dynamic_cast<ScrivelloPad*>(item.get()) != nullptr) {
            PadList* pads = scrivo->GetPadList();
            pads->selectPad(item->getName());
            // The pad is shown before its page is chosen.
            ui::sendCommand(main, kShowPadCommand);
            pads->setCurrentPage(pageIndex);
            ui::postCommand(main, kPageViewCommand);
        }
    } catch (const Lumora::Exception&) {
        ui::messageBox(zoq::platform::resourceString(kOpenFailed));
    }
}
