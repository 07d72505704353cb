// Serves the archive of $ZOQ_HOME on the session bus until killed;
// "RegServer" and "UnregServer" write and remove its activation file.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "quenby/archive/Application.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/bus/QuenbyService.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "RegServer") == 0) {
        return RegisterServer(std::filesystem::canonical("/proc/self/exe").string()) ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "UnregServer") == 0) {
        return UnregisterServer() ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    QDBusConnection connection = QDBusConnection::sessionBus();
    auto services = std::make_shared<ArchiveServices>();
    QuenbyService::connectServices(*services, connection);
    zoq::platform::com::HRESULT hr = 0;
    auto application = CApplication::Create(services, &hr);
    if (!application) {
        std::fprintf(stderr, "the pad types could not be loaded (0x%08x)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    QuenbyService service(application, connection);
    if (!service.start()) {
        std::fprintf(stderr, "the bus name is taken or the bus is not there\n");
        return 1;
    }
    // A bus that went away (its session ended) ends the server too.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!connection.isConnected()) {
            QCoreApplication::quit();
        }
    });
    watch.start(200);
    return app.exec();
}
