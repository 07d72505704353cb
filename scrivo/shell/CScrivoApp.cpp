/*
 * Ties together the application's start, settings, recent files, command line and end. The
 * settings paths are built through SettingsRoot from a key and a profile name that LoadSettings
 * sets first. The open dialog and the recent list both hand their path to ExecuteOpenRequest,
 * while ActOnCommandLine opens a notebook, shows a pad or falls back to the default notebook. A
 * notebook is shown by making it active, activating the folders entity and then posting a command
 * to the main window. Loading, saving, the menu and the command handlers share recent_, where a
 * slot's index gives its command id.
 */
#include "scrivo/shell/CScrivoApp.h"

#include <QDBusConnection>
#include <algorithm>
#include <filesystem>

#include "lumcore/base/Exception.h"
#include "platform/bus/SingleInstance.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"
#include "profile/ScrivoFirstRun.h"
#include "profile/ScrivoPrefs.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/shell/CFolderTreeWnd.h"
#include "scrivo/shell/CInkCmdLineInfo.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CQVWindowPlacement.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/NavigationClasses.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/shell/StandInViews.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/views/CFullPageFrame.h"

namespace fs = std::filesystem;
namespace ui = zoq::platform::ui;
namespace bus = zoq::platform::bus;

ZOQ_UI_IMPLEMENT_CREATABLE(CScrivoApp, CInkApp)

namespace {

// Leaves every notebook with unsaved changes in its back-up, to be kept when
// the notebook closes; a notebook whose back-up cannot be written keeps what
// an earlier auto-save wrote.
void keepUnsavedForRestore(FolderList& folders) {
    // Only notebooks with changes are marked to keep a back-up. The mark sits outside the try, so
    // it is set even when autoSave throws.
    const auto keep = [](const Lumora::Handle<ScrivelloFolder>& item) {
        if (!item || !item->hasUnsavedChanges()) {
            return;
        }
        try {
            item->autoSave();
        } catch (const Lumora::Exception&) {
        }
        item->keepBackupAtClose();
    };
    for (auto it = folders.getFolderIterator(); !it.atEnd(); it.next()) {
        keep(it.get());
    }
    for (auto it = folders.getFileIterator(); !it.atEnd(); it.next()) {
        keep(it.get());
    }
}

constexpr long kFoldersEntity = 203;
constexpr unsigned kPageViewCommand = 32770;

bus::InstanceName instanceName() {
    return bus::InstanceName{CScrivoApp::kInstanceLock, QString::fromLatin1(CScrivoApp::kBusName),
                             QString::fromLatin1(CScrivoApp::kObjectPath),
                             QStringLiteral("HandOver")};
}

std::string entryName(std::size_t index) {
    return "File" + std::to_string(index);
}

void activateEntity(long id) {
    UIModel& model = UIModel::instance();
    if (const Lumora::Handle<UIEntity> entity = model.findEntity(id)) {
        model.setActiveEntity(entity);
    }
}

void postToMainWindow(unsigned command) {
    // Does nothing before there is a main window. Callers set the active item or the page index
    // first, so the frame finds them in place when it handles the command.
    const ui::App* app = ui::App::instance();
    if (QWidget* main = app != nullptr ? app->mainWindow() : nullptr) {
        ui::postCommand(main, command);
    }
}

const ui::RuntimeClass& classOr(const char* name, const ui::RuntimeClass& standIn) {
    // The lookup goes by name at the moment of the call, so a class has to be registered before
    // then or the fallback is taken.
    const ui::RuntimeClass* own = ui::RuntimeClass::find(name);
    return own != nullptr ? *own : standIn;
}

}  // namespace

CScrivoApp::CScrivoApp() {
    // Registration comes first because CreateDocTemplate and PrepareTemplate later find frame and
    // view classes by name through classOr.
    RegisterNavigationClasses();
    ui::RuntimeClass::registerClass(CFolderTreeWnd::classObject);
    RegisterStandInViews();
    // The page kind's own frame and view, found by name where the main frame
    // makes its view kinds.
    RegisterFullPageFrameClass();
    onCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    onCommand(ID_APP_EXIT, [this] {
        if (QWidget* main = mainWindow()) {
            main->close();
        }
    });
    onCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST,
                   [this](unsigned id) { OpenRecentFile(id); });
    onUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](ui::CmdUI& cmd) {
        // The id less ID_FILE_MRU_FIRST is the slot, so the command range must not be wider than
        // recent_.
        cmd.enable(!recent_[cmd.id() - ID_FILE_MRU_FIRST].empty());
    });
}

CScrivoApp::~CScrivoApp() {
    // The entities read the document's lists, which go with the application.
    UIModel::instance().clear();
}

