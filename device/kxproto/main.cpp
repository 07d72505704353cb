// kxproto: the host of the notepad's link. It owns the port, runs the
// connection manager's session, turns device and power events into requests
// and sends the connection notifications on the session bus.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxproto/DeviceMonitor.h"
#include "device/kxproto/PowerMonitor.h"
#include "device/kxserial/LinkNames.h"
#include "platform/ipc/FileLock.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) {
    stopRequested = true;
}

void detach() {
    const pid_t pid = fork();
    if (pid > 0) {
        _exit(0);
    }
    if (pid == 0) {
        setsid();
    }
}

void sendNotification(std::uint32_t code, std::int32_t param) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal("/com/zoq/KxConnect", "com.zoq.KxConnect",
                                                     "ConnectionNotification");
    signal << static_cast<uint>(code) << static_cast<int>(param);
    bus.send(signal);
}

// The session thread reports; the main thread sends, one after another in order.
void emitNotification(std::uint32_t code, std::int32_t param) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code, param] { sendNotification(code, param); },
        Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--detach") == 0) {
        detach();
    }
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QDBusConnection::sessionBus();  // connect before the first notification
    KxSetNotificationSink(emitNotification);
    KxStartOptions options;
    options.host = true;
    if (KxStartup(options) != 0) {
        return 1;
    }
    KxSetWindowHandle(static_cast<std::uint32_t>(getpid()));
    DeviceMonitor devices;
    PowerMonitor power;

    // Ends when only the host is left, or when asked to. A program that is
    // starting holds the start lock while it joins, so the last look at the
    // load count is made under that lock too.
    std::optional<zoq::platform::ipc::FileLock> startLock;
    std::thread watcher([&app, &startLock] {
        while (!stopRequested) {
            if (!SerialWaitUnload(200, &stopRequested) && !stopRequested) {
                continue;
            }
            startLock = zoq::platform::ipc::FileLock::acquire(kxserial::startLockPath(), 5000);
            if (stopRequested || SerialLoadCount() <= 1) {
                break;
            }
            startLock.reset();
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    stopRequested = true;
    watcher.join();
    KxShutdown();
    return 0;
}
