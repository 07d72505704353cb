#pragma once

#include <cstdint>
#include <string>

#include "lumcore/base/Handle.h"
#include "scrivo/views/CChildFrame.h"

class CInkAppDoc;
class CQVSearchDlgBar;
class DataModelItem;

// The base of the search and thumbnail frames: it carries the search
// criteria bar, runs a search from the bar's criteria (search button,
// command 32808), shows the live pad's location under a fixed name, and
// opens a notebook or pad at a page in the page view.
class CSearchBaseFrame : public CChildFrame {
    ZOQ_UI_DECLARE_CLASS(CSearchBaseFrame)

public:
    static constexpr unsigned kSearchCommand = 32808;
    static constexpr unsigned kPageViewCommand = 32770;
    static constexpr unsigned kShowFolderCommand = 33035;
    static constexpr unsigned kShowPadCommand = 33036;
    static constexpr unsigned kLivePadName = 2556;
    static constexpr unsigned kOpenFailed = 2576;
    static constexpr int kFirstBarId = 0xE800;

    // How the bar starts.
    enum BarMode : int { kHidden = 0, kFolded = 1, kShown = 2 };

    CSearchBaseFrame();
    ~CSearchBaseFrame() override;

    using CChildFrame::create;
    // Creates the view and then the bar; fails when either fails.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;

    // Sets the search list's criteria from the bar.
    virtual void RunSearch();
    // The text to show for a notebook or pad location.
    std::string GetLocationDisplayName(const std::string& location);
    // Makes the notebook or pad active and shows the page in the page view.
    void GoToItemPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex);

    CQVSearchDlgBar* searchBar() const { return m_wndSearchBar; }
    bool unfiledOnly() const { return m_bUnfiledOnly; }
    // The active view's document, else the one the frame was made for.
    CInkAppDoc* document() const;

protected:
    int m_nBarMode = kShown;
    CQVSearchDlgBar* m_wndSearchBar = nullptr;  // owned by the frame
    bool m_bUnfiledOnly = true;

private:
    int FreeBarId() const;
    QWidget* mainWindow() const;

    CInkAppDoc* document_ = nullptr;
};
