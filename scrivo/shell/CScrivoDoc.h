#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/DeviceFolderMenu.h"

class CommandHistory;
class MarrinManager;
class QWidget;
class ScrivelloFolder;
namespace Lumora {
class ScribbleAttributeIndex;
}

// The main program's one document: it builds the user's library from the
// preferences (folders, notebook files, the pad archive, the search list over
// them), keeps the preference lists in step with it, saves and auto-saves
// the notebooks, and runs the folder commands.
class CScrivoDoc : public CInkAppDoc, public FolderListListener, public SearchListListener {
    ZOQ_UI_DECLARE_CLASS(CScrivoDoc)

public:
    // Commands of the document.
    static constexpr unsigned ID_FILE_SAVE = 57603;
    static constexpr unsigned kSaveAllCommand = 33081;
    static constexpr unsigned kNewFolderCommand = 32785;
    static constexpr unsigned kOpenFolderCommand = 32786;
    static constexpr unsigned kRemoveFolderCommand = 32787;
    static constexpr unsigned kRenameFolderCommand = 32788;
    // Sent to the main window: shows the active folder.
    static constexpr unsigned kShowFolderCommand = 33035;
    static constexpr std::int32_t kMaximumLabelText = 100;

    CScrivoDoc();
    // Clears the search, stops hearing the folders and closes every notebook.
    ~CScrivoDoc() override;

    FolderList* GetFolderList() const;
    SearchList* GetSearchList() const;
    Lumora::ScribbleAttributeIndex GetSelectedIndex();
    CommandHistory* GetCommandHistory();
    void SetThumbnailFrame(QWidget* frame) { m_thumbnailFrame = frame; }
    QWidget* GetThumbnailFrame() const { return m_thumbnailFrame; }

    // Offers each word of `text` that the user dictionary lacks for adding.
    void OfferNewWordsForDictionary(const std::string& text);
    // The recognition manager used; the process's by default.
    void SetRecognitionManager(MarrinManager& manager) { marrin_ = &manager; }

    void InitDataModel() override;

    // Folder commands.
    void AddFolder(const std::string& name, bool create, bool activate);
    void PutFolderOnDeviceMenu(const std::string& name);
    bool RemoveFolder(const std::string& name);
    bool RenameFolder(const std::string& oldName, const std::string& newName);
    std::vector<std::string> GetFolderNames() const;
    void OnNewFolder();
    void OnOpenFolder();
    void OnRemoveFolder();
    void OnRenameFolder();
    bool onOpenDocument(const std::string& path) override;

    // Files pages into `target` as one undo step (PageFiling), with the
    // countable label types of the label-type plug-ins.
    bool InsertPages(Lumora::InkArray<Lumora::Page>& pages,
                     const Lumora::Handle<DataModelItem>& target, const std::string& sourceName,
                     Lumora::InkArray<Lumora::Page>& filed, bool& noToAll, bool& yesToAll);

    // Moving ink from the current page of a folder or notebook file, each
    // move one undo step; for anything else the pad versions run.
    void MoveTailToNewPage(std::int32_t firstScribble, bool afterCurrent) override;
    void MoveTailToPage(std::int32_t firstScribble, std::int32_t targetPage) override;
    void MoveScribblesToPage(const std::vector<std::int32_t>& scribbles,
                             std::int32_t targetPage) override;

    // Saving.
    void OnFileSave();
    void OnFileSaveAll();
    bool saveModified() override;
    void AutoSave();
    void RestoreFromAutoSave(const std::string& name, const std::string& path);
    bool CanSaveActive();
    bool CanSaveAll();

    // The folder name whose notebook `path` is (compared as canonical paths:
    // "<folders directory>/<name>.nbk" exactly); empty for any other path.
    static std::string FolderOfPath(const FolderList& folders, const std::string& path);

    // How the device automation server is reached, for the dialogs.
    GlyphonSource GetGlyphonSource() const;

    // FolderListListener: the preference lists follow the library.
    void folderAdded(const Lumora::Handle<ScrivelloFolder>& folder) override;
    void folderRemoved(const Lumora::Handle<ScrivelloFolder>& folder) override;
    void folderRenamed(const Lumora::Handle<ScrivelloFolder>& folder,
                       const std::string& oldName) override;
    void fileAdded(const Lumora::Handle<ScrivelloFolder>& file) override;
    void fileRemoved(const Lumora::Handle<ScrivelloFolder>& file) override;
    void itemChanged(const Lumora::Handle<ScrivelloFolder>& item, const std::string& name) override;
    void activeItemChanged(const Lumora::Handle<DataModelItem>& item) override;

    // SearchListListener: views follow the results.
    void resultsChanged(bool criteriaSet) override;
    void orderChanged() override;
    void pagesChanged() override;

private:
    std::string DefaultFolderName();
    std::string FoldersDirectory();
    void AddPreferenceItems(FolderList& folders);
    void BindRecognizer();
    // Every folder, then every notebook file, in the list's order.
    std::vector<Lumora::Handle<ScrivelloFolder>> AllItems() const;
    static bool IsDefaultFolder(FolderList& folders, const Lumora::Handle<ScrivelloFolder>& item);
    // Whether `name` is listed as a folder in exactly this spelling.
    static bool IsFolderName(const FolderList& folders, const std::string& name);
    void SaveItem(const Lumora::Handle<ScrivelloFolder>& item);
    bool SaveItemOnClose(const Lumora::Handle<ScrivelloFolder>& item);
    void ActivateAndShow(const std::string& name);
    void ShowActiveFolder();
    void WarnIfReadOnly(const Lumora::Handle<ScrivelloFolder>& item);

    QWidget* m_thumbnailFrame = nullptr;
    MarrinManager* marrin_;
    // Items whose save failed at closing: their back-ups stay for the next start.
    std::set<const ScrivelloFolder*> keepBackups_;
    // Items whose read-only state the user has been told of.
    std::set<const ScrivelloFolder*> warned_;
    bool hearingFolders_ = false;
};

// The main window, or null when there is none.
QWidget* MainWindow();

// The words of UTF-8 `text` as the dictionary offer takes them: separated by
// white space and punctuation other than the apostrophe (classified by the
// UTF-8 C locale, whatever the process's locale); bytes that are no
// character end the scan.
std::vector<std::string> DictionaryWords(std::string_view text);
