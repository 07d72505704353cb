// Sending pages by mail through the desktop's mail program.
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "lumcore/model/PageSet.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/QVFileSystem.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/CSendMailFormatDlg.h"

namespace ui = zoq::platform::ui;

namespace {

// Sends the selected pages, or the whole page set when none are selected, as one file attached
// through the desktop's mail program. OnFileSendMail checks that there is something to send and a
// program to send it with, lets the format dialog export the file, then runs the program and waits
// for its exit status. The exported file has to outlive that call, so a process-wide list holds
// its path until DeleteMailAttachments or the end of the program removes it.
constexpr const char* kMailProgram = "xdg-email";

// The attachments of this run, deleted when the program ends.
class MailState {
public:
    // Built at first use and destroyed at normal exit, when the destructor deletes the files.
    // After a crash they stay on the disk.
    static MailState& instance() {
        static MailState state;
        return state;
    }
    MailState(const MailState&) = delete;
    MailState& operator=(const MailState&) = delete;

    void keep(std::string path) { attachments_.push_back(std::move(path)); }
    // The error code form of remove reports failure without throwing a filesystem error, which
    // matters because the destructor calls this. The list is emptied either way, so a file that
    // could not be removed is not tried again.
    void deleteAll() {
        for (const std::string& path : attachments_) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        attachments_.clear();
    }
    const std::vector<std::string>& attachments() const { return attachments_; }

private:
    MailState() = default;
    ~MailState() { deleteAll(); }

    std::vector<std::string> attachments_;
};

void message(unsigned id) {
    ui::messageBox(zoq::platform::resourceString(id));
}

// Runs the mail program on `attachment` and answers its exit status (-1 when
// it did not start or crashed). The windows stay disabled meanwhile, as under
// a modal call, but the event loop runs, so they still repaint.
int runMailProgram(const std::string& program, const std::string& attachment) {
    const ui::App* app = ui::App::instance();
    QWidget* main = app != nullptr ? app->mainWindow() : nullptr;
    // Only a window that was enabled is enabled again afterwards, so one that something else had
    // disabled stays that way.
    const bool wasEnabled = main != nullptr && main->isEnabled();
    if (wasEnabled) {
        main->setEnabled(false);
    }
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    // The arguments reach the program as a list with no shell between, so a path with spaces
    // remains one argument.
    process.setArguments({QStringLiteral("--attach"), QString::fromStdString(attachment)});
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // QProcess does not emit finished when the program fails to start, so this error must end the
    // loop as well. A crash needs nothing here, because finished follows it.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            loop.quit();
        }
    });
    process.start();
    // A start that fails at once has already signalled its quit, which has no effect on a loop not
    // yet running; entering the loop then would wait for ever.
    if (process.state() != QProcess::NotRunning) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (wasEnabled) {
        main->setEnabled(true);
        main->activateWindow();
    }
    // A program that ends normally with status 3 gives 3; one killed by a signal gives -1.
    const bool exited = process.state() == QProcess::NotRunning &&
                        process.error() != QProcess::FailedToStart &&
                        process.exitStatus() == QProcess::NormalExit;
    return exited ? process.exitCode() : -1;
}

}  // namespace

void CScrivoDoc::DeleteMailAttachments() {
    MailState::instance().deleteAll();
}

const std::vector<std::string>& CScrivoDoc::MailAttachments() {
    return MailState::instance().attachments();
}

// A program set in mailProgram_ wins and is not checked for existence; otherwise the search path
// is looked through at each call. An empty answer disables the menu command.
std::string CScrivoDoc::FindMailProgram() const {
    if (!mailProgram_.empty()) {
        return mailProgram_;
    }
    return QStandardPaths::findExecutable(QString::fromLatin1(kMailProgram)).toStdString();
}

void CScrivoDoc::RegisterMailHandlers() {
    onCommand(ID_FILE_SEND_MAIL, [this] { OnFileSendMail(); });
    onUpdate(ID_FILE_SEND_MAIL, [this](ui::CmdUI& cmd) {
        const Lumora::Handle<DataModelItem> item = GetActiveItem();
        cmd.enable(!FindMailProgram().empty() &&
                   (dynamic_cast<ScrivelloFolder*>(item.get()) != nullptr ||
                    dynamic_cast<ArchivePad*>(item.get()) != nullptr));
    });
}

void CScrivoDoc::OnFileSendMail() {
    ui::WaitCursor wait;
    const Lumora::Handle<DataModelItem> item = GetActiveItem();
    if (!item) {
        message(kNothingToSend);
        return;
    }
    Lumora::PageSet pages;
    if (m_thumbnailFrame != nullptr) {
        m_thumbnailFrame->GetSelectedPages(pages);
    }
    if (pages.pageCount() == 0) {
        pages = GetPageSet();
    }
    if (pages.pageCount() == 0) {
        message(kNothingToSend);
        return;
    }
    const std::string program = FindMailProgram();
    if (program.empty()) {
        message(kNoMailProgram);
        return;
    }
    CSendMailFormatDlg dialog(ExportFormats());
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    std::string base = item->getLocation();
    // The location of a notebook opened by path includes directories, which have no place in the
    // attachment's name.
    if (const auto* folder = dynamic_cast<const ScrivelloFolder*>(item.get());
        folder != nullptr && folder->isOpenedByPath()) {
        std::string directory;
        QVFileSystem::ParsePathName(base, directory, base);
    }
    std::string path;
    std::string displayName;
    if (!dialog.ExportAttachment(pages, base, path, displayName)) {
        message(kAttachmentFailed);
        return;
    }
    // The mail program returns before the mail is composed: the file is kept
    // until the program ends. It already carries its display name.
    MailState::instance().keep(path);
    // Failure to start, a crash and a nonzero status all give the same message. The attachment
    // stays on the list even then.
    if (runMailProgram(program, path) != 0) {
        message(kMailFailed);
    }
}