bool CScrivoApp::initInstance() {
    const bool started = CInkApp::initInstance();
    if (auto* frame = dynamic_cast<CMainFrame*>(mainWindow())) {
        frame->StartAutoSaveTimer();
        frame->ProcessNewPads();
    }
    return started;
}

// --- single instance ------------------------------------------------------------

bool CScrivoApp::IsAnotherInstanceRunning() {
    // Handed over, refused or nobody there to take it: this start ends quietly.
    return ClaimInstance(instanceName()) != InstanceClaim::First;
}

// --- settings -------------------------------------------------------------------

std::string CScrivoApp::SettingsRoot() const {
    // Both parts are set at the top of LoadSettings; a path built earlier would not lead to these
    // settings.
    return registryKey() + "\\" + profileName();
}

bool CScrivoApp::RunFirstRunStep() {
    return RunScrivoFirstRun(SettingsRoot().c_str());
}

void CScrivoApp::TrackLabelTypes() {
    CQVLabelProxyArray labels;
    CScrivoPrefs::CLabelsPrefs& prefs = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr || label->GetName() == nullptr) {
            continue;
        }
        const char* className = label->GetAttributeClassName();
        const int recognise = label->HasRecognisableText();
        prefs.TrackLabelPref(
            label->GetName(), className != nullptr ? className : "", label->GetDefaultInkColor(),
            unsigned(std::max(label->GetDefaultInkWidth(), 0)), recognise, recognise);
    }
}

bool CScrivoApp::LoadSettings() {
    // The order matters: the key and the profile name feed SettingsRoot, and the first-run step
    // comes before anything is read from the store. Only ReadFromRegistry decides the result; an
    // absent recent file or page count does not.
    setRegistryKey(zoq::platform::resourceString(kRegistryKey));
    setProfileName(zoq::platform::resourceString(kProfileName));
    const std::string root = SettingsRoot();
    // A fresh data root gets what an installer would have written first.
    RunFirstRunStep();

    CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs();
    const std::string recentSection = root + "\\" + kRecentSection;
    for (std::size_t i = 0; i < kRecentCount; ++i) {
        recent_[i] = prefs.GetStringFromRegistry(recentSection.c_str(), entryName(i).c_str(), "");
    }
    const std::string settings = root + "\\" + kSettingsSection;
    previewPages_ = int(prefs.GetIntFromRegistry(settings.c_str(), kPreviewPages, 0));
    TrackLabelTypes();
    return prefs.ReadFromRegistry(root.c_str()) != 0;
}

void CScrivoApp::SaveSettings() {
    CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs();
    prefs.WriteToRegistry();
    const std::string root = SettingsRoot();
    const std::string recentSection = root + "\\" + kRecentSection;
    for (std::size_t i = 0; i < kRecentCount; ++i) {
        // Empty slots are not written, so a stored entry for such a slot stays as it was.
        if (!recent_[i].empty()) {
            prefs.WriteStringToRegistry(recentSection.c_str(), entryName(i).c_str(),
                                        recent_[i].c_str());
        }
    }
    // Written only when non-zero, then cleared so that a second save does not write it again.
    if (previewPages_ != 0) {
        const std::string settings = root + "\\" + kSettingsSection;
        prefs.WriteIntToRegistry(settings.c_str(), kPreviewPages, previewPages_);
        previewPages_ = 0;
    }
}

std::unique_ptr<CWindowPlacement> CScrivoApp::CreateWindowPlacement() {
    return std::make_unique<CQVWindowPlacement>();
}

// --- recent files and file open -------------------------------------------------

void CScrivoApp::addToRecentFileList(std::string_view path) {
    CInkApp::addToRecentFileList(path);
    // A copy, because the path may be a view into recent_ itself, whose strings move below.
    const std::string entry(path);
    // With slots A, B, C and an empty one, adding B closes the gap to A, C and two empties; the
    // rotation brings the last slot to the front, where B goes in: B, A, C, empty. When the list
    // is full and the path is new, the last slot holds the oldest entry, which is overwritten.
    auto end = std::remove(recent_.begin(), recent_.end(), entry);
    std::fill(end, recent_.end(), std::string());
    std::rotate(recent_.begin(), recent_.end() - 1, recent_.end());
    recent_.front() = entry;
}

std::string CScrivoApp::RecentFileMenuName(const std::string& path) {
    if (path.size() <= kRecentDisplayLength) {
        return path;
    }
    const fs::path file(path);
    const std::string name = file.filename().string();
    const std::string ellipsis = "...";
    // The file name stays whole where it can; the folders give way first.
    if (name.size() + ellipsis.size() + 1 >= kRecentDisplayLength) {
        return name.substr(0, kRecentDisplayLength);
    }
    const std::string root = file.has_root_directory() ? "/" : "";
    return root + ellipsis + "/" + name;
}

