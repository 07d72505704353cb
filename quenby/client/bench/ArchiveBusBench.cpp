// Listing a 1000-pad archive through the client library, to a server on its
// own connection: per pad (Count, Item and the pad's getters) and in one call
// (ListPads), and one call through the library against the same call made
// bare, with short file names and with UUID names as the archive makes
// them (the listing's size follows the names). Each benchmark reports the
// method calls one run makes to the server and to the bus daemon, counted by
// a bus monitor in an untimed run, and its time against one bare round trip
// (a Ping to the server) measured in the same process. Run under
// dbus-run-session, with dbus-monitor on PATH.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/bus/QuenbyService.h"
#include "quenby/client/QuenbyClient.h"
#include "quenby/client/tests/BusCallCounter.h"

namespace reg = zoq::platform::registry;
namespace client = quenby::client;
using quenby::test::CallCounter;
using quenby::test::Calls;
using namespace zoq::platform::com;

namespace {

constexpr int kPads = 1000;

// File names as the archive makes them (a fresh UUID in its folder), or
// short ones ("<n>.pad") that keep the listing small.
enum class Names { Short, Uuid };

std::string padFileName(const std::filesystem::path& dir, int n, Names names,
                        std::mt19937& random) {
    if (names == Names::Short) {
        return (dir / (std::to_string(n) + ".pad")).string();
    }
    std::string uuid = "xxxxxxxx-xxxx-4xxx-axxx-xxxxxxxxxxxx";
    for (char& c : uuid) {
        c = c == 'x' ? "0123456789abcdef"[random() % 16] : c;
    }
    return (dir / (uuid + ".pad")).string();
}

void seed(const std::filesystem::path& dir, int pads, Names names) {
    std::mt19937 random(1);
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
        pad.setString("Path", padFileName(dir, n, names, random));
        pad.setDword("Start Time", 1'700'000'000 + 86400 * n);
        pad.setDword("End Time", 1'700'000'000 + 86400 * n + 3600);
    }
    archive.setDword("Pad Count", static_cast<reg::DWORD>(pads));
    archive.setDword("Active Pad", 1);
    transaction.commit();
}

// A 1000-pad archive served on a connection of its own, and a client of it.
class ServedArchive {
public:
    ServedArchive(benchmark::State& state, Names names)
        : app_(argc_, argv_),
          connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-server")) {
        seed(home_.path(), kPads, names);
        if (!connection_.isConnected()) {
            state.SkipWithError("no session bus: run under dbus-run-session");
            return;
        }
        HRESULT hr = 0;
        application_ = CApplication::Create(std::make_shared<ArchiveServices>(), &hr);
        service_ = std::make_unique<QuenbyService>(application_, connection_);
        std::shared_ptr<client::Application> client;
        if (!service_->start() || FAILED(client::Application::Create(&client)) ||
            FAILED(client->get_Archive(&archive_))) {
            state.SkipWithError("server not reachable");
            archive_.reset();
        }
    }
    ~ServedArchive() {
        service_.reset();
        CApplication::ClearCurrent();
        QDBusConnection::disconnectFromBus("bench-server");
    }
    ServedArchive(const ServedArchive&) = delete;
    ServedArchive& operator=(const ServedArchive&) = delete;

    const std::shared_ptr<client::Archive>& archive() const { return archive_; }

    // The median of many Pings to the server: the bus's own round trip,
    // answered by the server's connection without reaching its objects.
    static double bareRoundTripSeconds() {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            quenby::bus::serviceName(), quenby::bus::kApplicationPath,
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        std::vector<double> times;
        for (int n = 0; n < 301; ++n) {
            const auto start = std::chrono::steady_clock::now();
            QDBusConnection::sessionBus().call(ping);
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(times.begin(), times.begin() + 150, times.end());
        return times[150];
    }

private:
    int argc_ = 1;
    char name_[16] = "ArchiveBusBench";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
    zoq::test::TempHome home_;
    QDBusConnection connection_;
    std::shared_ptr<CApplication> application_;
    std::unique_ptr<QuenbyService> service_;
    std::shared_ptr<client::Archive> archive_;
};

// One run of a listing: the file names it read, in pad order.
using Listing = std::function<std::vector<std::string>(const client::Archive&)>;

// Runs `listing` once counted and untimed (the monitor slows the bus a
// little), then timed; reports the calls and the time per run against the
// bare round trip.
void measure(benchmark::State& state, const Listing& listing) {
    ServedArchive served(state, state.range(0) == 0 ? Names::Short : Names::Uuid);
    if (!served.archive()) {
        return;
    }
    const client::Archive& archive = *served.archive();
    listing(archive);  // publishes the pads' objects, as any first listing does
    Calls calls;
    {
        CallCounter counter;
        std::optional<Calls> counted;
        if (!counter.start() || !counter.count() || listing(archive).size() != kPads ||
            !(counted = counter.count())) {
            state.SkipWithError("the calls could not be counted (dbus-monitor)");
            return;
        }
        calls = *counted;
    }
    const double bare = ServedArchive::bareRoundTripSeconds();
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(listing(archive));
    }
    const double perRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["server_calls"] = calls.server;
    state.counters["daemon_calls"] = calls.daemon;
    state.counters["bare_round_trip_us"] = bare * 1e6;
    state.counters["x_bare_round_trip"] = perRun / bare;
}

// The pads' objects only: Count, then Item for each.
std::vector<std::string> countAndItem(const client::Archive& archive) {
    std::int32_t count = 0;
    archive.get_Count(&count);
    std::vector<std::string> paths;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<client::PadInfo> pad;
        if (SUCCEEDED(archive.get_Item(Variant::fromI4(i), &pad))) {
            paths.push_back(pad->path());
        }
    }
    return paths;
}

