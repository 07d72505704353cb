/*
 * Builds the document's three lists at start and keeps the stored folder and file preferences in
 * step with them afterwards. InitDataModel reads the preferences, restores and adds the notebooks
 * they name, sets up recognition, then registers folders, pads and, over both, the search list.
 * From then on the list callbacks write additions, removals and renames back to the preferences
 * and refresh the views. The constructor ties menu commands to methods and to conditions that
 * enable them; the destructor undoes the listening before it closes the notebooks. The lists are
 * reached by id through the base class, so code here checks for null before it uses one.
 */
#include "scrivo/shell/CScrivoDoc.h"

#include <QWidget>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <system_error>

#include "device/glyphon/GlyphonClient.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "platform/paths/Paths.h"
#include "platform/text/Utf8.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/QVFileSystem.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoFirstRun.h"
#include "profile/ScrivoPrefs.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPadCreator.h"
#include "scrivo/notebook/TextHelpers.h"
#include "scrivo/shell/ShellText.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;

ZOQ_UI_IMPLEMENT_CREATABLE(CScrivoDoc, CInkAppDoc)

namespace {

constexpr unsigned kDefaultFolderString = 2530;
constexpr unsigned kTitleFormat = 7007;
constexpr unsigned kAddWordCaption = 2101;
constexpr unsigned kAddWordQuestion = 2102;

CScrivoPrefs::CFoldersPrefs& foldersPrefs() {
    return CScrivoPrefs::GetPrefs().GetFoldersPrefs();
}

// The preference lists may hold a name twice: every entry of it goes, or the
// name would come back at the next start.
template <class Count, class Get, class Remove>
void removeEveryEntry(const std::string& name, Count count, Get get, Remove remove) {
    // The count is read once, so the loop runs downwards: a removal that takes out one entry
    // leaves the next lower index inside the list. With A, B, A, removing A at index 2 leaves two
    // entries, and index 1 is still valid whichever A went.
    for (int i = count() - 1; i >= 0; --i) {
        if (get(i) == name) {
            remove(name.c_str());
        }
    }
}

void removeFolderEntries(const std::string& name) {
    auto& prefs = foldersPrefs();
    removeEveryEntry(
        name, [&] { return prefs.GetFolderCount(); }, [&](int i) { return prefs.GetFolder(i); },
        [&](const char* n) { prefs.RemoveFolder(n); });
}

void removeFileEntries(const std::string& name) {
    auto& prefs = foldersPrefs();
    removeEveryEntry(
        name, [&] { return prefs.GetFileCount(); }, [&](int i) { return prefs.GetFile(i); },
        [&](const char* n) { prefs.RemoveFile(n); });
}

// The classes of the UTF-8 C locale, so that the split does not change with
// the process's locale.
const std::ctype<wchar_t>& characterClasses() {
    // Built at the first call and kept until the program ends, so the facet reference returned
    // below stays valid for callers.
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            // The named locale's constructor throws when the system does not have it; the classic
            // locale always exists.
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

bool isSeparator(char32_t code) {
    const auto c = static_cast<wchar_t>(code);
    const std::ctype<wchar_t>& classes = characterClasses();
    // The apostrophe is punctuation too, but is let through so that "don't" stays one word, while
    // "well-known" is split at its hyphen.
    return classes.is(std::ctype_base::space, c) ||
           (code != U'\'' && classes.is(std::ctype_base::punct, c));
}

// Why a loaded notebook cannot be saved to its own file; empty when it can.
std::string readOnlyReason(ScrivelloFolder& item) {
    // An item not loaded yet has no damage to report, so it answers empty before its page set is
    // asked for.
    if (!item.isLoaded()) {
        return {};
    }
    const Lumora::PageSet pages = item.getPageSet();
    // Page sets backed by another kind of value give null here and count as having no reason.
    const auto* value = dynamic_cast<Lumora::CachedPageSetValue*>(pages.getPageSetValue().get());
    return value != nullptr && value->fileInformation() ? value->fileInformation()->damage
                                                        : std::string();
}

}  // namespace

QWidget* MainWindow() {
    const ui::App* app = ui::App::instance();
    return app != nullptr ? app->mainWindow() : nullptr;
}

// Collects bytes until a separator closes the word, stepping by whole UTF-8 sequences so that no
// character is cut. "don't stop, now" gives don't, stop and now.
std::vector<std::string> DictionaryWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = zoq::platform::text::utf8SequenceLength(text, at);
        if (length == 0) {
            break;  // bytes that are no character end the scan
        }
        if (isSeparator(zoq::platform::text::decodeUtf8(text, at, length))) {
            // Adjacent separators, such as a comma and the space after it, would otherwise yield
            // empty words.
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string has unspecified content, so it is emptied explicitly before
                // the next word is gathered.
                word.clear();
            }
        } else {
            word.append(text.substr(at, length));
        }
        at += length;
    }
    // The last word has no separator after it; this also keeps a word that was cut short by
    // invalid bytes.
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

