#include "quenby/app/QuenbyStartup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "device/glyphon/GlyphonLoader.h"
#include "platform/bus/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/TerminationWatch.h"
#include "quenby/app/CEditInkTypeDlg.h"
#include "quenby/app/CMainWindow.h"
#include "quenby/app/DispatchDialogs.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/QuenbyService.h"

namespace ui = zoq::platform::ui;
namespace bus = zoq::platform::bus;

namespace {

const bus::InstanceName& instanceName() {
    static const bus::InstanceName name{
        "ZOQ Quenby Mutex", QString::fromLatin1(quenby::bus::kServiceName),
        QStringLiteral("/com/zoq/Quenby"), QStringLiteral("HandOver")};
    return name;
}

// Appends an upload to the active pad of the program's own archive; nullopt
// when there is none.
std::optional<std::int32_t> appendToArchive(const std::string& path) {
    std::shared_ptr<CPadArchive> archive;
    const auto application = CApplication::Current();
    if (!application || application->get_Archive(&archive) < 0 || !archive) {
        return std::nullopt;
    }
    return archive->AppendUploadToPad(path);
}

// The file of the archive's active pad; nullopt when there is none.
std::optional<std::string> activePadFile() {
    std::shared_ptr<CPadArchive> archive;
    std::shared_ptr<CPadInfo> pad;
    std::string file;
    const auto application = CApplication::Current();
    if (!application || application->get_Archive(&archive) < 0 || !archive ||
        archive->get_ActivePad(&pad) < 0 || !pad || pad->get_FileName(&file) < 0) {
        return std::nullopt;
    }
    return file;
}

// How a start met the instance lock: it is the instance now, or the running
// one took its command line.
struct InstanceStart {
    std::unique_ptr<bus::SingleInstance> instance;
    bool handedOver = false;
};

void reportStuckInstance(const std::string& title) {
    std::string root;
    try {
        root = zoq::platform::paths::dataRoot().string();
    } catch (const std::filesystem::filesystem_error&) {
    }
    const std::optional<pid_t> holder = bus::SingleInstance::lockHolder(instanceName());
    const std::string other =
        holder ? "another " + title + " (process " + std::to_string(*holder) + ")"
               : "another " + title;
    const std::string text = title + " cannot start: " + other + " uses the data folder " + root +
                             " but does not answer in this session; it may be left from an "
                             "earlier one. End that process, then start " +
                             title + " again.";
    std::fprintf(stderr, "%s\n", text.c_str());
    ui::messageBox(text, ui::MB_ICONSTOP, title);
}

// Waits `ms` before the next try at the lock, less when the bus goes away
// meanwhile: the start then ends at once instead of trying again.
void pauseWhileConnected(const QDBusConnection& connection, int ms) {
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < ms && connection.isConnected()) {
        QThread::msleep(10);
    }
}

// One instance: a later start asks the first to show its icon again and
// ends. A lock whose holder does not answer on this bus (one still starting,
// or one of an earlier session) is waited for up to `waitMs`: once it is
// free, this start carries on as the first instance; otherwise it says who
// holds the lock and ends.
InstanceStart acquireInstance(const QDBusConnection& connection, const std::string& title,
                              int waitMs) {
    // A holder on this bus that takes longer than this to answer is stuck.
    constexpr int kAnswerMs = 5000;
    QElapsedTimer waited;
    waited.start();
    bool announced = false;
    while (true) {
        InstanceStart start;
        start.instance = bus::SingleInstance::acquire(instanceName());
        if (start.instance) {
            return start;
        }
        if (!bus::instanceLockPath(instanceName().lockName)) {
            std::fprintf(stderr, "%s: no data root for the instance lock\n", title.c_str());
            return start;
        }
        const QVariantList noArguments{QStringList()};
        if (bus::SingleInstance::callWith(instanceName(), noArguments, connection, 1000,
                                          kAnswerMs)) {
            start.handedOver = true;
            return start;
        }
        if (!connection.isConnected()) {
            // The session ended while this start waited: nobody is left to serve.
            std::fprintf(stderr, "%s: the session bus ended\n", title.c_str());
            return start;
        }
        if (waited.elapsed() >= waitMs) {
            reportStuckInstance(title);
            return start;
        }
        if (!announced) {
            // Said once, so that whoever started it sees why nothing shows yet.
            const std::optional<pid_t> holder = bus::SingleInstance::lockHolder(instanceName());
            const std::string who =
                holder ? " (process " + std::to_string(*holder) + ")" : std::string();
            std::fprintf(stderr, "%s: waiting for the instance that holds the lock%s to answer\n",
                         title.c_str(), who.c_str());
            announced = true;
        }
        pauseWhileConnected(connection, 200);
    }
}
}  // namespace

