#pragma once

#include <QIcon>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scrivo/shell/CInkAppFrame.h"

class CScrivoDoc;
class CommandHistory;

// The main program's main window: its three view kinds, the whole
// navigation model (ink, pads, folders, searches, tasks, view-by), the folder
// menu, undo and redo, auto-save, and the filing of new pads whenever the
// transfer program announces a synchronisation.
class CMainFrame : public CInkAppFrame {
    ZOQ_UI_DECLARE_CLASS(CMainFrame)

public:
    // Commands of the frame.
    static constexpr unsigned kPreferencesCommand = 32795;
    static constexpr unsigned kFirstLabelSearch = 32851;
    static constexpr unsigned kLastLabelSearch = 32871;
    static constexpr unsigned kUnfiledSearch = 32872;
    static constexpr unsigned kFirstFolderCommand = 32901;
    static constexpr unsigned kLastFolderCommand = 32910;
    static constexpr unsigned kMoreFoldersCommand = 32919;
    static constexpr unsigned kShowFolderCommand = 33035;
    static constexpr unsigned ID_EDIT_UNDO = 57643;
    static constexpr unsigned ID_EDIT_REDO = 57644;
    static constexpr unsigned ID_HELP_FINDER = 57667;
    static constexpr unsigned kAutoSaveTimer = 4096;
    // Looks in on the back-ups being copied until each is done.
    static constexpr unsigned kAutoSaveFinishTimer = 4097;
    static constexpr int kAutoSaveFinishMilliseconds = 50;

    static constexpr unsigned kPageViewName = 2539;
    static constexpr unsigned kThumbnailViewName = 2540;
    static constexpr unsigned kSearchViewName = 2541;
    static constexpr unsigned kUnfiledSearchName = 2601;
    static constexpr unsigned kSearchLocationName = 2560;
    static constexpr std::uint32_t kDefaultSearchScope = 6;  // notebooks and the live pad
    static constexpr unsigned kEntityBitmap = 278;
    static constexpr unsigned kSearchBitmap = 256;
    static constexpr const char* kAutoSaveDisabled = "Auto Save is disabled!";

    // The classes of the three view kinds, looked up by name.
    static constexpr const char* kPageFrameClass = "CFullPageFrame";
    static constexpr const char* kPageViewClass = "CInkPageView";
    static constexpr const char* kThumbnailFrameClass = "CThumbnailFrame";
    static constexpr const char* kThumbnailViewClass = "CThumbnailView";
    static constexpr const char* kSearchFrameClass = "CSearchFrame";
    static constexpr const char* kSearchViewClass = "CSearchView";

    CMainFrame();
    ~CMainFrame() override;

    bool LoadFrame(unsigned resourceId) override;
    // Builds the navigation model over the document; false unless it is the
    // program's document.
    bool SetDocument(CInkAppDoc* document) override;
    void RegisterViewKinds() override;

    // (Re)starts auto-saving from the preferences; an interval of 0 stops it.
    void StartAutoSaveTimer();
    bool IsAutoSaving() const;
    // One round of the auto-save timer; the back-ups it starts are finished
    // from the event loop as they are done.
    void AutoSaveNow();
    // The auto-save interval in milliseconds for a stored number of seconds,
    // clamped to what a timer takes; 0 for none.
    static int AutoSaveMilliseconds(unsigned long seconds);

    // Reads the archive again, then files the pages of newly finished pads.
    long OnSynchronisation() override;
    // Files the pages of the pads finished since the last run into notebooks
    // by page name. A request that arrives while a run shows its dialogs
    // runs once, after it.
    void ProcessNewPads();

    // The preferences dialog with the pages of the preference-page plug-ins.
    void OnPreferences();

    void OnFolderMenu(unsigned commandId);
    void OnMoreFolders();
    void OnShowActiveFolder();
    void OnUndo();
    void OnRedo();

    // The label record of a label-search command; empty for none.
    std::string SearchNameOfCommand(unsigned commandId) const;

    // The default search (unfiled pages), set up once when the search list
    // has none.
    virtual void EnsureDefaultSearch();
    void OnUnfiledPagesSearch();
    void OnLabelSearch(unsigned commandId);

    void onInitMenuPopup(zoq::platform::ui::Menu& menu) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Dropped files open through the document template.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RegisterMainHandlers();
    CScrivoDoc* ScrivoDocument();
    CommandHistory* ActiveHistory();
    void AddLabelSearches(class SearchUIEntity& searches, class SearchUIEntity& tasks);
    // Every folder, then every notebook file, as the folder menu counts them.
    std::vector<std::pair<std::string, bool>> FolderMenuEntries() const;
    void RunNewPadFiling();
    // What the preferences dialog changed that needs more than storing.
    void ApplyPreferences(unsigned oldUndoLevels, unsigned long oldAutoSave);
    // Selects the search in its entity and shows it, refreshing the views
    // when it is shown already.
    void ShowSearchEntity(long entityId, unsigned commandId);

    std::map<std::string, long> m_searchEntityByName;
    std::map<unsigned, std::string> m_searchNameByCommand;
    bool m_bDefaultSearchReady = false;
    bool autoSaving_ = false;
    bool filing_ = false;
    bool filingRequested_ = false;
};