CScrivoDoc::CScrivoDoc() : marrin_(&MarrinManager::instance()) {
    onCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    onUpdate(ID_FILE_SAVE, [this](ui::CmdUI& cmd) { cmd.enable(CanSaveActive()); });
    onCommand(kSaveAllCommand, [this] { OnFileSaveAll(); });
    onUpdate(kSaveAllCommand, [this](ui::CmdUI& cmd) { cmd.enable(CanSaveAll()); });
    onCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    onUpdate(ID_FILE_SAVE_AS, [this](ui::CmdUI& cmd) { cmd.enable(CanSaveAs()); });
    onCommand(kNewFolderCommand, [this] { OnNewFolder(); });
    onCommand(kOpenFolderCommand, [this] { OnOpenFolder(); });
    onCommand(kRemoveFolderCommand, [this] { OnRemoveFolder(); });
    onCommand(kRenameFolderCommand, [this] { OnRenameFolder(); });
    // Tells whether the active item may be removed or, with foldersOnly, renamed. A notebook
    // opened by path can be taken off the list but not renamed, and the default folder allows
    // neither. With a pad active the handle conversion comes out empty and both commands are
    // disabled.
    const auto removable = [this](bool foldersOnly) {
        FolderList* folders = GetFolderList();
        const auto item = Lumora::Handle<ScrivelloFolder>(GetActiveItem());
        return folders != nullptr && item && !(foldersOnly && item->isOpenedByPath()) &&
               !IsDefaultFolder(*folders, item);
    };
    onUpdate(kRemoveFolderCommand, [removable](ui::CmdUI& cmd) { cmd.enable(removable(false)); });
    onUpdate(kRenameFolderCommand, [removable](ui::CmdUI& cmd) { cmd.enable(removable(true)); });
    RegisterMailHandlers();
}

CScrivoDoc::~CScrivoDoc() {
    if (SearchList* search = GetSearchList()) {
        search->setCriteria({}, 0, 0, {}, {}, {}, 0);
        search->removeListener(this);
    }
    FolderList* folders = GetFolderList();
    if (folders == nullptr) {
        return;
    }
    // Hearing stops before the notebooks close, so nothing that closing sets off can reach the
    // callbacks that rewrite the preferences.
    if (hearingFolders_) {
        folders->removeListener(this);
        hearingFolders_ = false;
    }
    // AllItems returns its own vector of handles, so closing an item cannot disturb this loop.
    for (const Lumora::Handle<ScrivelloFolder>& item : AllItems()) {
        item->close();
    }
}

FolderList* CScrivoDoc::GetFolderList() const {
    return dynamic_cast<FolderList*>(GetList(kFolderList));
}

SearchList* CScrivoDoc::GetSearchList() const {
    return dynamic_cast<SearchList*>(GetList(kSearchList));
}

GlyphonSource CScrivoDoc::GetGlyphonSource() const {
    // The application is asked for at each call, not now. The function holds a plain pointer to
    // the document and must not outlive it.
    return [this] { return GetGlyphonApplication(); };
}

std::string CScrivoDoc::DefaultFolderName() {
    // The notepad's own name for it, unless that cannot name a notebook file.
    if (const auto application = GetGlyphonApplication()) {
        std::string name;
        // A failed call, an empty name and an invalid name all fall through to the resource
        // string, and that in turn to "Unfiled", so the result is never empty.
        if (!glyphon::FAILED(application->GetUnfiledFolder(&name)) && !name.empty() &&
            FolderList::isValidFolderName(name)) {
            return name;
        }
    }
    std::string name = LoadResourceString(kDefaultFolderString);
    return FolderList::isValidFolderName(name) && !name.empty() ? name : "Unfiled";
}

