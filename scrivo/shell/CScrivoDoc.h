#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/DeviceFolderMenu.h"

class CommandHistory;
class CQVExportFormatManager;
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
    // Exports the active notebook or pad.
    static constexpr unsigned ID_FILE_SAVE_AS = 57604;
    // The longest path, in characters, a notebook export writes to.
    static constexpr std::size_t kMaximumExportPath = 250;

    // The save dialog of both exports: a path to save to, with the default
    // extension added to a name typed without one. The filter comes in the
    // Windows form the export formats give.
    class CQVExportDlg {
    public:
        CQVExportDlg(std::string defaultExtension, std::string fileName, std::string_view filter,
                     std::string title);
        void SetInitialDir(std::string folder) { initialDir_ = std::move(folder); }
        // IDOK with a path, or IDCANCEL.
        int DoModal();
        const std::string& GetPathName() const { return path_; }
        // The chosen file's extension without the dot; empty when it has none.
        std::string GetFileExt() const;

    private:
        std::string defaultExtension_;
        std::string fileName_;
        std::string filter_;
        std::string title_;
        std::string initialDir_;
        std::string path_;
    };

    // Mail.
    static constexpr unsigned ID_FILE_SEND_MAIL = 57612;
    static constexpr unsigned kNothingToSend = 2624;
    static constexpr unsigned kAttachmentFailed = 2528;
    static constexpr unsigned kNoMailProgram = 61840;
    static constexpr unsigned kMailFailed = 61842;

    // What the document asks of its thumbnail frame (the mail command's pages).
    class ThumbnailSelection {
    public:
        // Appends the pages of the selected thumbnails; answers how many are selected.
        virtual int GetSelectedPages(Lumora::PageSet& pages) = 0;

    protected:
        ~ThumbnailSelection() = default;
    };

    CScrivoDoc();
    // Clears the search, stops hearing the folders and closes every notebook.
    ~CScrivoDoc() override;

    FolderList* GetFolderList() const;
    SearchList* GetSearchList() const;
    Lumora::ScribbleAttributeIndex GetSelectedIndex();
    CommandHistory* GetCommandHistory();
    void SetThumbnailFrame(ThumbnailSelection* frame) { m_thumbnailFrame = frame; }
    ThumbnailSelection* GetThumbnailFrame() const { return m_thumbnailFrame; }

    // Offers each word of `text` that the user dictionary lacks for adding.
    void OfferNewWordsForDictionary(const std::string& text);
    // The recognition manager used; the process's by default.
    void SetRecognitionManager(MarrinManager& manager) { marrin_ = &manager; }
    MarrinManager& GetRecognitionManager() const { return *marrin_; }

    void InitDataModel() override;

    // Exports `page`, the page at `index` (from 0) of the notebook or pad
    // file at `location`, through the single-page format whose extension the
    // user gives; the dialog suggests "<file title>_<index + 1>".
    void ExportPages(const Lumora::Page& page, const std::string& location, std::int32_t index);
    // Exports the active item's page set through a page-set format.
    void OnFileSaveAs();
    bool CanSaveAs();
    static std::string SuggestedPageName(const std::string& location, std::int32_t index);
    // The host of the export formats; the process's by default. Not owned.
    void SetExportFormatManager(CQVExportFormatManager& formats) { exportFormats_ = &formats; }
    // The next notebook export starts in the folders directory again, as the
    // first of a run does (tests).
    static void ForgetFirstExport();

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

    // Mails the pages selected in the thumbnails, else the active notebook's
    // or pad's, as one attachment through the desktop's mail program. The
    // attachment stays until the program ends: the mail program reads it
    // after it has been started.
    void OnFileSendMail();
    // The mail program: "xdg-email" on the search path unless set.
    void SetMailProgram(std::string program) { mailProgram_ = std::move(program); }
    // Deletes the attachments of this run's sends; the program calls it at exit.
    static void DeleteMailAttachments();
    static const std::vector<std::string>& MailAttachments();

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
    // Starts every notebook's auto-save; true while back-ups are still being
    // copied, which FinishAutoSaves then completes. Failures are told with
    // the notebook, the file and the reason.
    bool AutoSave();
    // Completes the auto-saves whose copies are done; true while others run.
    bool FinishAutoSaves();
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
    CQVExportFormatManager& ExportFormats();

    void RegisterMailHandlers();
    std::string FindMailProgram() const;

    ThumbnailSelection* m_thumbnailFrame = nullptr;
    std::string mailProgram_;
    MarrinManager* marrin_;
    CQVExportFormatManager* exportFormats_ = nullptr;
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
