// The main document's folder commands: new, open, remove and rename folder,
// opening a notebook by path, and offering folders for the notepad's menu.
#include <unistd.h>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "platform/paths/Paths.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Window.h"
#include "profile/QVFileSystem.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/ShellText.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;

namespace {

// Carries out the folder commands on the application's folder list and, when the notepad's server
// is there, carries additions and renames on to the notepad's menu. The command handlers get a
// name from a dialog or the active item and pass it to AddFolder, RenameFolder or RemoveFolder,
// which change the list. Opening by path sorts a file into either a folder of the folders
// directory or a notebook file listed under its own path. The list may be missing, so the commands
// test it before use, while ActivateAndShow relies on its callers for that.
constexpr unsigned kNewFolderTitle = 1008;
constexpr unsigned kRenameFolderTitle = 1010;
constexpr unsigned kNewFolderPrompt = 1014;
constexpr unsigned kRemoveFolderQuestion = 2533;
constexpr unsigned kRemoveFileQuestion = 2534;
constexpr unsigned kReadFailedMessage = 2552;
constexpr unsigned kBadInkMessage = 2553;
constexpr unsigned kRenamePrompt = 2562;
constexpr unsigned kRenameRefusedQuestion = 2563;
constexpr unsigned kFileExistsMessage = 2569;
constexpr unsigned kDeleteFailedMessage = 2570;
constexpr unsigned kAddFolderQuestion = 2612;
constexpr unsigned kReplaceFailedQuestion = 2614;
constexpr unsigned kOnDeviceMenuMessage = 2615;
constexpr unsigned kDeviceChangedMessage = 2620;
constexpr unsigned kSettingsNotSavedMessage = 2622;
constexpr unsigned kUnreachableQuestion = 2623;

int ask(unsigned id, const std::string& name, unsigned buttons) {
    return ui::messageBox(FormatResourceString(id, {name}), buttons | ui::MB_ICONQUESTION, {},
                          MainWindow());
}

void tell(unsigned id, const std::string& name) {
    ui::messageBox(FormatResourceString(id, {name}), ui::MB_OK, {}, MainWindow());
}

// The path as one spelling: absolute, links and dots resolved as far as the
// path exists. Letter case counts, as it does on the disk.
fs::path canonicalPath(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::absolute(path, error), error);
    // A path that cannot be resolved is only tidied as text: "a/./b/../c" becomes "a/c", still
    // relative and with links left in, so two spellings of one file may then compare unequal.
    return error ? path.lexically_normal() : result;
}

}  // namespace

std::vector<std::string> CScrivoDoc::GetFolderNames() const {
    std::vector<std::string> names;
    if (FolderList* folders = GetFolderList()) {
        for (auto it = folders->getFolderIterator(); !it.atEnd(); it.next()) {
            names.push_back(it.get()->getName());
        }
    }
    return names;
}

// The list is asked for its default folder only once it says it has one.
bool CScrivoDoc::IsDefaultFolder(FolderList& folders, const Lumora::Handle<ScrivelloFolder>& item) {
    return folders.hasDefaultFolder() && item == folders.getDefaultFolder();
}

// The list's find also matches a name in another letter case and can land on a notebook opened by
// path, so the entry itself is compared again. With "Notes" listed, "notes" gives false.
bool CScrivoDoc::IsFolderName(const FolderList& folders, const std::string& name) {
    const auto it = folders.find(name);
    return !it.atEnd() && !it.get()->isOpenedByPath() && it.get()->getName() == name;
}

// Works by a round trip: the name is taken from the resolved path, the list builds that name's
// file path, and the two must agree. "Work.nbk" directly in the folders directory gives "Work";
// "Work.NBK" there, or the same file name in another directory, gives an empty string. Links are
// resolved first, so a link elsewhere that leads to a folder's file counts as that folder.
std::string CScrivoDoc::FolderOfPath(const FolderList& folders, const std::string& path) {
    const fs::path canonical = canonicalPath(path);
    std::string name = canonical.stem().string();
    // A folder's file is exactly "<folders directory>/<name>.nbk".
    if (canonical.extension() != ".nbk" || name.empty() || !FolderList::isValidFolderName(name) ||
        canonical != canonicalPath(folders.getFolderPath(name))) {
        return {};
    }
    return name;
}

