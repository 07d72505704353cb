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
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxproto/DeviceMonitor.h"
#include "device/kxproto/PowerMonitor.h"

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

void emitNotification(std::uint32_t code, std::int32_t param) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal("/com/zoq/KxConnect", "com.zoq.KxConnect",
                                                     "ConnectionNotification");
    signal << static_cast<uint>(code) << static_cast<int>(param);
    bus.send(signal);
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
    KxSetNotificationSink(emitNotification);
    KxStartOptions options;
    options.host = true;
    if (KxStartup(options) != 0) {
        return 1;
    }
    KxSetWindowHandle(static_cast<std::uint32_t>(getpid()));
    DeviceMonitor devices;
    PowerMonitor power;

    // Ends when only the host is left, or when asked to.
    std::thread watcher([&app] {
        while (!stopRequested) {
            if (SerialWaitUnload(200, &stopRequested)) {
                break;
            }
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    stopRequested = true;
    watcher.join();
    KxShutdown();
    return 0;
}