// What a client did before the listing: Count, then Item and FileName for
// each pad.
std::vector<std::string> itemAndFileName(const client::Archive& archive) {
    std::int32_t count = 0;
    archive.get_Count(&count);
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<client::PadInfo> pad;
        std::string name;
        if (SUCCEEDED(archive.get_Item(Variant::fromI4(i), &pad)) &&
            SUCCEEDED(pad->get_FileName(&name))) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> listPads(const client::Archive& archive) {
    std::vector<client::PadEntry> pads;
    archive.ListPads(&pads);
    std::vector<std::string> names;
    names.reserve(pads.size());
    for (client::PadEntry& pad : pads) {
        names.push_back(std::move(pad.fileName));
    }
    return names;
}

void BM_CountAndItemOver1000Pads(benchmark::State& state) {
    measure(state, countAndItem);
}
// The argument: 0 short file names, 1 UUID names as the archive makes them.
BENCHMARK(BM_CountAndItemOver1000Pads)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FileNamesPadByPadOver1000Pads(benchmark::State& state) {
    measure(state, itemAndFileName);
}
BENCHMARK(BM_FileNamesPadByPadOver1000Pads)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ListPadsOver1000Pads(benchmark::State& state) {
    measure(state, listPads);
}
BENCHMARK(BM_ListPadsOver1000Pads)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);

// One call through the client library against the same call made bare with
// QDBus, alternating, on the private bus: the medians of each and their
// ratio, and the messages one client call sends (to the server and to the
// bus daemon).
void BM_SingleCallAgainstABareCall(benchmark::State& state) {
    ServedArchive served(state, Names::Short);
    if (!served.archive()) {
        return;
    }
    std::shared_ptr<client::PadInfo> pad;
    std::int32_t padNo = 0;
    if (FAILED(served.archive()->get_Item(Variant::fromI4(1), &pad)) ||
        FAILED(pad->get_PadNo(&padNo))) {
        state.SkipWithError("no pad to call");
        return;
    }
    Calls calls;
    {
        CallCounter counter;
        std::optional<Calls> counted;
        if (!counter.start() || !counter.count() || FAILED(pad->get_PadNo(&padNo)) ||
            !(counted = counter.count())) {
            state.SkipWithError("the calls could not be counted (dbus-monitor)");
            return;
        }
        calls = *counted;
    }
    const QDBusMessage bare = QDBusMessage::createMethodCall(
        quenby::bus::serviceName(), QString::fromStdString(pad->path()),
        QStringLiteral("com.zoq.Quenby.IPadInfo"), QStringLiteral("PadNo"));
    using Clock = std::chrono::steady_clock;
    std::vector<double> clientTimes;
    std::vector<double> bareTimes;
    for ([[maybe_unused]] auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(pad->get_PadNo(&padNo));
        clientTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        benchmark::DoNotOptimize(QDBusConnection::sessionBus().call(bare).type());
        bareTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const auto median = [](std::vector<double>& times) {
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        return *middle;
    };
    const double clientMedian = median(clientTimes);
    const double bareMedian = median(bareTimes);
    state.counters["server_calls"] = calls.server;
    state.counters["daemon_calls"] = calls.daemon;
    state.counters["client_us"] = clientMedian * 1e6;
    state.counters["bare_us"] = bareMedian * 1e6;
    state.counters["x_bare_call"] = clientMedian / bareMedian;
}
BENCHMARK(BM_SingleCallAgainstABareCall)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);

}  // namespace
