/*
 * Hands the host the plug-in's top-level items through three C functions that share one
 * application object. The first request for the count or an item loads the resource library, which
 * supplies the titles; a failed load is not retried, and later requests answer 0 or null. Deleting
 * the items keeps the library loaded: the count then stays 0 until CreatePrefItem is called, which
 * builds the whole set again.
 */
#include "profile/prefpages/CQVPrefPagesApp.h"

#include "platform/resources/ResourceLibrary.h"
#include "profile/prefpages/CPrefsItemInfo.h"
#include "profile/prefpages/CQVPrefPage.h"

namespace {

template <class Page>
std::unique_ptr<CQVPrefPage> makePage() {
    return std::make_unique<Page>();
}

struct ItemRow {
    unsigned title;
    CPrefsItemInfo::PageFactory makePage;
    int templateId;
};

// The row order is the index the host uses; each title is a string id in the resource library.
const ItemRow itemRows[] = {
    {2001, &makePage<CAppPrefPage>, CAppPrefPage::templateId},
    {2002, &makePage<CNotebookPrefPage>, CNotebookPrefPage::templateId},
    {2004, &makePage<CLabelPrefPage>, CLabelPrefPage::templateId},
};

}  // namespace

CQVPrefPagesApp::CQVPrefPagesApp() = default;

CQVPrefPagesApp::~CQVPrefPagesApp() {
    DeleteAllItems();
}

bool CQVPrefPagesApp::InitInstance() {
    if (!tried_) {
        tried_ = true;
        resources_ = zoq::platform::ResourceLibrary::loadOrPrompt(resourceLibraryName);
        if (!resources_) {
            return false;
        }
        MakeItems();
    }
    return resources_ != nullptr;
}

CPrefsItemInfo* CQVPrefPagesApp::Item(int index) {
    if (index < 0 || index >= ItemCount()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(index)].second;
}

void CQVPrefPagesApp::MakeItems() {
    if (!items_.empty() || resources_ == nullptr) {
        return;
    }
    for (const ItemRow& row : itemRows) {
        items_.emplace_back(
            true, new CPrefsItemInfo(resources_->string(row.title), row.makePage, row.templateId));
    }
}

void CQVPrefPagesApp::DeleteAllItems() {
    for (auto& [owned, item] : items_) {
        if (owned) {
            delete item;
        }
    }
    // Without this, the destructor or a second call would delete the same items again.
    items_.clear();
}

CQVPrefPagesApp& theApp() {
    static CQVPrefPagesApp app;
    return app;
}

extern "C" int GetPrefItemCount() {
    return theApp().InitInstance() ? theApp().ItemCount() : 0;
}

extern "C" IPrefItem* CreatePrefItem(int index) {
    if (!theApp().InitInstance()) {
        return nullptr;
    }
    theApp().MakeItems();
    return theApp().Item(index);
}

extern "C" void DeleteAllPrefItems() {
    theApp().DeleteAllItems();
}
