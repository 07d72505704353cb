/*
 * Runs the start-up, shut-down and command-line handling shared by the programs built on CInkApp,
 * calling virtual hooks for the program-specific steps. initInstance goes from resources, session
 * bus and instance check to the main frame, command line, document and views, and stops at the
 * first step that fails. A later start passes its arguments over the session bus to OnHandOver,
 * which checks and queues them until MarkCommandLineActed has been called. They are then posted to
 * OnCommandLineMessage on the main window, which acts on them as start-up does on its own. On the
 * way out, saveAllModified stores the window placement and exitInstance saves the settings before
 * it gives up the instance lock.
 */
#include "scrivo/shell/CInkApp.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPrinter>
#include <QProcess>
#include <QWhatsThis>
#include <QWidget>

#include "platform/bus/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/Placement.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/CAboutDlg.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkAppFrame.h"
#include "scrivo/shell/CInkCmdLineInfo.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/CSplash.h"
#include "scrivo/shell/CWindowPlacement.h"
#include "scrivo/shell/SessionBus.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;
namespace bus = zoq::platform::bus;

ZOQ_UI_IMPLEMENT_CLASS(CInkApp, zoq::platform::ui::App)

namespace {

// How long a later start waits for the running instance to answer before the claim counts as
// Unanswered.
constexpr int kHandOverWaitMs = 3000;
constexpr long kActivePadEntity = 201;
constexpr long kPadsEntity = 202;
constexpr unsigned kPageViewCommand = 32770;
constexpr unsigned kBusFailedMessage = 100;
constexpr unsigned kCommandLineMessage = 2500;
constexpr unsigned kNoDocumentMessage = 2577;
// A literal and not a resource string, because it is needed exactly when the resource library
// could not be loaded.
constexpr const char* kMissingLibraryText = "The file %s could not be found.";
constexpr const char* kTransferProgram = "Quenby";

// An id the model does not know leaves the active entity as it was.
void activateEntity(long id) {
    UIModel& model = UIModel::instance();
    if (const Lumora::Handle<UIEntity> entity = model.findEntity(id)) {
        model.setActiveEntity(entity);
    }
}

// The command is posted, so it runs after the caller has returned and sees whatever state the
// caller sets in the meantime. Without an application or main window it is dropped.
void postToMainWindow(unsigned command) {
    const ui::App* app = ui::App::instance();
    if (QWidget* main = app != nullptr ? app->mainWindow() : nullptr) {
        ui::postCommand(main, command);
    }
}

void showStop(const std::string& text) {
    ui::messageBox(text, ui::MB_OK | ui::MB_ICONSTOP);
}

}  // namespace

CInkApp::CInkApp() {
    onCommand(kAboutCommand, [this] { OnAppAbout(); });
    onCommand(kPrintSetupCommand, [this] { OnFilePrintSetup(); });
}

CInkApp::~CInkApp() = default;

std::string CInkApp::PlacementSection() const {
    return registryKey() + "\\" + profileName() + "\\Display Settings";
}

// The answer is always false, so a failing step can destroy the frame and leave initInstance in
// one statement.
bool CInkApp::FailStartup(bool destroyFrame) {
    if (destroyFrame) {
        destroyMainWindow();
    }
    return false;
}

