/*
 * Starts the program as either the first instance or a helper that passes its request on.
 * initInstance takes the locks, turns the command line into a ClipslateSource in record_, and then
 * either sends that over the session bus and stops, or builds the main window, publishes a handler
 * and opens the document. Requests from later starts reach the running instance through that
 * handler and end in TakeOver, which File Open uses as well. The launch lock is held throughout
 * the start, so two starts can't both be deciding which role they have.
 */
#include "viewers/clipslate/CClipslateApp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>
#include <filesystem>

#include "platform/bus/BusScope.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/DocTemplate.h"
#include "quenby/client/QuenbyClient.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace ui = zoq::platform::ui;
namespace bus = zoq::platform::bus;
namespace ipc = zoq::platform::ipc;

ZOQ_UI_IMPLEMENT_CLASS(CClipslateApp, zoq::platform::ui::App)

namespace {

// Reads its text from the resources, so it can be used only once initInstance has loaded the
// library.
void showStartFailure() {
    ui::messageBox(zoq::platform::resourceString(IDS_START_FAILED));
}

}  // namespace

CClipslateApp::CClipslateApp() : allowedUid_(::getuid()) {
    onCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    onCommand(ID_FILE_NEW, [] {});  // Clipslate has no empty document
    onCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    onCommand(ID_APP_EXIT, [this] { OnAppExit(); });
}

CClipslateApp::~CClipslateApp() = default;

bus::InstanceName CClipslateApp::instanceName() {
    bus::InstanceName name;
    name.lockName = kInstanceLock;
    name.busName = QStringLiteral("com.zoq.Clipslate");
    name.objectPath = QStringLiteral("/com/zoq/Clipslate");
    name.method = QStringLiteral("Open");
    return name;
}

// The order here is the wire format: sourceOf reads the same six positions back, so the two must
// change together.
QVariantList CClipslateApp::openArguments(const ClipslateSource& source) {
    return {source.mode, source.padIndex,  source.pageIndex,
            source.time, source.plainFile, QString::fromStdString(source.path)};
}

// Rebuilds a source from a bus call. The count and exact types are checked first, because QVariant
// would otherwise convert quietly: the string "3" in place of an int is refused, not read as 3.
std::optional<ClipslateSource> CClipslateApp::sourceOf(const QVariantList& arguments) {
    if (arguments.size() != 6) {
        return std::nullopt;
    }
    for (int i = 0; i < 5; ++i) {
        if (arguments[i].typeId() != QMetaType::Int) {
            return std::nullopt;
        }
    }
    if (arguments[5].typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    ClipslateSource source;
    source.mode = arguments[0].toInt();
    source.padIndex = arguments[1].toInt();
    source.pageIndex = arguments[2].toInt();
    source.time = arguments[3].toInt();
    source.plainFile = arguments[4].toInt();
    source.path = arguments[5].toString().toStdString();
    return source;
}

// Local date in the long form and time in the short form of the system locale, or an empty string
// when the date can't be shown.
std::string CClipslateApp::dateText(std::int64_t time) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    if (!when.isValid()) {
        return {};
    }
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::LongFormat);
    if (date.isEmpty()) {
        return {};
    }
    return (date + QStringLiteral(", ") + locale.toString(when.time(), QLocale::ShortFormat))
        .toStdString();
}

// A plain file is named by its path, an archive page by its date and a reference. Page indexes
// count from 0, so index 0 is shown as 1; widening before the addition keeps the largest int from
// overflowing.
std::string CClipslateApp::displayName(const ClipslateSource& source) {
    if (source.plainFile == 1) {
        return source.path;
    }
    return dateText(source.time) +
           zoq::platform::formatMessage(zoq::platform::resourceString(IDS_REF_TITLE),
                                        {source.padIndex, std::int64_t{source.pageIndex} + 1});
}

