/*
 * Runs the client library against three kinds of server and checks both the HRESULTs and the
 * values that come back. Most tests serve a seeded archive in this process on a second bus
 * connection: SetUp writes the registry, serve() publishes it, and the proxies then call it over
 * the session bus. Where a test also uses application_, it changes the same archive directly and
 * looks for the effect through the bus. The listing's error handling is tested against a fake peer
 * on its own thread, and activation against separate processes on a fresh bus. Signals reach the
 * listener only while spin() runs the event loop.
 */
#include "quenby/client/QuenbyClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <tuple>

#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/bus/Activation.h"
#include "platform/bus/BusErrors.h"
#include "platform/bus/BusService.h"
#include "platform/bus/PadListing.h"
#include "platform/testing/CoreApplication.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "quenby/client/tests/BusCallCounter.h"

using namespace zoq::platform::com;
using namespace quenby::test;
namespace client = quenby::client;

namespace {

// Counts the broadcasts and archive signals a second program sees.
class Listener : public QObject {
    Q_OBJECT
public slots:
    void mervane() { ++mervanes; }
    void added(const QDBusObjectPath& path) { addedPaths.push_back(path.path().toStdString()); }

public:
    int mervanes = 0;
    std::vector<std::string> addedPaths;
};

// Runs this thread's event loop until done() holds or ms milliseconds have passed. It doesn't
// report which of the two ended it, so callers check the condition afterwards. A done() that stays
// false makes it a fixed wait that still delivers events.
void spin(int ms, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Three pads (the third active) served in this process on a connection of
// their own, reached through the client library.
class QuenbyClientTest : public ServedArchiveFixture {
protected:
    // Only writes the registry; nothing is on the bus until serve(). A test can therefore change
    // the seeded state first, as the ones with a damaged file or a wrong pad count do.
    void SetUp() override {
        zoq::test::coreApplication();
        ArchiveFixture::SetUp();
        archiveKey("Archive").setDword("Pad Count", 3);
        for (int n = 1; n <= 3; ++n) {
            // The last argument is the end time: pad 1 gets 10, pad 2 gets 20 and pad 3 gets 30.
            // Pad 1 thus has the same number twice, and it is the one the listing test expects to
            // be empty.
            seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 10 * n);
        }
        archiveKey("Archive").setDword("Active Pad", 3);
    }
    // Must come before any use of client_, which is null until Create fills it.
    void serve() {
        serveArchive();
        ASSERT_EQ(client::Application::Create(&client_), S_OK);
    }
    std::shared_ptr<client::Archive> archive() {
        std::shared_ptr<client::Archive> a;
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so can't be
        // used in a helper that returns one. Each call of this helper is also a get_Archive
        // message to the server, which matters where messages are counted.
        EXPECT_EQ(client_->get_Archive(&a), S_OK);
        return a;
    }
    std::int32_t padNo(const std::shared_ptr<client::PadInfo>& pad) {
        std::int32_t n = 0;
        EXPECT_EQ(pad->get_PadNo(&n), S_OK);
        return n;
    }

    std::shared_ptr<client::Application> client_;
};

TEST_F(QuenbyClientTest, ItemIndexesOverTheBus) {
    serve();
    auto a = archive();
    std::int32_t count = 0;
    ASSERT_EQ(a->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // Both integer widths are accepted and positions count from 1, with 0 also giving the first
    // pad. An integer past the end is E_FAIL, while an index of the wrong kind is E_INVALIDARG,
    // even an array holding a valid position.
    struct Case {
        Variant index;
        HRESULT result;
        std::int32_t pad;
    } cases[] = {
        {Variant::fromI2(2), S_OK, 2},
        {Variant::fromI4(0), S_OK, 1},
        {Variant::fromI4(3), S_OK, 3},
        {Variant::fromI4(4), E_FAIL, 0},
        {Variant::other(VT_BSTR), E_INVALIDARG, 0},
        {Variant::fromI4Array({1}), E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        std::shared_ptr<client::PadInfo> pad;
        EXPECT_EQ(a->get_Item(c.index, &pad), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(padNo(pad), c.pad);
        }
    }
    std::vector<std::shared_ptr<client::PadInfo>> pads;
    ASSERT_EQ(a->_NewEnum(&pads), S_OK);
    ASSERT_EQ(pads.size(), 3u);
    // The vector counts from 0 and the object paths from 1, so element 1 is pad 2, seeded with the
    // end time 10 * 2 = 20.
    EXPECT_EQ(pads[1]->path(), "/com/zoq/Quenby/Pad/2");
    std::int64_t end = 0;
    EXPECT_EQ(pads[1]->get_EndTime(&end), S_OK);
    EXPECT_EQ(end, 20);
    std::shared_ptr<client::PadInfo> active;
    ASSERT_EQ(a->get_ActivePad(&active), S_OK);
    EXPECT_EQ(padNo(active), 3);

    std::string path;
    EXPECT_EQ(a->GetAppSpecificDataPath("MyApp", &path), S_OK);
    EXPECT_EQ(path, archiveDir_.string() + "/app-data/MyApp");
    // A name that would climb out of the app-data folder is refused, not resolved.
    EXPECT_EQ(a->GetAppSpecificDataPath("../../etc", &path), E_INVALIDARG);
}

// The listing answers, for every pad in order, what the pad's own getters
// answer, and its objects are the pads' own.
TEST_F(QuenbyClientTest, ListPadsAnswersWhatEachPadAnswers) {
    serve();
    auto a = archive();
    std::shared_ptr<client::PadInfo> first;
    ASSERT_EQ(a->get_Item(Variant::fromI4(1), &first), S_OK);
    // Hiding one pad before listing makes the visible values differ between pads; with all of them
    // alike, a listing that mixed up its rows could still pass.
    ASSERT_EQ(first->put_Visible(0), S_OK);

    std::vector<client::PadEntry> pads;
    ASSERT_EQ(a->ListPads(&pads), S_OK);
    ASSERT_EQ(pads.size(), 3u);
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const client::PadEntry& entry = pads[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(entry.pad);
        // Calls on entry.pad go to the object at this path, so the getters below give an
        // independent answer to compare with the values copied into the entry.
        EXPECT_EQ(entry.pad->path(), "/com/zoq/Quenby/Pad/" + std::to_string(i + 1));
        std::string fileName;
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int32_t visible = 0;
        std::int32_t empty = 0;
        ASSERT_EQ(entry.pad->get_FileName(&fileName), S_OK);
        ASSERT_EQ(entry.pad->get_StartTime(&start), S_OK);
        ASSERT_EQ(entry.pad->get_EndTime(&end), S_OK);
        ASSERT_EQ(entry.pad->get_Visible(&visible), S_OK);
        ASSERT_EQ(entry.pad->IsEmpty(&empty), S_OK);
        EXPECT_EQ(entry.fileName, fileName);
        EXPECT_EQ(entry.fileName, (archiveDir_ / ("p" + std::to_string(i + 1) + ".pad")).string());
        EXPECT_EQ(entry.startTime, start);
        EXPECT_EQ(entry.endTime, end);
        EXPECT_EQ(entry.padNo, padNo(entry.pad));
        EXPECT_EQ(entry.visible, visible);
        EXPECT_EQ(entry.isEmpty, empty);
    }
    // The seeded values themselves: pad 1 hidden and empty, the others not.
    EXPECT_EQ(pads[0].visible, 0);
    EXPECT_EQ(pads[0].isEmpty, 1);
    EXPECT_EQ(pads[2].visible, 1);
    EXPECT_EQ(pads[2].isEmpty, 0);
    EXPECT_EQ(pads[2].endTime, 30);
    // A null output pointer is answered with E_POINTER instead of being written through.
    EXPECT_EQ(a->ListPads(nullptr), E_POINTER);

    // The records without proxies: the same pads, values and paths.
    std::vector<client::PadRecord> records;
    ASSERT_EQ(a->ListPadRecords(&records), S_OK);
    ASSERT_EQ(records.size(), pads.size());
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const client::PadRecord& record = records[i];
        const client::PadEntry& entry = pads[i];
        // Ties all seven fields into one comparison, with the proxy's path standing against the
        // record's own path.
        EXPECT_EQ(std::tie(record.path, record.fileName, record.startTime, record.endTime,
                           record.padNo, record.visible, record.isEmpty),
                  std::tie(entry.pad->path(), entry.fileName, entry.startTime, entry.endTime,
                           entry.padNo, entry.visible, entry.isEmpty))
            << i;
    }
    EXPECT_EQ(a->ListPadRecords(nullptr), E_POINTER);
}

TEST_F(QuenbyClientTest, PadEditsAndVisibility) {
    serve();
    auto a = archive();
    Lumora::test::Upload u = Lumora::test::standardHead();
    // The first page gets one stroke and the second three, so the scribble index 2 used below can
    // only fit the second page, which is page index 1.
    u.page(1, 100).stroke(101, 100, 100).page(2, 110);
    u.stroke(111, 100, 100).stroke(112, 400, 400).stroke(113, 700, 700);
    std::shared_ptr<CPadArchive> local;
    application_->get_Archive(&local);
    // The upload goes in through the in-process archive, while the edits that follow go through
    // the bus; they work only if both reach the same pads.
    ASSERT_EQ(local->AppendUploadToPad(writeFile(home_.path() / "u.qbu", u.bytes())), 0);

    std::shared_ptr<client::PadInfo> active;
    ASSERT_EQ(a->get_ActivePad(&active), S_OK);
    // The scribbles must come as an array: a single integer is refused, while arrays of either
    // integer width are taken.
    EXPECT_EQ(active->HideInk(1, Variant::fromI4(0)), E_INVALIDARG);
    EXPECT_EQ(active->HideInk(1, Variant::fromI4Array({0, 2})), S_OK);
    EXPECT_EQ(active->HideInk(1, Variant::fromI2Array({0})), S_OK);
    // S_FALSE is a success code in COM, so a SUCCEEDED check would miss this refusal to hide the
    // active pad. Pad 1, which isn't active, accepts the same call below.
    EXPECT_EQ(active->put_Visible(0), S_FALSE);
    // Starts at the opposite of the expected answer, so a call that returned S_OK without storing
    // anything would fail the check. The same goes for visible below.
    std::int32_t empty = 1;
    EXPECT_EQ(active->IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, 0);

    std::shared_ptr<client::PadInfo> first;
    ASSERT_EQ(a->get_Item(Variant::fromI4(1), &first), S_OK);
    EXPECT_EQ(first->put_Visible(0), S_OK);
    std::int32_t visible = 1;
    EXPECT_EQ(first->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    // The registry keeps the inverse of the property: visible 0 is stored as Hidden 1.
    EXPECT_EQ(archiveKey("Archive\\Pad1").queryDword("Hidden"), 1u);
}

// A pad whose file is damaged answers its edits over the bus with the
// documented "file is corrupt" code, and its bytes stay as they were.
TEST_F(QuenbyClientTest, ADamagedPadIsReportedOverTheBus) {
    // The length has to be given because the bytes contain zeros; built from the literal alone,
    // the string would end after its first three characters.
    const std::string damaged("Pad\0\0\0\x7f\0", 8);
    writeFile(archiveDir_ / "p1.pad", damaged);
    serve();
    std::shared_ptr<client::PadInfo> pad;
    ASSERT_EQ(archive()->get_Item(Variant::fromI4(1), &pad), S_OK);
    // Each of the three edits is tried, because each has to notice the damage for itself and leave
    // the file unwritten; the bytes are compared once at the end.
    EXPECT_EQ(pad->InsertPageEvent(0, 0, 1, 0), kPadDamaged);
    EXPECT_EQ(pad->HideInk(0, Variant::fromI4Array({0})), kPadDamaged);
    EXPECT_EQ(pad->MoveInk(0, 0, 1, 1), kPadDamaged);
    EXPECT_EQ(zoq::test::readFile(archiveDir_ / "p1.pad"), damaged);
}

TEST_F(QuenbyClientTest, PadTypes) {
    serve();
    std::shared_ptr<client::PadTypes> types;
    ASSERT_EQ(client_->get_PadTypes(&types), S_OK);
    std::int32_t count = 0;
    EXPECT_EQ(types->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    std::shared_ptr<client::PadType> current;
    ASSERT_EQ(types->get_CurrentType(&current), S_OK);
    std::string name;
    EXPECT_EQ(current->get_Name(&name), S_OK);
    EXPECT_EQ(name, "Letter");
    std::int32_t width = 0;
    EXPECT_EQ(current->get_PadWidth(&width), S_OK);
    EXPECT_EQ(width, 2159);

    // Type names are matched by exact case: "a4" is refused and leaves the choice alone, "A4" is
    // taken.
    EXPECT_EQ(types->put_CurrentType("a4"), E_INVALIDARG);
    EXPECT_EQ(types->put_CurrentType("A4"), S_OK);
    ASSERT_EQ(types->get_CurrentType(&current), S_OK);
    // A4 is type 1 and Letter type 2, so the enumeration's element 1, counted from 0, is Letter,
    // and index 3 is past the end.
    EXPECT_EQ(current->path(), "/com/zoq/Quenby/PadType/1");
    std::vector<std::shared_ptr<client::PadType>> all;
    ASSERT_EQ(types->_NewEnum(&all), S_OK);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->get_Name(&name), S_OK);
    EXPECT_EQ(name, "Letter");
    std::shared_ptr<client::PadType> none;
    EXPECT_EQ(types->get_Item(Variant::fromI2(3), &none), E_FAIL);
}

TEST_F(QuenbyClientTest, ArchiveThatFailedToLoadAnswersFail) {
    archiveKey("Archive").setDword("Pad Count", 4);  // pad 4 is missing
    serve();
    std::shared_ptr<client::Archive> a;
    EXPECT_EQ(client_->get_Archive(&a), E_FAIL);
    // The listing checks the archive as the archive's own members do.
    std::vector<client::PadEntry> pads;
    // get_Archive gave no object to call, so the proxy is built straight from the known path. That
    // takes no bus traffic, as a proxy holds just its path, and the failure then has to come from
    // the listing call itself.
    EXPECT_EQ(client::Archive(quenby::bus::kArchivePath).ListPads(&pads), E_FAIL);
    std::vector<client::PadRecord> records;
    EXPECT_EQ(client::Archive(quenby::bus::kArchivePath).ListPadRecords(&records), E_FAIL);
    std::shared_ptr<client::PadTypes> types;
    // Pad types don't depend on the pads having loaded, so they stay reachable.
    EXPECT_EQ(client_->get_PadTypes(&types), S_OK);
}

TEST_F(QuenbyClientTest, TwoClientsSeeOneArchiveAndItsSignals) {
    serve();
    // A separate connection has its own bus name and so acts as a second program. Both
    // subscriptions are made before the upload, since signals sent earlier would not be delivered
    // to it.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
    Listener listener;
    ASSERT_TRUE(zoq::platform::bus::connectMervane(other, &listener, SLOT(mervane())));
    ASSERT_TRUE(other.connect(QString(), quenby::bus::kArchivePath, "com.zoq.Quenby.IArchive",
                              "OnAddNewPad", &listener, SLOT(added(QDBusObjectPath))));

    Lumora::test::Upload u = Lumora::test::standardHead();
    u.page(1, 100).stroke(101).timeEvent(200);
    std::shared_ptr<CPadArchive> local;
    application_->get_Archive(&local);
    ASSERT_EQ(local->AppendUploadToPad(writeFile(home_.path() / "n.qbu", u.bytes())), 0);

    std::int32_t count = 0;
    EXPECT_EQ(archive()->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
    // Asks with a plain QDBus message on the second connection, so the answer of 4 doesn't depend
    // on the client library or its proxies.
    const QDBusMessage reply = other.call(QDBusMessage::createMethodCall(
        quenby::bus::serviceName(), quenby::bus::kArchivePath, "com.zoq.Quenby.IArchive", "Count"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().value(0).toInt(), 4);

    // Waits for both kinds of signal, as stopping at the first could leave the other still queued
    // when the checks run.
    spin(3000, [&] { return listener.mervanes > 0 && !listener.addedPaths.empty(); });
    EXPECT_EQ(listener.mervanes, 1);
    EXPECT_EQ(listener.addedPaths, std::vector<std::string>{"/com/zoq/Quenby/Pad/4"});
    QDBusConnection::disconnectFromBus("other");
}

// The client keeps one proxy per object: a call is one message to the server
// and none to the bus daemon (a proxy made per call asked the daemon for the
// server's owner and added and removed a match rule around each).
TEST_F(QuenbyClientTest, ACallIsOneMessageToTheServer) {
    serve();
    std::shared_ptr<client::PadInfo> pad;
    ASSERT_EQ(archive()->get_Item(Variant::fromI4(2), &pad), S_OK);
    // The first call on a pad makes its proxy and costs messages to the bus daemon. Doing it
    // before the counter starts keeps them out of the tally, which is why 0 daemon calls can be
    // expected.
    EXPECT_EQ(padNo(pad), 2);
    CallCounter counter;
    ASSERT_TRUE(counter.start()) << "dbus-monitor";
    // Each count() covers the calls since the previous one, so this one's result is dropped and
    // sets the starting point.
    ASSERT_TRUE(counter.count());
    std::string name;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(padNo(pad), 2);
        EXPECT_EQ(pad->get_FileName(&name), S_OK);
    }
    std::int32_t count = 0;
    EXPECT_EQ(archive()->get_Count(&count), S_OK);
    const std::optional<Calls> calls = counter.count();
    ASSERT_TRUE(calls);
    // Ten rounds of PadNo and FileName make 20 messages, and archive() followed by get_Count adds
    // 2.
    EXPECT_EQ(calls->server, 22);  // and get_Archive
    EXPECT_EQ(calls->daemon, 0);
}

// A listing names every pad in one call and makes no proxy for any of them:
// a pad's proxy, and the bus daemon's messages it takes, wait for its first
// call.
TEST_F(QuenbyClientTest, AListingIsOneCallAndMakesNoProxyPerPad) {
    serve();
    // Fetched before the counter starts, so that get_Archive isn't counted and the listing alone
    // accounts for the one server call.
    auto a = archive();
    CallCounter counter;
    ASSERT_TRUE(counter.start()) << "dbus-monitor";
    ASSERT_TRUE(counter.count());
    std::vector<client::PadEntry> pads;
    ASSERT_EQ(a->ListPads(&pads), S_OK);
    ASSERT_EQ(pads.size(), 3u);
    const std::optional<Calls> calls = counter.count();
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls->server, 1);
    EXPECT_EQ(calls->daemon, 0);
}

// A server that goes away and comes back under a new owner is reached again
// through the same client objects.
TEST_F(QuenbyClientTest, ARestartedServerIsReachedAgain) {
    serve();
    std::shared_ptr<client::PadInfo> pad;
    ASSERT_EQ(archive()->get_Item(Variant::fromI4(2), &pad), S_OK);
    EXPECT_EQ(padNo(pad), 2);
    const QString before = connection_.baseService();
    // The service object is destroyed while its connection is still open; closing the connection
    // then gives up the server's bus name.
    service_.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
    std::int32_t n = 0;
    EXPECT_EQ(pad->get_PadNo(&n), RPC_E_DISCONNECTED);

    connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
    ASSERT_TRUE(connection_.isConnected());
    // The Qt connection name is reused, but the bus hands out a new unique name, and that is what
    // makes this a change of owner for the client.
    ASSERT_NE(connection_.baseService(), before);
    // The archive's services were tied to the connection just closed and have to be attached to
    // the new one before the service starts.
    QuenbyService::connectServices(*services_, connection_);
    service_ = std::make_unique<QuenbyService>(application_, connection_);
    ASSERT_TRUE(service_->start());
    std::shared_ptr<client::PadInfo> again;  // the new server publishes its pads
    ASSERT_EQ(archive()->get_Item(Variant::fromI4(2), &again), S_OK);
    // Uses the old pad object on purpose, once before the event loop has delivered the owner's
    // change and once after, since the client must cope with both states.
    EXPECT_EQ(padNo(pad), 2);
    spin(200, [] { return false; });  // the owner's change arrives
    EXPECT_EQ(padNo(pad), 2);
    std::string name;
    EXPECT_EQ(pad->get_FileName(&name), S_OK);
    EXPECT_FALSE(name.empty());
}

// A server that answers the listing with whatever a test sets, as a faulty or
// hostile peer might; it answers on a thread of its own, as a server does.
class ListingPeer : public QDBusVirtualObject {
public:
    // Set by the test's thread and read by the peer's, without a lock. Change it only between
    // calls, when no request is waiting for its reply.
    QVariantList answer;
    QString errorName;  // answers this error instead when set

    QString introspect(const QString&) const override { return {}; }
    // Doesn't look at which member was called, so any method on this path gets the same reply.
    // Returning true tells QtDBus the message was handled; with false it would send an error of
    // its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection(connection)
            .send(errorName.isEmpty() ? message.createReply(answer)
                                      : message.createErrorReply(errorName, "refused"));
        return true;
    }
};

class UntrustedListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listing-peer");
        ASSERT_TRUE(connection_.isConnected()) << "tests run under dbus-run-session";
        ASSERT_TRUE(connection_.registerVirtualObject(quenby::bus::kArchivePath, &peer_));
        // The client's call blocks the test's thread until the reply comes. Left on that thread,
        // the peer could not run to send it, so it moves to its own before the service name is
        // claimed and calls can arrive.
        peer_.moveToThread(&thread_);
        thread_.start();
        ASSERT_TRUE(connection_.registerService(quenby::bus::serviceName()));
    }
    // The name and object are withdrawn first so no new calls arrive. The thread must then have
    // finished before the members are destroyed, because destroying a running QThread aborts the
    // program.
    void TearDown() override {
        connection_.unregisterService(quenby::bus::serviceName());
        connection_.unregisterObject(quenby::bus::kArchivePath);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus("listing-peer");
    }