void CScrivoApp::FillRecentFileMenu(ui::Menu& menu) const {
    // The old entries come out first, and the lowest position found among them is where the new
    // ones start. A menu with none of these ids is left as it is.
    int position = -1;
    std::string placeholder;
    for (unsigned id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) {
        const int at = menu.findItem(id);
        if (at < 0) {
            continue;
        }
        if (position < 0 || at < position) {
            position = at;
        }
        if (placeholder.empty() && id == ID_FILE_MRU_FIRST) {
            placeholder = menu.itemText(at);
        }
        menu.removeAt(at);
    }
    if (position < 0) {
        return;
    }
    int shown = 0;
    for (std::size_t i = 0; i < kRecentCount; ++i) {
        if (recent_[i].empty()) {
            continue;
        }
        const std::string text =
            "&" + std::to_string(shown + 1) + " " + RecentFileMenuName(recent_[i]);
        // The number shown counts filled slots, the id counts all: with slots 0 and 2 filled, the
        // second line reads 2 but carries ID_FILE_MRU_FIRST + 2, so OpenRecentFile finds its slot.
        menu.insertItem(position + shown, ui::MF_STRING, ID_FILE_MRU_FIRST + unsigned(i), text);
        ++shown;
    }
    // One greyed line keeps an id of the range in the menu, so a later call still finds where to
    // insert.
    if (shown == 0) {
        menu.insertItem(position, ui::MF_GRAYED, ID_FILE_MRU_FIRST,
                        placeholder.empty() ? "Recent File" : placeholder);
    }
}

void CScrivoApp::OnFileOpen() {
    ui::FileDialogRequest request;
    request.open = true;
    request.filter = kFileFilter;
    const std::optional<std::string> path = ui::fileDialog(request, mainWindow());
    if (path) {
        ExecuteOpenRequest(*path);
    }
}

void CScrivoApp::OpenRecentFile(unsigned commandId) {
    // Copied out, so the path stays whole if opening the file reorders recent_.
    const std::string path = recent_[commandId - ID_FILE_MRU_FIRST];
    if (!path.empty()) {
        ExecuteOpenRequest(path);
    }
}

// --- document template and main frame --------------------------------------------

int CScrivoApp::exitInstance() {
    CScrivoDoc::DeleteMailAttachments();
    return CInkApp::exitInstance();
}

void CScrivoApp::EndSession() {
    auto* frame = dynamic_cast<CInkAppFrame*>(mainWindow());
    auto* document = frame != nullptr ? dynamic_cast<CScrivoDoc*>(frame->GetDocument()) : nullptr;
    // The back-ups are written before quit. A missing frame, document or folder list skips them,
    // and quit is still called.
    if (FolderList* folders = document != nullptr ? document->GetFolderList() : nullptr) {
        keepUnsavedForRestore(*folders);
    }
    quit(0);
}

std::unique_ptr<ui::DocTemplate> CScrivoApp::CreateDocTemplate() {
    return std::make_unique<CInkDocTemplate>(
        kTemplateResource, CScrivoDoc::classObject,
        classOr(CMainFrame::kThumbnailFrameClass, CStandInFrame::classObject),
        classOr(CMainFrame::kThumbnailViewClass, CStandInThumbnailView::classObject));
}

std::unique_ptr<CInkAppFrame> CScrivoApp::CreateMainFrame() {
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame(kMainResource)) {
        return nullptr;
    }
    return frame;
}

bool CScrivoApp::PrepareTemplate(ui::CommandLineInfo& info, ui::DocTemplate& docTemplate) {
    auto* inkTemplate = dynamic_cast<CInkDocTemplate*>(&docTemplate);
    if (inkTemplate == nullptr) {
        return true;
    }
    savedFrameClass_ = inkTemplate->GetFrameClass();
    savedViewClass_ = inkTemplate->GetViewClass();
    auto* inkInfo = dynamic_cast<CInkCmdLineInfo*>(&info);
    if (inkInfo == nullptr) {
        inkTemplate->SetFrameAndViewClass(savedFrameClass_, savedViewClass_);
        return true;
    }
    // For a bare file name, a page or a time, the template gets the page classes in place of the
    // thumbnail ones from CreateDocTemplate.
    if (inkInfo->IsFileNameOnly() ||
        (inkInfo->m_nFlags & (CInkCmdLineInfo::kPage | CInkCmdLineInfo::kTime)) != 0) {
        inkTemplate->SetFrameAndViewClass(
            &classOr(CMainFrame::kPageFrameClass, CStandInFrame::classObject),
            &classOr(CMainFrame::kPageViewClass, CStandInPageView::classObject));
    }
    return true;
}