bool CClipslateApp::initInstance() {
    // Comes first because later failure messages are themselves resources; this one's text is
    // therefore given in the code.
    if (!loadResourceLibrary(kResourceLibrary, "%s could not be found.")) {
        return false;
    }
    if (!OpenStartupObjects()) {
        return false;
    }
    std::vector<std::string> arguments;
    // Arguments set beforehand replace those of the process. Otherwise the loop starts at 1 to
    // leave out the program's name.
    if (arguments_) {
        arguments = *arguments_;
    } else {
        const QStringList all = QCoreApplication::arguments();
        for (qsizetype i = 1; i < all.size(); ++i) {
            arguments.push_back(all[i].toStdString());
        }
    }
    ui::parseCommandLine(cmdLine_, arguments);
    record_.mode = cmdLine_.mode;
    record_.padIndex = cmdLine_.padIndex;
    record_.pageIndex = cmdLine_.pageIndex;
    record_.time = cmdLine_.time;

    if (cmdLine_.mode == CMyCmdLine::ArchiveMode) {
        if (!ReadArchiveReference()) {
            CloseStartupObjects();
            return false;
        }
    } else if (!cmdLine_.m_strFileName.empty()) {
        // The running instance resolves nothing against its own folder.
        std::error_code error;
        // Made absolute here, where the user's working folder is still known. If that fails, the
        // name is passed on as typed.
        const std::filesystem::path absolute =
            std::filesystem::absolute(cmdLine_.m_strFileName, error);
        record_.plainFile = 1;
        record_.path = error ? cmdLine_.m_strFileName : absolute.lexically_normal().string();
        displayName_ = record_.path;
    } else {
        CloseStartupObjects();  // nothing to show, and the running instance is left alone
        return false;
    }
    cmdLine_.path = record_.path;

    // The hand-over happens while the launch lock is still held. False then ends this start even
    // when the request was delivered; handedOver_ keeps the outcome.
    if (secondInstance_) {
        handedOver_ = HandOver();
        CloseStartupObjects();
        return false;
    }
    if (!StartFirstInstance()) {
        CloseStartupObjects();
        return false;
    }
    return true;
}

bool CClipslateApp::OpenStartupObjects() {
    if (!QDBusConnection::sessionBus().isConnected()) {
        showStartFailure();
        return false;
    }
    // The launch lock must be taken before the instance lock is tried, so that another start has
    // either finished or given up by then.
    const auto launchPath = bus::instanceLockPath(kLaunchLock);
    if (!launchPath) {
        showStartFailure();
        return false;
    }
    launchLock_ = ipc::FileLock::acquire(*launchPath, -1);
    if (!launchLock_) {
        showStartFailure();
        return false;
    }
    instance_ = bus::SingleInstance::acquire(instanceName());
    if (!instance_) {
        // A failed acquire alone doesn't prove that another instance runs. Only if the instance
        // lock is really held does this start become the second one; otherwise it reports failure
        // and gives the launch lock back.
        const auto instancePath = bus::instanceLockPath(kInstanceLock);
        if (!instancePath || !ipc::FileLock::isHeld(*instancePath)) {
            showStartFailure();
            ReleaseLaunchLock();
            return false;
        }
        secondInstance_ = true;
    }
    startupObjectsOpen_ = true;
    return true;
}

void CClipslateApp::ReleaseLaunchLock() {
    launchLock_.reset();
}

void CClipslateApp::CloseStartupObjects() {
    // The instance lock goes before the launch lock: the next start must not
    // find this one still running.
    instance_.reset();
    ReleaseLaunchLock();
    startupObjectsOpen_ = false;
}

bool CClipslateApp::ReadArchiveReference() {
    namespace qc = quenby::client;
    std::shared_ptr<qc::Application> application;
    std::shared_ptr<qc::Archive> archive;
    std::shared_ptr<qc::PadInfo> pad;
    std::string path;
    // Each call needs the object that the one before it delivered, so the chain stops at the first
    // error code or null pointer.
    if (qc::Application::Create(&application) != 0 || application == nullptr ||
        application->get_Archive(&archive) != 0 || archive == nullptr ||
        archive->get_Item(qc::Variant(std::int32_t{cmdLine_.padIndex}), &pad) != 0 ||
        pad == nullptr || pad->get_FileName(&path) != 0) {
        return false;
    }
    record_.path = path;
    record_.plainFile = 0;
    cmdLine_.m_nShellCommand = ui::CommandLineInfo::FileOpen;
    displayName_ = displayName(record_);
    // The shell's file name becomes the display name; the real path travels in record_.path.
    cmdLine_.m_strFileName = displayName_;
    return true;
}

bool CClipslateApp::HandOver() {
    const bus::InstanceName name = instanceName();
    QDBusConnection connection = QDBusConnection::sessionBus();
    // The running instance claimed its name before it gave the launch lock
    // back, so a name that is missing now will not come.
    const auto answer =
        bus::SingleInstance::callWith(name, openArguments(record_), connection, 0, -1);
    // The message appears only when the name is missing from the bus. A registered instance that
    // gives no answer just yields false.
    if (!answer && !connection.interface()->isServiceRegistered(bus::scopedBusName(name.busName))) {
        ui::messageBox("HWND Null");
        return false;
    }
    return answer.value_or(false);
}

