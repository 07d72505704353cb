#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profile/prefpages/IPrefItem.h"

class CQVPrefPage;

// An item of the plug-in: its title, how to make its page, and children.
class CPrefsItemInfo : public IPrefItem {
public:
    // Makes the page object (not yet its window).
    using PageFactory = std::unique_ptr<CQVPrefPage> (*)();

    CPrefsItemInfo(std::string title, PageFactory makePage, int templateId);
    virtual ~CPrefsItemInfo();
    CPrefsItemInfo(const CPrefsItemInfo&) = delete;
    CPrefsItemInfo& operator=(const CPrefsItemInfo&) = delete;

    QWidget* CreatePage(QWidget* parent) override;
    bool DestroyPage() override;
    std::string GetTitle() override { return title_; }
    bool UpdateData(bool save) override;
    int GetChildCount() override { return static_cast<int>(children_.size()); }
    IPrefItem* GetChild(int index) override;
    void OnCommandHelp() override;

    // Adds a child; an owned one is deleted with this item.
    void AddChild(CPrefsItemInfo* child, bool owned);
    CQVPrefPage* page() const { return page_.data(); }
    int templateId() const { return templateId_; }

private:
    bool destroyPage();

    std::string title_;
    PageFactory makePage_;
    int templateId_;
    std::vector<std::pair<bool, CPrefsItemInfo*>> children_;
    // Qt deletes a child window with its parent: the page is held weakly.
    QPointer<CQVPrefPage> page_;
};