void CScrivoDoc::ShowActiveFolder() {
    if (QWidget* window = MainWindow()) {
        ui::sendCommand(window, kShowFolderCommand);
    }
}

// Uses the folder list without a null test, so callers must have made one. If setActiveItem
// throws, the show command is not sent and the exception goes to the caller.
void CScrivoDoc::ActivateAndShow(const std::string& name) {
    GetFolderList()->setActiveItem(name);
    ShowActiveFolder();
}

void CScrivoDoc::AddFolder(const std::string& name, bool create, bool activate) {
    FolderList* folders = GetFolderList();
    if (folders == nullptr || name.empty() || !FolderList::isValidFolderName(name)) {
        return;
    }
    const std::string path = folders->getFolderPath(name);
    // The file at this path may be deleted or created below, so a name that leads outside the
    // folders directory ends the command here.
    if (!zoq::platform::paths::isInside(folders->getDirectory(), path)) {
        return;
    }
    // A name the list already holds in any case, or whose file is listed as a
    // notebook file, is refused before any file is touched.
    const bool keyListed = !folders->find(name).atEnd();
    // Canonical forms are compared, so a folder's file that was opened by path is recognised even
    // if it was reached through a link or a relative path.
    bool fileListed = false;
    for (auto it = folders->getFileIterator(); !it.atEnd(); it.next()) {
        fileListed = fileListed || canonicalPath(it.get()->getPath()) == canonicalPath(path);
    }
    if (create && !keyListed && !fileListed) {
        if (QVFileSystem::FileExists(path.c_str())) {
            CFolderExistsDlg dialog(MainWindow());
            dialog.SetText(FormatResourceString(kFileExistsMessage, {name}));
            const int answer = dialog.doModal();
            if (answer == ui::IDCANCEL) {
                return;
            }
            // Any answer but cancel and replace keeps the existing file, which is then added with
            // its contents. Replacing deletes the file first, so that CreateFileA starts with
            // nothing at that path.
            if (answer == CFolderExistsDlg::kReplace) {
                if (::unlink(path.c_str()) == 0) {
                    QVFileSystem::CreateFileA(path.c_str());
                } else {
                    tell(kDeleteFailedMessage, name);
                }
            }
        } else {
            QVFileSystem::CreateFileA(path.c_str());
        }
    }
    // A file already listed as a notebook file is not added again as a folder, which would give
    // one file two entries. A failure to activate is dropped: the folder stays in the list and is
    // still offered to the notepad.
    if (!fileListed && folders->addFolder(name) && activate) {
        try {
            ActivateAndShow(name);
        } catch (const Lumora::Exception&) {
        }
    }
    PutFolderOnDeviceMenu(name);
}

// Shows the dialog again until the notepad's part is done or the user gives up. IDNO ends with a
// message, IDABORT means a failed attempt that is sorted out below, and any other result ends
// quietly.
void CScrivoDoc::PutFolderOnDeviceMenu(const std::string& name) {
    // Without the server there is no notepad to offer the folder to; it can be
    // offered later from the folder tree.
    if (!GetGlyphonApplication()) {
        return;
    }
    for (;;) {
        CReplaceFolderDlg dialog(name, GetGlyphonSource());
        const int result = dialog.DoModal();
        if (result == ui::IDNO) {
            tell(kOnDeviceMenuMessage, name);
            return;
        }
        if (result != CReplaceFolderDlg::IDABORT) {
            return;
        }
        // The tests follow how far the attempt got: no contact, contact without a change, or a
        // changed device. The first two may be tried again with a new dialog; the last is only
        // reported, because the device already has its change.
        if (!dialog.HadContact()) {
            if (ask(kUnreachableQuestion, name, ui::MB_YESNO) != ui::IDYES) {
                return;
            }
        } else if (!dialog.DeviceUpdated()) {
            if (ask(kReplaceFailedQuestion, name, ui::MB_YESNO) != ui::IDYES) {
                return;
            }
        } else {
            tell(dialog.SettingsSaved() ? kDeviceChangedMessage : kSettingsNotSavedMessage, name);
            return;
        }
    }
}

bool CScrivoDoc::RemoveFolder(const std::string& name) {
    FolderList* folders = GetFolderList();
    return folders != nullptr && folders->removeFolder(name);
}

