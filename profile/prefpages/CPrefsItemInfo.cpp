/*
 * Ties one entry of the preferences tree to a page that is built on first request and then reused.
 * Requests to save or to show help go on to that page; without one, saving succeeds and help does
 * nothing. The weak pointer turns null when Qt deletes the page with its parent, so the next
 * request can build another.
 */
#include "profile/prefpages/CPrefsItemInfo.h"

#include "profile/prefpages/CQVPrefPage.h"

CPrefsItemInfo::CPrefsItemInfo(std::string title, PageFactory makePage, int templateId)
    : title_(std::move(title)), makePage_(makePage), templateId_(templateId) {}

CPrefsItemInfo::~CPrefsItemInfo() {
    destroyPage();
    for (auto& [owned, child] : children_) {
        if (owned) {
            delete child;
        }
    }
}

QWidget* CPrefsItemInfo::CreatePage(QWidget* parent) {
    if (page_ == nullptr && makePage_ != nullptr) {
        std::unique_ptr<CQVPrefPage> page = makePage_();
        // On failure the unique_ptr still owns the page and deletes it, so a later call starts
        // afresh.
        if (!page->createModeless(parent)) {
            return nullptr;
        }
        page_ = page.release();  // now a child window of `parent`
    }
    return page_.data();
}

bool CPrefsItemInfo::DestroyPage() {
    return destroyPage();
}

bool CPrefsItemInfo::destroyPage() {
    if (page_ == nullptr) {
        return false;
    }
    delete page_.data();
    page_ = nullptr;
    return true;
}

bool CPrefsItemInfo::UpdateData(bool save) {
    if (page_ == nullptr) {
        return true;
    }
    // Validation comes first: a refusal here leaves the preference store untouched.
    if (!page_->updateData(save)) {
        return false;
    }
    // Item and page share a library: the update notice is a direct call.
    return page_->OnUpdatePrefData(save) != 0;
}

IPrefItem* CPrefsItemInfo::GetChild(int index) {
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)].second;
}

void CPrefsItemInfo::OnCommandHelp() {
    if (page_ != nullptr) {
        page_->OnCommandHelp();
    }
}

void CPrefsItemInfo::AddChild(CPrefsItemInfo* child, bool owned) {
    children_.emplace_back(owned, child);
}