bool CInkApp::initInstance() {
    // Loaded before anything else because the later messages are resource strings. A null name
    // means the program has no separate library, and start-up goes on.
    if (const char* library = GetResourceLibraryName()) {
        if (!loadResourceLibrary(library, kMissingLibraryText)) {
            return false;
        }
    }
    helpFilePath_ = kHelpFile;
    // Context help is local HTML opened by WinHelp; there is nothing to prepare.
    StartTransferProgram();
    if (!ConnectToSessionBus()) {
        ui::messageBox(zoq::platform::resourceString(kBusFailedMessage), ui::MB_OK);
        return false;
    }
    // The order counts: a start that finds another instance never loads the settings.
    if (IsAnotherInstanceRunning() || !LoadSettings()) {
        return false;
    }
    if (std::unique_ptr<ui::DocTemplate> docTemplate = CreateDocTemplate()) {
        addDocTemplate(std::move(docTemplate));
    }
    std::unique_ptr<CInkAppFrame> created = CreateMainFrame();
    if (created == nullptr) {
        return false;
    }
    setMainWindow(std::move(created));
    auto* frame = static_cast<CInkAppFrame*>(mainWindow());
    RegisterShell();

    CInkCmdLineInfo cmdInfo;
    if (!ParseAppCommandLine(cmdInfo)) {
        // ParseAppCommandLine destroys the frame itself when parsing fails, but an override may
        // leave it standing, so it is destroyed here only if there still is one.
        return FailStartup(mainWindow() != nullptr);
    }
    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
        // The hidden frame waits for its client; no document is made here.
        return true;
    }
    if (cmdInfo.m_bShowSplash) {
        m_pSplash = CreateSplash();
        if (m_pSplash != nullptr) {
            m_pSplash->ShowCentred();
        }
    }
    UpdateOleRegistry();

    ui::DocTemplate* docTemplate = firstDocTemplate();
    const bool prepared = docTemplate != nullptr && PrepareTemplate(cmdInfo, *docTemplate);
    // The picture is waited for and released before the result of PrepareTemplate is looked at, so
    // it is gone before any failure message or the main window appears.
    if (m_pSplash != nullptr) {
        m_pSplash->WaitUntilClosed();
        m_pSplash.reset();
    }
    if (!prepared) {
        return FailStartup(true);
    }

    // No path is given, so this makes a new, empty document. The cast also yields null when the
    // template makes a document of another class, which is treated like a failed creation.
    auto* document = dynamic_cast<CInkAppDoc*>(docTemplate->openDocumentFile(std::nullopt, false));
    if (document == nullptr) {
        showStop(zoq::platform::resourceString(kNoDocumentMessage));
        return FailStartup(true);
    }

    // The document must stay alive while it has no views.
    const bool autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = false;
    // A copy of the list, since removeView changes the document's own one while the loop runs. The
    // same copy later puts the views back in their old order.
    const std::vector<ui::View*> views = document->views();
    for (ui::View* view : views) {
        document->removeView(view);
    }
    frame->SetDocument(document);

    // The command line is acted on while the document has no views. A false answer means the
    // program is to end now: quit() does that, and true is returned so that it does not count as a
    // failed start.
    if (!ActOnCommandLine(cmdInfo, *document)) {
        quit();
        return true;
    }
    frame->CreateBrowserBar();
    AttachViews(*document, views);
    document->m_bAutoDelete = autoDelete;
    // Runs only now because the request may have arrived before the document had its views.
    // OnDDECommand keeps just one, so there is at most one to run.
    if (!m_strPendingDDECommand.empty()) {
        ExecuteOpenRequest(m_strPendingDDECommand);
    }

    docTemplate->initialUpdateFrame(frame->activeChild(), nullptr, true);
    RestorePlacement(*frame);
    // A placement stored while the window was minimised would bring it back minimised; start-up
    // shows it at normal size instead.
    if (frame->isMinimized()) {
        frame->showNormal();
    }
    frame->show();
    frame->raise();
    frame->activateWindow();
    return true;
}

void CInkApp::AttachViews(CInkAppDoc& document, const std::vector<ui::View*>& views) {
    for (ui::View* view : views) {
        document.addView(view);
    }
}

void CInkApp::RestorePlacement(CInkAppFrame& frame) {
    std::unique_ptr<CWindowPlacement> placement = CreateWindowPlacement();
    if (placement == nullptr) {
        frame.show();
        return;
    }
    // The preset gives the placement values that fit the work area before Restore looks for stored
    // ones. If Restore fails, the frame is simply shown.
    PresetWindowPlacement(*placement, WorkArea());
    if (!placement->Restore(PlacementSection(), &frame)) {
        frame.show();
    }
}

// --- single instance and hand-over ----------------------------------------------

uid_t CInkApp::AllowedCaller() const {
    // The real user id of this process, so calls are taken from the same user's programs.
    return ::getuid();
}

CInkApp::InstanceClaim CInkApp::ClaimInstance(const bus::InstanceName& name) {
    // A null result means another process holds the name. Keeping the object in instance_ keeps
    // the claim, until ReleaseInstance lets go of it.
    instance_ = bus::SingleInstance::acquire(name);
    if (instance_ != nullptr) {
        instance_->publish(
            QDBusConnection::sessionBus(),
            [this](const QStringList& arguments) { return OnHandOver(arguments); },
            AllowedCaller());
        return InstanceClaim::First;
    }
    QStringList arguments;
    for (const std::string& argument : CommandLineArguments()) {
        arguments << QString::fromStdString(argument);
    }
    // Only whether an answer came is looked at, not what it says. A command line the running
    // instance refuses still counts as handed over, because that instance shows the error itself.
    const bool answered =
        bus::SingleInstance::call(name, arguments, QDBusConnection::sessionBus(), kHandOverWaitMs)
            .has_value();
    handedOver_ = answered;
    return answered ? InstanceClaim::HandedOver : InstanceClaim::Unanswered;
}