std::string CScrivoDoc::FoldersDirectory() {
    CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs();
    const std::string section = prefs.GetFoldersPrefs().GetRegSection();
    // The root is the section without its last part: "A\\B\\Folders" gives "A\\B". A section
    // without a backslash is kept whole, because substr then takes everything.
    const std::string root =
        section.empty() ? CScrivoPrefs::REG_APP_DEFAULT : section.substr(0, section.rfind('\\'));
    RunScrivoFirstRun(root.c_str());
    // With no section yet, all preferences are read from the root; with a section but no
    // directory, just the folder preferences are read again. Otherwise the values already in
    // memory stand.
    if (section.empty()) {
        prefs.ReadFromRegistry(root.c_str());
    } else if (prefs.GetFoldersPrefs().GetFolderDirectory().empty()) {
        prefs.GetFoldersPrefs().ReadFromRegistry();
    }
    std::string directory = prefs.GetFoldersPrefs().GetFolderDirectory();
    // Trailing separators are cut, so "/a/b//" becomes "/a/b"; the size test leaves a lone "/" as
    // it is.
    while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) {
        directory.pop_back();
    }
    if (directory.empty()) {
        // Never the file system's root: the store could not be written.
        directory = (zoq::platform::paths::dataRoot() / "Notebooks").string();
        // The error_code overload reports a failure instead of throwing, and the path is returned
        // even if the directory could not be made.
        std::error_code ignored;
        fs::create_directories(directory, ignored);
    }
    return directory;
}

void CScrivoDoc::InitDataModel() {
    auto folders = std::make_unique<FolderList>(FoldersDirectory(), DefaultFolderName());
    AddPreferenceItems(*folders);
    // The reference outlives the unique_ptr, which is given away on the next line; the listener
    // and the search list below need it.
    FolderList& folderList = *folders;
    RegisterList(kFolderList, std::move(folders));
    // Listening starts after the preference items are in, so that loading them does not call
    // folderAdded and fileAdded and store the same names again.
    folderList.addListener(this);
    hearingFolders_ = true;

    BindRecognizer();
    Lumora::ScrivelloPadAttributeHandler::_maximumTextLength = kMaximumLabelText;
    const auto& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        const auto type = labels.GetLabelType(i);
        // A label type is recognized only if it both carries recognized text and has recognition
        // switched on.
        Lumora::ScrivelloPadAttributeHandler::setLabelRecognition(
            type.name, type.hasMarrinText != 0 && type.recognize != 0);
    }

    auto pads = std::make_unique<PadList>(ScrivelloPadCreator::instance());
    if (const auto live = pads->getLivePad()) {
        pads->selectPad(live->getName());
    }
    PadList& padList = *pads;
    RegisterList(kPadList, std::move(pads));
    CInkAppDoc::InitDataModel();

    // The search list takes references to the folder and pad lists, so it comes after both have
    // been built and registered.
    auto search = std::make_unique<SearchList>(folderList, padList);
    search->addListener(this);
    RegisterList(kSearchList, std::move(search));
}

void CScrivoDoc::AddPreferenceItems(FolderList& folders) {
    auto& prefs = foldersPrefs();
    for (int i = 0; i < prefs.GetFolderCount(); ++i) {
        const std::string name = prefs.GetFolder(i);
        // A name that could lead out of the folders directory touches no file.
        if (!FolderList::isValidFolderName(name) || name.empty() || !folders.find(name).atEnd()) {
            continue;
        }
        // The restore runs before the folder is added, so the list takes up the file as the
        // restore left it.
        RestoreFromAutoSave(name, folders.getFolderPath(name));
        folders.addFolder(name);
    }
    // Files follow the folders because the test below compares each path with the folders already
    // listed.
    for (int i = 0; i < prefs.GetFileCount(); ++i) {
        const std::string path = prefs.GetFile(i);
        // One notebook is never listed twice: the file of a listed folder is
        // that folder.
        if (path.empty() || !folders.find(path).atEnd() ||
            IsFolderName(folders, FolderOfPath(folders, path))) {
            continue;
        }
        RestoreFromAutoSave(path, path);
        folders.addFile(path);
    }
}

void CScrivoDoc::BindRecognizer() {
    std::string dictionary = CQVProfile::GetUserDictionaryPath();
    bool addWords = CQVProfile::AddWordsToDictionary();
    // Without a dictionary path, or when the file cannot be opened or made, the recognizer is
    // still added, but with an empty path and with adding words turned off.
    if (dictionary.empty() || !QVFileSystem::CreateFileA(dictionary.c_str())) {
        dictionary.clear();
        addWords = false;
    }
    marrin_->addRecognizer(CQVProfile::GetMarrinDLL(), dictionary, addWords, true);
}

Lumora::ScribbleAttributeIndex CScrivoDoc::GetSelectedIndex() {
    DataModelType* list = ActiveList();
    return list != nullptr ? list->getIndex() : Lumora::ScribbleAttributeIndex();
}

CommandHistory* CScrivoDoc::GetCommandHistory() {
    DataModelType* list = ActiveList();
    return list != nullptr ? list->getHistory() : nullptr;
}

