// The transfer program's first listing of its archive at 10, 1,000 and 10,000
// pads: a fresh server answers one ListPads, as at a client's start, so the
// time includes naming every pad's object. "us_per_pad" gives the growth;
// "vs_10_pads" is the time against the same listing of 10 pads made in the
// same run. Runs under dbus-run-session.
#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/CoreApplication.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"

namespace {

// An archive of `pads` pad records (their files are not read by a listing),
// served afresh for every listing.
class ListedArchive : public quenby::test::ServedArchiveFixture {
public:
    explicit ListedArchive(int pads) {
        zoq::test::coreApplication();
        SetUp();
        using quenby::test::archiveKey;
        quenby::test::reg::RegistryTransaction transaction;
        for (int n = 1; n <= pads; ++n) {
            const std::filesystem::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
            quenby::test::seedPad(n, file, quenby::test::reg::DWORD(10 * n),
                                  quenby::test::reg::DWORD(10 * n + 5));
        }
        archiveKey("Archive").setDword("Pad Count", quenby::test::reg::DWORD(pads));
        archiveKey("Archive").setDword("Active Pad", quenby::test::reg::DWORD(pads));
        transaction.commit();
        serveArchive();
    }
    ~ListedArchive() override { TearDown(); }
    ListedArchive(const ListedArchive&) = delete;
    ListedArchive& operator=(const ListedArchive&) = delete;

    // A server that has named no pad yet.
    bool serveAfresh() {
        service_.reset();
        service_ = std::make_unique<QuenbyService>(application_, connection_);
        return service_->start();
    }

    // The seconds of one listing; negative when it failed.
    static double listOnce() {
        const QDBusMessage message = QDBusMessage::createMethodCall(
            quenby::bus::serviceName(), quenby::bus::kArchivePath,
            QStringLiteral("com.zoq.Quenby.IArchiveListing"), QStringLiteral("ListPads"));
        const auto start = std::chrono::steady_clock::now();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return reply.type() == QDBusMessage::ReplyMessage ? seconds : -1;
    }

private:
    void TestBody() override {}
};

// The seconds of a first listing by a fresh server of `archive`.
double firstListing(ListedArchive& archive) {
    return archive.serveAfresh() ? ListedArchive::listOnce() : -1;
}

void BM_FirstListPads(benchmark::State& state) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus (dbus-run-session)");
        return;
    }
    const int pads = static_cast<int>(state.range(0));
    double padsSeconds = 0;
    double tenSeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        double ten = 0;
        {
            ListedArchive small(10);
            ten = firstListing(small);
        }
        ListedArchive archive(pads);
        const double many = firstListing(archive);
        if (ten < 0 || many < 0) {
            state.SkipWithError("the listing failed");
            return;
        }
        state.SetIterationTime(many);
        padsSeconds += many;
        tenSeconds += ten;
    }
    state.counters["vs_10_pads"] = padsSeconds / tenSeconds;
    state.counters["us_per_pad"] =
        benchmark::Counter(padsSeconds * 1e6 / pads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstListPads)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