QuenbyRuntime::QuenbyRuntime(QDBusConnection connection, QuenbyEnvironment environment) {
    bool found = false;
    std::string title = LoadResourceString(quenby::ids::kTitle, &found);
    if (!found) {
        title = "ZOQ Quenby";
    }
    // First run: what an installer would have written, each only where missing.
    WriteArchiveDefaults();
    auto archiveServices = std::make_shared<ArchiveServices>();
    QuenbyService::connectServices(*archiveServices, connection);
    zoq::platform::com::HRESULT loaded = 0;
    application_ = CApplication::Create(archiveServices, &loaded);
    if (application_) {
        service_ = std::make_unique<QuenbyService>(application_, connection);
        if (!service_->start()) {
            std::fprintf(stderr, "%s: the archive is not served on the bus\n", title.c_str());
        }
    } else {
        std::fprintf(stderr, "%s: the pad types could not be loaded (0x%08x)\n", title.c_str(),
                     static_cast<unsigned>(loaded));
    }

    environment.dispatch = [this](const std::string& path) {
        if (dispatcher_) {
            dispatcher_->DispatchUpload(path);
        }
    };
    environment.uploadNamed = [this](const std::string& path) {
        if (dispatcher_) {
            dispatcher_->UploadNamed(path);
        }
    };
    environment.uploadDropped = [this](const std::string& path) {
        if (dispatcher_) {
            dispatcher_->UploadDropped(path);
        }
    };
    environment.dispatchKept = [this] {
        if (dispatcher_) {
            dispatcher_->DispatchKeptUploads();
        }
    };
    // The editing dialog's boxes are the window's, which is made with it.
    environment.editInkType = [this](std::shared_ptr<glyphon::IInkTypes> types,
                                     std::shared_ptr<glyphon::IInkType> type, QWidget* parent) {
        return RunEditInkTypeDlg(*window_, std::move(types), std::move(type), parent);
    };
    window_ = std::make_unique<CMainWindow>(environment);
    // The unknown-ink dialog's append shows nothing, whatever the archive says.
    dialogs_ =
        std::make_unique<DispatchDialogs>(*window_, environment.start, [](const std::string& path) {
            try {
                appendToArchive(path);
            } catch (const std::exception&) {
            }
        });
    DispatchServices services;
    services.glyphon = environment.glyphon;
    services.appendToArchive = appendToArchive;
    services.start = environment.start;
    services.uploadsFolder = [] { return GetUploadsFolder(); };
    services.activePadFile = activePadFile;
    dispatcher_ = std::make_unique<UploadDispatcher>(*dialogs_, services);
    connection.connect(QString(), QStringLiteral("/com/zoq/KxConnect"),
                       QStringLiteral("com.zoq.KxConnect"),
                       QStringLiteral("ConnectionNotification"), window_.get(),
                       SLOT(connectionNotification(uint, int)));
}

QuenbyRuntime::~QuenbyRuntime() {
    window_->Shutdown();
    dispatcher_.reset();
    dialogs_.reset();
    window_.reset();
    service_.reset();
    CApplication::ClearCurrent();
}

ServerSwitch parseServerSwitch(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '-' && line[i] != '/') {
            continue;
        }
        const std::string_view rest = line.substr(i + 1);
        if (EqualIgnoringCase(rest, "UnregServer")) {
            return ServerSwitch::UnregServer;
        }
        if (EqualIgnoringCase(rest, "RegServer")) {
            return ServerSwitch::RegServer;
        }
    }
    return ServerSwitch::None;
}

std::string joinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

int runQuenby(const std::vector<std::string>& arguments, const QuenbyStartHooks& hooks) {
    std::string line;
    for (const std::string& argument : arguments) {
        line += (line.empty() ? "" : " ") + argument;
    }
    switch (parseServerSwitch(line)) {
        case ServerSwitch::RegServer: {
            std::error_code error;
            const auto self = std::filesystem::canonical("/proc/self/exe", error);
            return !error && RegisterServer(self.string()) ? 0 : 1;
        }
        case ServerSwitch::UnregServer:
            return UnregisterServer() ? 0 : 1;
        case ServerSwitch::None:
            break;
    }

    // A missing resource library is not reported: the program runs on with
    // its built-in title and without the dialogs it cannot load.
    try {
        zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load("QuenbyRes")));
    } catch (const std::exception&) {
    }
    bool found = false;
    std::string title = LoadResourceString(quenby::ids::kTitle, &found);
    if (!found) {
        title = "ZOQ Quenby";
    }
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the notepad link runs a signal ends the program at once: nothing
    // is held then that the kernel would not free, and the instance wait runs
    // no event loop. Later it goes through the loop, so that a session's end
    // stops the receiver and frees the lock as the exit command does.
    ui::TerminationWatch termination([] { QApplication::exit(0); });
    termination.endAtOnce();

    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        std::fprintf(stderr, "%s: there is no session bus to serve the archive on\n",
                     title.c_str());
        return 1;
    }
    InstanceStart start = acquireInstance(connection, title, hooks.lockWaitMs);
    if (!start.instance) {
        return start.handedOver ? 0 : 1;
    }
    std::unique_ptr<bus::SingleInstance> instance = std::move(start.instance);

    termination.deferFromNow();
    if (hooks.startLink && hooks.startLink() != 0) {
        std::fprintf(stderr, "%s: the notepad link could not be started\n", title.c_str());
        ui::messageBox("The notepad link could not be started.", ui::MB_ICONSTOP, title);
        return 1;
    }

    QuenbyEnvironment environment;
    environment.glyphon = [] { return glyphon::loadGlyphonApplication(); };
    environment.start = [](const std::vector<std::string>& argv, int* error) {
        return zoq::platform::process::spawnProcess(argv, error);
    };
    environment.quit = [](int code) { QApplication::exit(code); };
    // Without its session bus the program serves nobody, and nothing would
    // ever ask it to end: it ends with the session, as at SIGTERM, and with
    // it the link host it keeps alive.
    connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                       QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                       QApplication::instance(), SLOT(quit()));
    int code = 0;
    {
        QuenbyRuntime runtime(connection, environment);
        CMainWindow& window = runtime.window();
        instance->publish(connection, [&window](const QStringList&) {
            window.onHandOver();
            return true;
        });
        window.Initialize();
        // A signal or the bus's end that came before the loop, while the
        // start-up's boxes ran theirs, is not seen by the loop itself.
        if (!termination.requested() && connection.isConnected()) {
            code = QApplication::exec();
        }
    }
    if (hooks.stopLink) {
        hooks.stopLink();
    }
    return code;
}