void CInkApp::ReleaseInstance() {
    instance_.reset();
}

bool CInkApp::OnHandOver(const QStringList& arguments) {
    std::vector<std::string> vector;
    for (const QString& argument : arguments) {
        vector.push_back(argument.toStdString());
    }
    if (!vector.empty()) {
        try {
            // This parse is only a check, so that the caller gets its answer at once; the result
            // is thrown away and OnCommandLineMessage parses the same arguments again.
            CInkCmdLineInfo info;
            CInkCmdLineInfo::LoadMessages();
            ui::parseCommandLine(info, vector);
        } catch (const std::exception& error) {
            const std::string text = FormatResourceString(kCommandLineMessage, {error.what()});
            if (QWidget* main = mainWindow()) {
                // Posted and not shown here: a message box would hold back the answer, and the
                // caller waits no longer than kHandOverWaitMs.
                ui::postOutsideModalLoops(main, [text] { showStop(text); });
            }
            return false;
        }
    }
    // An empty vector is queued too, since it still has to raise the window.
    pendingHandOvers_.push_back(std::move(vector));
    if (commandLineActed_) {
        RunPendingHandOvers();
    }
    return true;
}

void CInkApp::MarkCommandLineActed() {
    // Set before the queue is run, so that hand-overs arriving from now on are posted directly by
    // OnHandOver.
    commandLineActed_ = true;
    RunPendingHandOvers();
}

// Without a main window the queue is left as it is for a later call. Otherwise the arguments are
// posted in order of arrival, each moved into its own callback, and the emptied entries are
// cleared.
void CInkApp::RunPendingHandOvers() {
    QWidget* main = mainWindow();
    if (main == nullptr) {
        return;
    }
    for (std::vector<std::string>& arguments : pendingHandOvers_) {
        ui::postOutsideModalLoops(
            main, [this, arguments = std::move(arguments)] { OnCommandLineMessage(arguments); });
    }
    pendingHandOvers_.clear();
}

void CInkApp::OnCommandLineMessage(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        CInkCmdLineInfo info;
        try {
            CInkCmdLineInfo::LoadMessages();
            ui::parseCommandLine(info, arguments);
        } catch (const std::exception& error) {
            showStop(FormatResourceString(kCommandLineMessage, {error.what()}));
            return;
        }
        auto* frame = dynamic_cast<CInkAppFrame*>(mainWindow());
        CInkAppDoc* document = frame != nullptr ? frame->GetDocument() : nullptr;
        if (document == nullptr) {
            return;
        }
        // The answer is ignored here: false ends the program at start-up, but not one that is
        // already running.
        ActOnCommandLine(info, *document);
    }
    RaiseMainWindow();
}

void CInkApp::RaiseMainWindow() {
    QWidget* main = mainWindow();
    if (main == nullptr) {
        return;
    }
    if (main->isMinimized()) {
        main->showNormal();
    }
    main->show();
    main->raise();
    main->activateWindow();
    main->update();
}

// Searches the pads by number and returns without touching window or selection when none matches.
// With a match, the entity is made active first, because SetCurrentPageIndex acts on the list that
// is active at that moment.
void CInkApp::ActOnPad(const CInkCmdLineInfo& info, CInkAppDoc& document, unsigned showPadCommand) {
    PadList* pads = document.GetPadList();
    if (pads == nullptr) {
        return;
    }
    const std::int32_t number = info.GetPad();
    Lumora::Handle<ArchivePad> pad = pads->getFirstPad();
    while (pad && pad->getPadNumber() != number) {
        pad = pad->getNext();
    }
    if (!pad) {
        return;
    }
    RaiseMainWindow();
    activateEntity(pad == pads->getLivePad() ? kActivePadEntity : kPadsEntity);
    pads->selectPad(pad->getName());
    postToMainWindow(showPadCommand);
    // A page takes precedence over a time when both flags are set. Pages count from 1 on the
    // command line and from 0 in the document, so page 3 becomes index 2.
    if ((info.m_nFlags & CInkCmdLineInfo::kPage) != 0) {
        document.SetCurrentPageIndex(info.GetPage() - 1);
        postToMainWindow(kPageViewCommand);
    } else if ((info.m_nFlags & CInkCmdLineInfo::kTime) != 0) {
        const Lumora::PadPageSet pages = pads->getPadPageSet();
        std::int32_t page = pages.getFirstPageWithin(info.GetTime(), pages.getEndTime());
        // An index at or past the page count means nothing was found. With 5 pages a result of 5
        // becomes 4, the last page.
        if (page >= pages.pageCount()) {
            // No ink after the time: the last page, or the thumbnails of an empty pad.
            if (pages.pageCount() == 0) {
                return;
            }
            page = pages.pageCount() - 1;
        }
        document.SetCurrentPageIndex(page);
        postToMainWindow(kPageViewCommand);
    }
}

