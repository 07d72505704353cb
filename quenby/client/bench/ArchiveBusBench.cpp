// Count plus Item for every pad of a 1000-pad archive, through the client
// library to a server on its own connection. Run under dbus-run-session.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <filesystem>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/bus/QuenbyService.h"
#include "quenby/client/QuenbyClient.h"

namespace reg = zoq::platform::registry;
using namespace zoq::platform::com;

namespace {

void seed(const std::filesystem::path& dir, int pads) {
    const std::string root = "Software\\ZOQ\\ZOQ Scrivello Pro Archive";
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root).setString("Archive Dir", dir.string());
    reg::RegKey types = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root + "\\Pad Types");
    types.setString("", "Letter");
    types.createSubKey("Letter").setString("", "Letter");
    reg::RegistryTransaction transaction;
    reg::RegKey archive = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root + "\\Archive");
    for (int n = 1; n <= pads; ++n) {
        reg::RegKey pad = archive.createSubKey("Pad" + std::to_string(n));
        pad.setString("Name", "Pad " + std::to_string(n));
        pad.setString("Path", (dir / (std::to_string(n) + ".pad")).string());
        pad.setDword("Start Time", 10);
        pad.setDword("End Time", 20);
    }
    archive.setDword("Pad Count", static_cast<reg::DWORD>(pads));
    archive.setDword("Active Pad", 1);
    transaction.commit();
}

void BM_CountAndItemOver1000Pads(benchmark::State& state) {
    int argc = 1;
    char name[] = "ArchiveBusBench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    zoq::test::TempHome home;
    seed(home.path(), 1000);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-server");
    if (!connection.isConnected()) {
        state.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    auto services = std::make_shared<ArchiveServices>();
    HRESULT hr = 0;
    auto application = CApplication::Create(services, &hr);
    {
        QuenbyService service(application, connection);
        std::shared_ptr<quenby::client::Application> client;
        std::shared_ptr<quenby::client::Archive> archive;
        if (!service.start() || FAILED(quenby::client::Application::Create(&client)) ||
            FAILED(client->get_Archive(&archive))) {
            state.SkipWithError("server not reachable");
            return;
        }
        for ([[maybe_unused]] auto _ : state) {
            std::int32_t count = 0;
            archive->get_Count(&count);
            for (std::int32_t i = 1; i <= count; ++i) {
                std::shared_ptr<quenby::client::PadInfo> pad;
                archive->get_Item(Variant::fromI4(i), &pad);
                benchmark::DoNotOptimize(pad);
            }
        }
    }
    CApplication::ClearCurrent();
    QDBusConnection::disconnectFromBus("bench-server");
}
BENCHMARK(BM_CountAndItemOver1000Pads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