std::vector<Lumora::Handle<ScrivelloFolder>> CScrivoDoc::AllItems() const {
    std::vector<Lumora::Handle<ScrivelloFolder>> items;
    if (FolderList* folders = GetFolderList()) {
        for (auto it = folders->getFolderIterator(); !it.atEnd(); it.next()) {
            items.push_back(it.get());
        }
        for (auto it = folders->getFileIterator(); !it.atEnd(); it.next()) {
            items.push_back(it.get());
        }
    }
    return items;
}

void CScrivoDoc::OfferNewWordsForDictionary(const std::string& text) {
    if (!marrin_->getAddWordsToDictionary()) {
        return;
    }
    for (const std::string& word : DictionaryWords(text)) {
        if (marrin_->isWordInDictionary(word)) {
            continue;
        }
        // The question is modal and asked word by word, so a long text with many unknown words
        // brings up one box after another.
        if (ui::messageBox(
                FormatResourceString(kAddWordQuestion, {word}), ui::MB_YESNO | ui::MB_ICONQUESTION,
                zoq::platform::resourceString(kAddWordCaption), MainWindow()) == ui::IDYES) {
            marrin_->addWordsToDictionary({word});
        }
    }
}

// ---- listeners ----

void CScrivoDoc::folderAdded(const Lumora::Handle<ScrivelloFolder>& folder) {
    foldersPrefs().AddFolder(folder->getName().c_str());
    updateAllViews(nullptr);
}

void CScrivoDoc::folderRemoved(const Lumora::Handle<ScrivelloFolder>& folder) {
    removeFolderEntries(folder->getName());
    updateAllViews(nullptr);
}

void CScrivoDoc::folderRenamed(const Lumora::Handle<ScrivelloFolder>& folder,
                               const std::string& oldName) {
    // The folder already carries its new name here, so the old preference entries can be found
    // only through oldName.
    removeFolderEntries(oldName);
    foldersPrefs().AddFolder(folder->getName().c_str());
    // The window title names the active folder, so renaming another one leaves it alone.
    if (GetFolderList() != nullptr && GetFolderList()->getActiveItem() == folder) {
        if (QWidget* window = MainWindow()) {
            window->setWindowTitle(
                QString::fromStdString(FormatResourceString(kTitleFormat, {folder->getName()})));
        }
    }
    updateAllViews(nullptr);
}

void CScrivoDoc::fileAdded(const Lumora::Handle<ScrivelloFolder>& file) {
    foldersPrefs().AddFile(file->getName().c_str());
    updateAllViews(nullptr);
}

void CScrivoDoc::fileRemoved(const Lumora::Handle<ScrivelloFolder>& file) {
    removeFileEntries(file->getName());
    updateAllViews(nullptr);
}

void CScrivoDoc::itemChanged(const Lumora::Handle<ScrivelloFolder>& item, const std::string& name) {
    // The entries under the passed name go first and the item's present name is added after. If
    // both are the same, one entry remains instead of a second being added.
    removeFileEntries(name);
    foldersPrefs().AddFile(item->getName().c_str());
    updateAllViews(nullptr);
}

void CScrivoDoc::activeItemChanged(const Lumora::Handle<DataModelItem>& item) {
    // The conversion gives an empty handle for an item that is not a notebook, such as a pad, and
    // the warning is skipped.
    if (const auto folder = Lumora::Handle<ScrivelloFolder>(item)) {
        WarnIfReadOnly(folder);
    }
    updateAllViews(nullptr);
}

// Tells the user once per item why it cannot be saved to its own file. The set stores addresses
// purely as keys. An item open elsewhere returns before the insertion, so it is not marked and is
// looked at again at its next activation.
void CScrivoDoc::WarnIfReadOnly(const Lumora::Handle<ScrivelloFolder>& item) {
    // Held by another writer: the notebook library has said so as it loaded.
    if (item->isOpenElsewhere() || !warned_.insert(item.get()).second) {
        return;
    }
    if (const std::string reason = readOnlyReason(*item); !reason.empty()) {
        ui::messageBox(item->getName() + ":\n" + reason, ui::MB_OK | ui::MB_ICONEXCLAMATION, {},
                       MainWindow());
    }
}

// Views are refreshed alike whether or not criteria are set, so the flag is not used.
void CScrivoDoc::resultsChanged(bool) {
    updateAllViews(nullptr);
}

void CScrivoDoc::orderChanged() {
    updateAllViews(nullptr);
}

void CScrivoDoc::pagesChanged() {
    updateAllViews(nullptr);
}