// Renames in the list first and then on the notepad. The result speaks for the list alone: it
// stays true when the device cannot be reached or the user gives up on it, so that OnRenameFolder
// does not ask for another name after a rename that has taken place.
bool CScrivoDoc::RenameFolder(const std::string& oldName, const std::string& newName) {
    FolderList* folders = GetFolderList();
    if (folders == nullptr || !folders->renameFolder(oldName, newName)) {
        return false;
    }
    if (!GetGlyphonApplication()) {
        return true;  // no notepad to tell
    }
    const GlyphonSource glyphon = GetGlyphonSource();
    // A lookup answers -2 when the notepad cannot be reached, -1 when it has no such item, and
    // anything else when it has one. The flags mark finished lookups, so a retry resumes at the
    // step that failed: if the notepad drops out while the old name is sought, the new name is not
    // looked up again.
    bool newLookedUp = false;
    bool oldLookedUp = false;
    for (;;) {
        if (!newLookedUp) {
            const int found = FindDeviceFolderItem(glyphon, newName);
            if (found == -2) {
                if (ask(kUnreachableQuestion, newName, ui::MB_YESNO) != ui::IDYES) {
                    return true;
                }
                continue;
            }
            newLookedUp = true;
            // The notepad already offers the new name, so nothing is replaced and the old name is
            // not even looked up.
            if (found != -1) {
                tell(kOnDeviceMenuMessage, newName);
                return true;
            }
        }
        if (!oldLookedUp) {
            const int found = FindDeviceFolderItem(glyphon, oldName);
            if (found == -2) {
                if (ask(kUnreachableQuestion, oldName, ui::MB_YESNO) != ui::IDYES) {
                    return true;
                }
                continue;
            }
            oldLookedUp = true;
            // There is no old item to replace, so the new name is offered just as a newly added
            // folder would be.
            if (found == -1) {
                PutFolderOnDeviceMenu(newName);
                return true;
            }
        }
        // Both flags are set by now, so answering yes to a failed replacement repeats only this
        // call.
        const DeviceFolderReplace replaced = ReplaceDeviceFolderItem(glyphon, oldName, newName);
        if (!replaced.deviceUpdated) {
            if (ask(kReplaceFailedQuestion, newName, ui::MB_YESNO) == ui::IDYES) {
                continue;
            }
            return true;
        }
        // The device has changed at this point, so unsaved settings are reported but not tried
        // again.
        if (!replaced.settingsSaved) {
            tell(kSettingsNotSavedMessage, newName);
        }
        return true;
    }
}

void CScrivoDoc::OnNewFolder() {
    CNewFolderDlg dialog(GetFolderNames(), kNewFolderPrompt,
                         zoq::platform::resourceString(kNewFolderTitle), GetGlyphonSource());
    if (dialog.doModal() == ui::IDOK) {
        AddFolder(dialog.GetName(), true, true);
    }
}

void CScrivoDoc::OnOpenFolder() {
    FolderList* folders = GetFolderList();
    if (folders == nullptr) {
        return;
    }
    COpenFolderDlg dialog(GetFolderNames(), folders->getDirectory());
    if (dialog.doModal() == ui::IDOK) {
        // With create false, AddFolder neither makes nor replaces a file; it only lists the name.
        AddFolder(dialog.GetName(), false, true);
    }
}