int CInkApp::exitInstance() {
    // The settings are saved while the instance is still claimed, so a start that gets the claim
    // next finds them already written.
    SaveSettings();
    ReleaseInstance();
    return App::exitInstance();
}

bool CInkApp::saveAllModified() {
    // If the base class refuses, because the user cancelled for example, the program stays open:
    // no placement is stored and the frame is not prepared for closing.
    if (!App::saveAllModified()) {
        return false;
    }
    auto* frame = dynamic_cast<CInkAppFrame*>(mainWindow());
    if (frame == nullptr) {
        return true;
    }
    if (std::unique_ptr<CWindowPlacement> placement = CreateWindowPlacement()) {
        placement->Store(PlacementSection(), frame);
    }
    frame->PrepareToClose();
    return true;
}

// Without an active item the request replaces any earlier one and true is returned, although
// nothing has been opened yet.
bool CInkApp::OnDDECommand(std::string_view command) {
    auto* frame = dynamic_cast<CInkAppFrame*>(mainWindow());
    CInkAppDoc* document = frame != nullptr ? frame->GetDocument() : nullptr;
    if (document != nullptr && document->GetActiveItem()) {
        return ExecuteOpenRequest(std::string(command));
    }
    m_strPendingDDECommand = std::string(command);
    return true;
}

bool CInkApp::ExecuteOpenRequest(const std::string& path) {
    ui::DocTemplate* docTemplate = firstDocTemplate();
    return docTemplate != nullptr && docTemplate->openDocumentFile(path, true) != nullptr;
}

void CInkApp::WinHelp(unsigned long, unsigned) {
    // A help request ends "What's this?" mode, whoever asked.
    QWhatsThis::leaveWhatsThisMode();
    OpenHelpFile(ui::helpFilePath(helpFilePath_).string());
}

void CInkApp::OpenHelpFile(const std::string& path) {
    ui::openHelpFile(path);
}

// An info object of another class is accepted unparsed. On a parse error the message is shown
// first, while the frame still exists, and then the frame is destroyed.
bool CInkApp::ParseAppCommandLine(ui::CommandLineInfo& info) {
    auto* inkInfo = dynamic_cast<CInkCmdLineInfo*>(&info);
    if (inkInfo == nullptr) {
        return true;
    }
    CInkCmdLineInfo::LoadMessages();
    try {
        const std::vector<std::string> arguments = CommandLineArguments();
        ui::parseCommandLine(*inkInfo, arguments);
    } catch (const std::exception& error) {
        showStop(zoq::platform::formatMessage(zoq::platform::resourceString(kCommandLineMessage),
                                              {error.what()}));
        destroyMainWindow();
        return false;
    }
    return true;
}

bool CInkApp::PrepareTemplate(ui::CommandLineInfo&, ui::DocTemplate&) {
    return true;
}

bool CInkApp::ActOnCommandLine(ui::CommandLineInfo&, CInkAppDoc&) {
    return true;
}

std::unique_ptr<CWindowPlacement> CInkApp::CreateWindowPlacement() {
    return std::make_unique<CWindowPlacement>();
}

std::vector<std::string> CInkApp::CommandLineArguments() const {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    // Starts at 1 because element 0 is the program name.
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toStdString());
    }
    return arguments;
}

void CInkApp::StartTransferProgram() {
    const std::filesystem::path program = zoq::platform::paths::programDir() / kTransferProgram;
    QProcess::startDetached(QString::fromStdString(program.string()), {});
}

bool CInkApp::ConnectToSessionBus() {
    return ConnectSessionBus();
}

std::unique_ptr<CSplash> CInkApp::CreateSplash() {
    return CSplash::Create();
}

ui::Rect CInkApp::WorkArea() const {
    return ui::workArea();
}

void CInkApp::OnAppAbout() {
    CAboutDlg about(mainWindow());
    about.doModal();
}

void CInkApp::OnFilePrintSetup() {
    // Made on first use and then kept, so a second page set-up starts from the choices of the
    // first.
    if (printer_ == nullptr) {
        printer_ = std::make_unique<QPrinter>();
    }
    ui::pageSetupDialog(*printer_, mainWindow());
}