// --- acting on a command line ------------------------------------------------------

namespace {

// Opens a plain file as a folder (a notebook of the folders directory) or as
// a notebook file; false when nothing was opened.
bool openNamedFile(CScrivoApp& app, FolderList& folders, const std::string& file) {
    std::string key = CScrivoDoc::FolderOfPath(folders, file);
    const bool isFolder = !key.empty();
    if (!isFolder) {
        std::error_code error;
        // A full, resolved path gives one file a single key, whether it is named a or x/../a. If
        // resolving fails, the name as given serves.
        key = fs::weakly_canonical(fs::absolute(file, error), error).string();
        if (error) {
            key = file;
        }
    }
    if (folders.find(key).atEnd()) {
        std::error_code error;
        // Checked only for something not yet listed. For a folder the given path is tested, since
        // its key is what FolderOfPath answered and not that path.
        if (!fs::exists(isFolder ? file : key, error)) {
            return false;
        }
        const bool added = isFolder ? bool(folders.addFolder(key)) : bool(folders.addFile(key));
        if (!added) {
            return false;
        }
    }
    folders.setActiveItem(key);
    activateEntity(kFoldersEntity);
    // Folders stay out of the recent list; a file goes in under its resolved key.
    if (!isFolder) {
        app.addToRecentFileList(key);
    }
    postToMainWindow(CMainFrame::kShowFolderCommand);
    return true;
}

}  // namespace

bool CScrivoApp::ActOnCommandLine(ui::CommandLineInfo& info, CInkAppDoc& document) {
    auto* inkInfo = dynamic_cast<CInkCmdLineInfo*>(&info);
    auto* scrivo = dynamic_cast<CScrivoDoc*>(&document);
    if (inkInfo != nullptr && scrivo != nullptr) {
        try {
            // A bare file name wins over the pad flag, and the default notebook is shown only
            // while no earlier command line has been acted on.
            if (inkInfo->IsFileNameOnly()) {
                ActOnFile(*inkInfo, *scrivo);
            } else if ((inkInfo->m_nFlags & CInkCmdLineInfo::kPad) != 0) {
                ActOnPad(*inkInfo, *scrivo, CInkAppFrame::kShowPadCommand);
            } else if (!CommandLineActed()) {
                ShowDefaultNotebookWithoutLivePad(*scrivo);
            }
        } catch (const std::exception&) {
            // A query the command line cannot answer opens nothing more.
        }
    }
    // Reached after a caught exception too, so a later command line does not fall back to the
    // default notebook.
    MarkCommandLineActed();
    return true;
}

void CScrivoApp::ActOnFile(const CInkCmdLineInfo& info, CScrivoDoc& document) {
    FolderList* folders = document.GetFolderList();
    if (folders == nullptr) {
        return;
    }
    RaiseMainWindow();
    try {
        openNamedFile(*this, *folders, info.GetFileName());
    } catch (const Lumora::Exception&) {
        // A read failure ends here with a message, so no page is chosen for a notebook that did
        // not open.
        ui::messageBox(zoq::platform::resourceString(kReadFailedMessage), ui::MB_OK);
        return;
    }
    if ((info.m_nFlags & CInkCmdLineInfo::kPage) != 0) {
        // Pages count from 1 on the command line and from 0 in the document, so page 1 becomes
        // index 0.
        document.SetCurrentPageIndex(info.GetPage() - 1);
        postToMainWindow(kPageViewCommand);
    } else if ((info.m_nFlags & CInkCmdLineInfo::kTime) != 0) {
        // Shows the first page, in page order, created at or after the time: with pages made at
        // 10, 20 and 30, time 15 gives index 1. Time 35 matches none, so the index stays -1 and no
        // page view is posted.
        document.SetCurrentPageIndex(-1);
        const Lumora::PageSet pages = folders->getPageSet();
        const std::int64_t time = info.GetTime();
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            if (pages.pageAt(i).getCreateDate() >= time) {
                document.SetCurrentPageIndex(i);
                postToMainWindow(kPageViewCommand);
                break;
            }
        }
    }
}

void CScrivoApp::ShowDefaultNotebookWithoutLivePad(CScrivoDoc& document) {
    PadList* pads = document.GetPadList();
    FolderList* folders = document.GetFolderList();
    // A missing pad list counts as having no live pad; without a folder list there is nothing to
    // show.
    if ((pads != nullptr && pads->getLivePad()) || folders == nullptr) {
        return;
    }
    // Without a live pad to show, the first window shows the default notebook.
    folders->setActiveItem(folders->getDefaultFolder()->getName());
    activateEntity(kFoldersEntity);
    postToMainWindow(CMainFrame::kShowFolderCommand);
}