bool CClipslateApp::StartFirstInstance() {
    addDocTemplate(std::make_unique<ui::DocTemplate>(IDR_CLIPTYPE, CClipslateDoc::classObject,
                                                     CChildFrame::classObject,
                                                     CClipslateView::classObject));
    auto frame = std::make_unique<CMainFrame>();
    CMainFrame* main = frame.get();
    main->setWindowTitle(QString::fromStdString(zoq::platform::resourceString(57344)));
    main->loadMenu(IDR_MAINFRAME);
    if (!main->OnCreate(IDR_MAINFRAME)) {
        return false;
    }
    setMainWindow(std::move(frame));
    // A call whose arguments sourceOf refuses is answered with false; any other gets TakeOver's
    // result.
    const bool published = instance_->publish(
        QDBusConnection::sessionBus(), QString::fromLatin1(kOpenSignature),
        bus::SingleInstance::ArgumentsHandler([this](const QVariantList& arguments) {
            const auto source = sourceOf(arguments);
            return source && TakeOver(*source);
        }),
        allowedUid_);
    if (!published) {
        return false;
    }
    // The source is set before opening because openDocumentFile receives only the display name,
    // which for an archive page is not a path.
    CClipslateDoc::setSource(record_);
    if (firstDocTemplate()->openDocumentFile(displayName_) == nullptr) {
        return false;
    }
    main->loadAccelerators(IDR_MAINFRAME);
    arrowCursor_ = QCursor(Qt::ArrowCursor);
    moveCursor_ = QCursor(Qt::SizeAllCursor);
    penCursor_ = QCursor(Qt::CrossCursor);
    if (const auto resources = zoq::platform::currentResources()) {
        QPixmap pen;
        const auto bytes = resources->picture(IDC_PEN);
        // The cross set above stays if the picture is missing or can't be decoded. The hot spot is
        // the bottom left pixel: (0, 31) for a picture 32 high.
        if (!bytes.empty() && pen.loadFromData(bytes.data(), static_cast<unsigned>(bytes.size()))) {
            penCursor_ = QCursor(pen, 0, pen.height() - 1);
        }
    }
    main->show();
    main->raise();
    main->activateWindow();
    // Released only now, with the handler published and the window up, so a waiting start finds an
    // instance that can take its request.
    ReleaseLaunchLock();
    return true;
}

// Brings the window forward even when there is no ink to open, so the user sees a reaction to the
// second start. The result says that the request was dealt with, not that a document opened.
bool CClipslateApp::TakeOver(const ClipslateSource& source) {
    CMainFrame* main = mainFrame();
    if (main != nullptr) {
        if (main->isMinimized()) {
            main->showNormal();
        }
        main->raise();
        main->activateWindow();
    }
    if (!CClipslateDoc::SourceHasInk(source) || firstDocTemplate() == nullptr) {
        return true;  // dealt with; nothing to show
    }
    CClipslateDoc::setSource(source);
    firstDocTemplate()->openDocumentFile(displayName(source));
    return true;
}

int CClipslateApp::exitInstance() {
    // Skipped when a failed or handed-over start has already closed them.
    if (startupObjectsOpen_) {
        CloseStartupObjects();
    }
    return App::exitInstance();
}

CMainFrame* CClipslateApp::mainFrame() const {
    return dynamic_cast<CMainFrame*>(mainWindow());
}

// A chosen file opens as a second start naming it would open it.
void CClipslateApp::OnFileOpen() {
    ui::FileDialogRequest request;
    request.filter = "Ink files (*.nbk *.ink);;All files (*)";
    const auto path = ui::fileDialog(request, mainWindow());
    if (!path) {
        return;
    }
    ClipslateSource source;
    // Marks the path as a file of its own, so displayName uses it unchanged as the title.
    source.plainFile = 1;
    source.path = *path;
    TakeOver(source);
}

// As closing the window: every changed document is asked about first.
void CClipslateApp::OnAppExit() {
    // close() returns false when the window refuses, and the program then keeps running.
    if (QWidget* main = mainWindow(); main != nullptr && main->close()) {
        quit(0);
    }
}

void CClipslateApp::OnAppAbout() {
    ui::Dialog about(IDD_ABOUTBOX, mainWindow());
    about.doModal();
}