    QDBusConnection connection_{QString()};
    QThread thread_;
    ListingPeer peer_;
};

// An answer of another shape, malformed bytes or a failure are errors, and
// the caller's list is left as it was; a well-formed answer is read whole.
// (What the reader refuses in the bytes themselves is tested with it.)
TEST_F(UntrustedListingTest, BadAnswersAreErrors) {
    using zoq::platform::bus::PadListEntry;
    PadListEntry pad;
    pad.path = "/p/7";
    pad.fileName = "/a/7.pad";
    pad.padNo = 7;
    // The same entry is packed twice, so a correct read gives two pads and the last one still has
    // the values checked below.
    const QByteArray two = zoq::platform::bus::packPadListing({pad, pad});
    struct Case {
        const char* what;
        QVariantList answer;
        QString errorName;
        HRESULT result;
        std::size_t pads;  // read when the result is S_OK
    } cases[] = {
        {"two pads", {two}, {}, S_OK, 2},
        {"no pads", {zoq::platform::bus::packPadListing({})}, {}, S_OK, 0},
        {"cut short", {two.left(two.size() - 1)}, {}, E_FAIL, 0},
        {"a string", {QStringLiteral("pads")}, {}, E_FAIL, 0},
        {"paths",
         {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/p"))})},
         {},
         E_FAIL,
         0},
        {"nothing", {}, {}, E_FAIL, 0},
        {"a failure code",
         {},
         zoq::platform::bus::hresultErrorName(E_ACCESSDENIED),
         E_ACCESSDENIED,
         0},
    };
    const client::Archive archive(quenby::bus::kArchivePath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer_.answer = c.answer;
        peer_.errorName = c.errorName;
        // The list starts with one marked entry. A failure must leave exactly that entry, while a
        // valid empty listing must remove it, so size 0 differs from a list that was not touched.
        std::vector<client::PadEntry> pads(1);
        pads[0].fileName = "untouched";
        ASSERT_EQ(archive.ListPads(&pads), c.result);
        if (c.result != S_OK) {
            ASSERT_EQ(pads.size(), 1u);
            EXPECT_EQ(pads[0].fileName, "untouched");
            continue;
        }
        ASSERT_EQ(pads.size(), c.pads);
        if (!pads.empty()) {
            // Only the stored path is read here; the peer serves no object at /p/7, so calling the
            // pad would prove nothing.
            EXPECT_EQ(pads.back().pad->path(), "/p/7");
            EXPECT_EQ(pads.back().fileName, "/a/7.pad");
            EXPECT_EQ(pads.back().padNo, 7);
        }
    }
}

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers judge by the text: the probe prints "failed" and
// a code when it can't get the count.
std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

// The first-run defaults give a folder the first upload can be stored in.
TEST(ArchiveDefaults, ArchiveDirComesWithItsFolder) {
    zoq::test::TempHome home;
    WriteArchiveDefaults();
    const std::optional<std::string> dir = archiveKey().queryString("Archive Dir");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(std::filesystem::is_directory(*dir));

    HRESULT hr = 0;
    auto application = CApplication::Create(std::make_shared<ArchiveServices>(), &hr);
    ASSERT_TRUE(application);
    std::shared_ptr<CPadArchive> archive;
    ASSERT_EQ(application->get_Archive(&archive), S_OK);
    // An upload with only the standard head and no pages is enough to give the archive an active
    // pad with a file on disk.
    const auto upload = writeFile(home.path() / "u.qbu", Lumora::test::standardHead().bytes());
    EXPECT_EQ(archive->AppendUploadToPad(upload.string()), 0);
    std::shared_ptr<CPadInfo> pad;
    ASSERT_EQ(archive->get_ActivePad(&pad), S_OK);
    EXPECT_TRUE(std::filesystem::exists(pad->fileName()));
    CApplication::ClearCurrent();
}

// A client's first call starts the registered server on a bus of its own.
TEST_F(QuenbyClientTest, RegisteredServerStartsAtTheFirstCall) {
    const char* testsDir = std::getenv("TESTS_DIR");
    ASSERT_NE(testsDir, nullptr);
    const std::string tests = testsDir;
    // The session bus looks for activation files under XDG_DATA_HOME. The programs started below
    // inherit this value, so the registration, this process's file lookup and the new bus all use
    // the same temporary folder.
    zoq::test::ScopedEnv xdg("XDG_DATA_HOME", (home_.path() / "xdg").string());
    ASSERT_EQ(std::system((tests + "/QuenbyTestServer RegServer").c_str()), 0);
    const auto file =
        zoq::platform::bus::activationFilePath(quenby::bus::serviceName().toStdString());
    ASSERT_TRUE(std::filesystem::exists(file));
    // serve() is not called here, and dbus-run-session gives the probe a new bus with no server on
    // it, so the count can only come from a server that the bus starts. That server reads the
    // seeded registry, hence 3.
    EXPECT_EQ(run("dbus-run-session -- " + tests + "/QuenbyClientProbe 2>/dev/null"), "3\n");
    ASSERT_EQ(std::system((tests + "/QuenbyTestServer UnregServer").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace

#include "QuenbyClientTest.moc"