// The order matters. The neighbour's name and the file's path are read while the item is still
// listed, unsaved changes are settled before it leaves the list, and the file is deleted only
// after that. The default folder cannot be removed.
void CScrivoDoc::OnRemoveFolder() {
    FolderList* folders = GetFolderList();
    const Lumora::Handle<ScrivelloFolder> item(GetActiveItem());
    if (folders == nullptr || !item || IsDefaultFolder(*folders, item)) {
        return;
    }
    // The dialogs take the focus, and its former owner may be destroyed meanwhile. QPointer turns
    // null in that case, so the focus is given back only to a widget that still exists.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const std::string name = item->getName();
    const bool isFile = item->isOpenedByPath();
    CRemoveFolderDlg dialog(name, !isFile);
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    // The item after the removed one becomes active, else the one before it.
    std::string next;
    // With A, B and C listed, removing B picks C and removing C picks B. Removing the only item
    // leaves the name empty, and nothing is activated.
    const auto items = AllItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) {
            if (i + 1 < items.size()) {
                next = items[i + 1]->getName();
            } else if (i > 0) {
                next = items[i - 1]->getName();
            }
        }
    }
    // Asked only when the file is to stay, since saving into a file about to be deleted would
    // serve nothing. Cancel leaves the item listed; no goes on without saving.
    if (item->hasUnsavedChanges() && !dialog.GetDeleteFile()) {
        const int answer =
            ask(isFile ? kRemoveFileQuestion : kRemoveFolderQuestion, name, ui::MB_YESNOCANCEL);
        if (answer == ui::IDCANCEL) {
            return;
        }
        if (answer == ui::IDYES) {
            SaveItem(item);
        }
    }
    const std::string path = item->getPath();
    if (isFile) {
        folders->removeFile(name);
    } else {
        RemoveFolder(name);
    }
    // A file that is already gone is what the user wanted, so ENOENT is no error. errno is read
    // straight after unlink, before another call can change it.
    if (dialog.GetDeleteFile() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        ui::messageBox(std::strerror(errno), ui::MB_OK | ui::MB_ICONSTOP, {}, MainWindow());
    }
    if (!next.empty()) {
        try {
            folders->setActiveItem(next);
        } catch (const Lumora::Exception&) {
        }
    }
    ShowActiveFolder();
    if (focus) {
        focus->setFocus();
    }
}

// Notebooks opened by path and the default folder keep their names. A refused name can be
// corrected in a new dialog, always starting from the same old name, because a refusal has renamed
// nothing.
void CScrivoDoc::OnRenameFolder() {
    FolderList* folders = GetFolderList();
    const Lumora::Handle<ScrivelloFolder> item(GetActiveItem());
    if (folders == nullptr || !item || item->isOpenedByPath() || IsDefaultFolder(*folders, item)) {
        return;
    }
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const std::string oldName = item->getName();
    for (;;) {
        CNewFolderDlg dialog(GetFolderNames(), kRenamePrompt,
                             FormatResourceString(kRenameFolderTitle, {oldName}),
                             GetGlyphonSource(), MainWindow());
        dialog.SetRenamedFolder(oldName);
        if (dialog.doModal() != ui::IDOK) {
            break;
        }
        if (RenameFolder(oldName, dialog.GetName()) ||
            ask(kRenameRefusedQuestion, dialog.GetName(), ui::MB_YESNO) != ui::IDYES) {
            break;
        }
    }
    if (focus) {
        focus->setFocus();
    }
}

// The base class may turn the path down first. After that, true means the item was activated; a
// failed read or bad ink is shown to the user and answered with false.
bool CScrivoDoc::onOpenDocument(const std::string& path) {
    FolderList* folders = GetFolderList();
    if (folders == nullptr || !CInkAppDoc::onOpenDocument(path)) {
        return false;
    }
    try {
        // A notebook of the folders directory named as a folder is that folder,
        // unless another folder has its name in another letter case.
        const std::string name = FolderOfPath(*folders, path);
        // For "Work.nbk" in the folders directory: a listed folder "Work" is activated, and an
        // unlisted name is offered as a new folder. If only "work" is listed, the test fails and
        // the file is opened by its path instead.
        if (!name.empty() && (IsFolderName(*folders, name) || folders->find(name).atEnd())) {
            if (!IsFolderName(*folders, name)) {
                if (ask(kAddFolderQuestion, name, ui::MB_OKCANCEL) != ui::IDOK ||
                    !folders->addFolder(name)) {
                    return false;
                }
            }
            ActivateAndShow(name);
            return true;
        }
        // Any other file is a notebook file, listed under one spelling.
        const std::string file = canonicalPath(path).string();
        // A file that is already listed is not added twice; opening it again just activates its
        // entry.
        if (folders->find(file).atEnd() && !folders->addFile(file)) {
            return false;
        }
        ActivateAndShow(file);
        return true;
    } catch (const Lumora::IOException&) {
        ui::messageBox(zoq::platform::resourceString(kReadFailedMessage), ui::MB_OK, {},
                       MainWindow());
    } catch (const Lumora::Exception&) {
        ui::messageBox(zoq::platform::resourceString(kBadInkMessage), ui::MB_OK, {}, MainWindow());
    }
    return false;
}
