// The main document's saving: the save commands, the question at closing, the
// periodic auto-save and, at start-up, the offer to restore a notebook from
// the auto-save back-up a crash left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/UniqueFd.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/ShellText.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kSaveFailedMessage = 2525;
constexpr unsigned kSaveQuestion = 2533;
constexpr unsigned kCloseAnywayQuestion = 2575;
constexpr unsigned kRestoreQuestion = 7015;
constexpr unsigned kAutoSaveFailedMessage = 7016;
constexpr unsigned kRestoreFailedMessage = 7017;
constexpr unsigned kPadSaveFailedMessage = 7018;

void showMessage(unsigned id, const std::string& name, unsigned type = ui::MB_OK) {
    ui::messageBox(FormatResourceString(id, {name}), type, {}, MainWindow());
}

// A failed save, with the file and the system's reason the failure gives.
void showSaveFailure(unsigned id, const std::string& name, const std::exception& failure) {
    ui::messageBox(FormatResourceString(id, {name}) + "\n\n" + failure.what(),
                   ui::MB_OK | ui::MB_ICONSTOP, {}, MainWindow());
}

// A back-up that cannot be an ink file is no back-up.
bool isReadableInkFile(const std::string& path) {
    try {
        Lumora::FileStorage storage(path);
        const Lumora::CachedPageSet pages(storage, nullptr);
        return true;
    } catch (...) {
        return false;
    }
}

// Puts the back-up's bytes in place of the notebook: written beside it,
// flushed and renamed over it, so that the notebook is either as it was or
// the back-up's. The notebook keeps its mode bits and takes the back-up's
// modification time. Throws std::system_error.
void replaceWithBackup(const std::string& backup, const std::string& notebook) {
    const zoq::platform::UniqueFd in(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot read " + backup);
    }
    zoq::platform::AtomicFile file(notebook);
    std::array<char, std::size_t{64} * 1024> buffer{};
    for (;;) {
        const ssize_t got = zoq::platform::readAll(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read " + backup);
        }
        if (got == 0) {
            break;
        }
        file.write(buffer.data(), static_cast<std::size_t>(got));
    }
    file.commit();
    const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, st.st_mtim};
    ::utimensat(AT_FDCWD, notebook.c_str(), times.data(), 0);  // cosmetic
}

}  // namespace

bool CScrivoDoc::CanSaveActive() {
    const Lumora::Handle<ScrivelloFolder> item(GetActiveItem());
    return item && item->hasUnsavedChanges();
}

bool CScrivoDoc::CanSaveAll() {
    if (const PadList* pads = GetPadList()) {
        for (auto pad = pads->getFirstPad(); pad; pad = pad->getNext()) {
            if (pad->hasUnsavedChanges()) {
                return true;
            }
        }
    }
    for (const auto& item : AllItems()) {
        if (item->hasUnsavedChanges()) {
            return true;
        }
    }
    return false;
}

void CScrivoDoc::SaveItem(const Lumora::Handle<ScrivelloFolder>& item) {
    try {
        item->save();
    } catch (const Lumora::Exception& failure) {
        showSaveFailure(kSaveFailedMessage, item->getName(), failure);
    }
}

void CScrivoDoc::OnFileSave() {
    const Lumora::Handle<ScrivelloFolder> item(GetActiveItem());
    if (item && item->hasUnsavedChanges()) {
        SaveItem(item);
    }
}

void CScrivoDoc::OnFileSaveAll() {
    if (const PadList* pads = GetPadList()) {
        for (auto pad = pads->getFirstPad(); pad; pad = pad->getNext()) {
            try {
                pad->save();
            } catch (const Lumora::Exception& failure) {
                showSaveFailure(kPadSaveFailedMessage, pad->getName(), failure);
            }
        }
    }
    for (const auto& item : AllItems()) {
        SaveItem(item);
    }
}

bool CScrivoDoc::SaveItemOnClose(const Lumora::Handle<ScrivelloFolder>& item) {
    try {
        item->save();
        return true;
    } catch (const Lumora::Exception&) {
    }
    if (ui::messageBox(FormatResourceString(kCloseAnywayQuestion, {item->getName()}), ui::MB_YESNO,
                       {}, MainWindow()) != ui::IDYES) {
        return false;
    }
    // Closing without the changes: they stay in the back-up, which the next
    // start offers to restore.
    try {
        item->autoSave();
    } catch (const Lumora::Exception&) {
    }
    item->keepBackupAtClose();
    return true;
}

bool CScrivoDoc::saveModified() {
    bool yesToAll = false;
    bool noToAll = false;
    for (const auto& item : AllItems()) {
        if (noToAll) {
            break;
        }
        if (!item->hasUnsavedChanges()) {
            continue;
        }
        if (!yesToAll) {
            CFolderSaveDlg dialog(MainWindow());
            dialog.SetText(FormatResourceString(kSaveQuestion, {item->getName()}));
            switch (dialog.doModal()) {
                case CFolderSaveDlg::kYes:
                    break;
                case CFolderSaveDlg::kYesToAll:
                    yesToAll = true;
                    break;
                case CFolderSaveDlg::kNoToAll:
                    noToAll = true;
                    continue;
                case CFolderSaveDlg::kNo:
                    continue;
                default:
                    return false;  // cancelled: the program stays
            }
        }
        if (!SaveItemOnClose(item)) {
            return false;
        }
    }
    return true;
}

bool CScrivoDoc::AutoSave() {
    bool running = false;
    for (const auto& item : AllItems()) {
        try {
            item->startAutoSave();
        } catch (const Lumora::Exception& failure) {
            showSaveFailure(kAutoSaveFailedMessage, item->getName(), failure);
        }
        running = running || item->isAutoSaveRunning();
    }
    return running;
}

bool CScrivoDoc::FinishAutoSaves() {
    // Told after the round: a message box's own loop may run this again.
    std::vector<std::pair<std::string, std::string>> failures;
    bool running = false;
    for (const auto& item : AllItems()) {
        try {
            item->finishAutoSave(false);
        } catch (const Lumora::Exception& failure) {
            failures.emplace_back(item->getName(), failure.what());
        }
        running = running || item->isAutoSaveRunning();
    }
    for (const auto& [name, reason] : failures) {
        showSaveFailure(kAutoSaveFailedMessage, name, std::runtime_error(reason));
    }
    return running;
}

void CScrivoDoc::RestoreFromAutoSave(const std::string& name, const std::string& path) {
    // Another program has the notebook open: the back-up is its live one.
    if (ScrivelloFolder::isOpenForWriting(path)) {
        return;
    }
    const std::string backup = ScrivelloFolder::makeAutoSaveFileName(path);
    struct stat st {};
    if (::stat(backup.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            ::unlink(backup.c_str());
        }
        return;
    }
    if (st.st_size == 0 || !S_ISREG(st.st_mode) || !isReadableInkFile(backup)) {
        ::unlink(backup.c_str());
        return;
    }
    if (ui::messageBox(FormatResourceString(kRestoreQuestion, {name}),
                       ui::MB_YESNO | ui::MB_ICONQUESTION, {}, MainWindow()) == ui::IDYES) {
        try {
            replaceWithBackup(backup, path);
        } catch (const std::system_error&) {
            // The notebook is as it was; the back-up the user asked for stays
            // until the notebook's next auto-save replaces it.
            showMessage(kRestoreFailedMessage, name);
            return;
        }
    }
    ::unlink(backup.c_str());
}
