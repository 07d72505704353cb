// The pads' objects on the bus, as a peer sees them: every path the archive
// hands out answers its pad's interface, its introspection and the standard
// interfaces' errors as the bus library answers for any object, a path never
// handed out is no object, and naming a pad costs no object of its own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/bus/BusService.h"
#include "platform/bus/PadListing.h"
#include "platform/testing/CoreApplication.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/BusObjects.h"
#include "quenby/bus/IPadInfoAdaptor.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"

using namespace quenby::test;

namespace {

// Every test starts with pads numbered 1 to 40, so a pad created during a test gets number 41.
constexpr int kPads = 40;
constexpr const char* kPadInterface = "com.zoq.Quenby.IPadInfo";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Requests leave through sessionBus() while the archive is served on connection_, a second
// connection of this same process. They therefore cross the bus daemon as another program's
// requests would.
class PadObjectsTest : public ServedArchiveFixture {
protected:
    // serveArchive() comes last because it starts the application over the archive that the lines
    // before it write.
    void SetUp() override {
        zoq::test::coreApplication();
        ServedArchiveFixture::SetUp();
        archiveKey("Archive").setDword("Pad Count", kPads);
        // Numbers start at 1, so pad n stands at index n - 1 of a listing: pad 7 has the file
        // p7.pad and index 6.
        for (int n = 1; n <= kPads; ++n) {
            const std::filesystem::path file = archiveDir_ / ("p" + std::to_string(n) + ".pad");
            seedPad(n, file, 10, 10 * n);
        }
        archiveKey("Archive").setDword("Active Pad", 1);
        serveArchive();
    }

    // Sends one request and blocks until the answer is there. A refusal does not throw: it comes
    // back as a message of type ErrorMessage, so callers check the type before they read
    // arguments. An empty interface name leaves the choice of interface to the receiving side.
    static QDBusMessage call(const QString& path, const char* interface, const char* member,
                             const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(quenby::bus::serviceName(), path,
                                                              QString::fromLatin1(interface),
                                                              QString::fromLatin1(member));
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message);
    }

    // The pads' paths as the listing hands them out.
    static std::vector<std::string> listPads() {
        // Calling this does more than fetch paths: it makes the server hand them out, and until
        // then a pad's path answers UnknownObject. That is why tests call it first even when they
        // use only the size of the result.
        const QDBusMessage reply =
            call(quenby::bus::kArchivePath, "com.zoq.Quenby.IArchiveListing", "ListPads");
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // The function must therefore go on sensibly after a failure, which the checks below see
        // to.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::vector<std::string> paths;
        // An error reply may carry no arguments, and first() must not be called on an empty list.
        if (reply.arguments().isEmpty()) {
            return paths;
        }
        // The whole listing travels as one byte array; unpackPadListing gives no value when it
        // cannot read the bytes, and the loop then runs over an empty vector.
        const auto listing =
            zoq::platform::bus::unpackPadListing(reply.arguments().first().toByteArray());
        EXPECT_TRUE(listing.has_value());
        for (const auto& pad : listing.value_or(std::vector<zoq::platform::bus::PadListEntry>{})) {
            paths.push_back(pad.path);
        }
        return paths;
    }

    // Takes the service as a parameter so that the same question can go to the served archive and
    // to the connection of AdaptorPads. After a failed call value(0) yields an invalid variant and
    // the result is an empty string, with the failure already recorded.
    static QString introspect(const QString& service, const QString& path) {
        const QDBusMessage message = QDBusMessage::createMethodCall(
            service, path, QString::fromLatin1(kIntrospectable), QStringLiteral("Introspect"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toString();
    }

    // The number is written in plain decimal without padding: pad 2 ends in "2", and the exchanges
    // below expect "02" to be no object at all.
    static QString padPath(int n) {
        return QString::fromLatin1(quenby::bus::kPadPathPrefix) + QString::number(n);
    }
};

// Every listed pad is reached through its own path, but none of them is an
// object of its own: one object answers them all.
TEST_F(PadObjectsTest, AListingRegistersNoObjectPerPad) {
    const std::vector<std::string> paths = listPads();
    // Fatal, because the loop indexes paths up to kPads - 1 and a shorter listing would be read
    // past its end.
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kPads));
    std::set<QObject*> objects;
    for (int n = 1; n <= kPads; ++n) {
        EXPECT_EQ(paths[n - 1], padPath(n).toStdString());
        // Collects the distinct objects behind all the paths. With one object per pad the set
        // would grow to 40 entries; with a shared one it stays at a single entry.
        objects.insert(connection_.objectRegisteredAt(padPath(n)));
        const QDBusMessage reply = call(padPath(n), kPadInterface, "PadNo");
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toInt(), n);
    }
    EXPECT_EQ(objects.size(), 1u);
    // Needed beside the size check: if nothing were registered at any path, the set would hold
    // just nullptr and its size would be 1 as well.
    EXPECT_EQ(objects.count(nullptr), 0u);
}

// Before any pad's path was handed out there is nothing below the pads' node.
TEST_F(PadObjectsTest, BeforeAnyPadIsNamedNoPadPathIsAnObject) {
    // Both the node above the pads and a seeded pad's own path are asked, since neither may exist
    // yet. Pad 1 is in the archive already, so what is missing is only the handing out of its
    // path.
    for (const QString& path : {QStringLiteral("/com/zoq/Quenby/Pad"), padPath(1)}) {
        const QDBusMessage reply = call(path, kIntrospectable, "Introspect");
        EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownObject")
            << path.toStdString();
    }
    // The listing names the pads, and the question that just failed for pad 1 now gets a reply.
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    EXPECT_EQ(call(padPath(1), kIntrospectable, "Introspect").type(), QDBusMessage::ReplyMessage);
}

// A server that ends takes the pads' node off its connection, so that a new
// one serves the pads there again.
TEST_F(PadObjectsTest, AServerThatEndedLeavesThePadsToTheNext) {
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    // The old service has to go before the new one is built. Assigning make_unique straight to
    // service_ would construct the second while the first still held its place on the same
    // connection.
    service_.reset();
    EXPECT_EQ(connection_.objectRegisteredAt(padPath(1)), nullptr);
    service_ = std::make_unique<QuenbyService>(application_, connection_);
    ASSERT_TRUE(service_->start());
    // The new service has handed out no path yet, so the pads are listed again before pad 4 is
    // asked. The application object is the same one throughout; only its service was replaced.
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    const QDBusMessage reply = call(padPath(4), kPadInterface, "PadNo");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toInt(), 4);
}

// A pad that arrives after the listing is reached at the path its signal
// names, and the pads listed before keep theirs.
TEST_F(PadObjectsTest, APadAddedAfterTheListingIsReachedAtItsSignalsPath) {
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    std::shared_ptr<CPadArchive> archive;
    ASSERT_EQ(application_->get_Archive(&archive), 0);
    // The pad is created directly in the archive object, not over the bus, so the server has to
    // take notice of a change that no request brought. The 5000 is found again below as the pad's
    // start time.
    ASSERT_TRUE(archive->CreatePad(5000, true));
    const QDBusMessage active =
        call(quenby::bus::kArchivePath, "com.zoq.Quenby.IArchive", "ActivePad");
    ASSERT_EQ(active.type(), QDBusMessage::ReplyMessage);
    // The path is read from the ActivePad reply and not built from a number, so the calls after it
    // use what the server itself names. With 40 pads seeded it must end in 41.
    const QString path = qvariant_cast<QDBusObjectPath>(active.arguments().value(0)).path();
    EXPECT_EQ(path, padPath(kPads + 1));
    const QDBusMessage start = call(path, kPadInterface, "StartTime");
    ASSERT_EQ(start.type(), QDBusMessage::ReplyMessage) << start.errorMessage().toStdString();
    EXPECT_EQ(start.arguments().value(0).toLongLong(), 5000);
    // The new pad is appended: it is the last entry of a fresh listing, while pad 3 still answers
    // at its old path.
    EXPECT_EQ(listPads().back(), path.toStdString());
    EXPECT_EQ(call(padPath(3), kPadInterface, "PadNo").arguments().value(0).toInt(), 3);
}

// Each pad as an object with its adaptor, on a connection of its own: how a
// pad showed itself when every pad had its object.
class AdaptorPads {
public:
    // The objects are served from thread_, because the test's thread is blocked inside call()
    // while it waits for their answers and could not run their slots itself.
    explicit AdaptorPads(const std::vector<std::shared_ptr<CPadInfo>>& pads)
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName)) {
        thread_.start();
        for (const auto& pad : pads) {
            auto object = std::make_unique<PadInfoObject>(pad);
            // An adaptor has to be a child of the object it speaks for, and it must exist before
            // the registration. The parent also deletes it.
            new IPadInfoAdaptor(object.get());  // a child of the object
            zoq::platform::bus::registerAdaptors(connection_, path(pad), object.get());
            // Children move along with their parent, so the adaptor changes threads too. The move
            // is made from the thread that owns the object, as Qt demands, and an object with a
            // parent could not be moved.
            object->moveToThread(&thread_);
            objects_.push_back(std::move(object));
        }
    }
    ~AdaptorPads() {
        // Takes the whole tree off the connection first, so that no new request reaches an object
        // on its way out. The objects are deleted only after wait() has returned, when their
        // thread can no longer be running one of their slots.
        connection_.unregisterObject(QStringLiteral("/adaptor"), QDBusConnection::UnregisterTree);
        thread_.quit();
        thread_.wait();
        objects_.clear();
        QDBusConnection::disconnectFromBus(kName);
    }
    // Copying is ruled out because the destructor closes the connection by its fixed name, which a
    // copy would share.
    AdaptorPads(const AdaptorPads&) = delete;
    AdaptorPads& operator=(const AdaptorPads&) = delete;

    QString service() const { return connection_.baseService(); }
    // Mirrors the served layout under another root: pad 7 is at /adaptor/Pad/7. The last two path
    // elements must match the served ones for the introspection of the parent nodes to be
    // comparable.
    static QString path(const std::shared_ptr<CPadInfo>& pad) {
        return QStringLiteral("/adaptor/Pad/") + QString::number(pad->padNo());
    }

private:
    static constexpr const char* kName = "adaptor-pads";
    QDBusConnection connection_;
    QThread thread_;
    std::vector<std::unique_ptr<PadInfoObject>> objects_;
};

TEST_F(PadObjectsTest, IntrospectionIsWhatEachPadsOwnObjectShowed) {
    // The listing comes first because the node above the pads shows only pads whose paths were
    // handed out, and it is compared below with a tree that has them all.
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    std::shared_ptr<CPadArchive> archive;
    ASSERT_EQ(application_->get_Archive(&archive), 0);
    const AdaptorPads adaptors(archive->Items());
    const QString pad = introspect(quenby::bus::serviceName(), padPath(7));
    EXPECT_TRUE(pad.contains(QLatin1String(kPadInterface)));
    // The texts are compared as a whole, so a difference in the order of methods, in annotations
    // or in white space fails as well. The check before this one keeps two equally empty answers
    // from passing.
    EXPECT_EQ(pad.toStdString(),
              introspect(adaptors.service(), QStringLiteral("/adaptor/Pad/7")).toStdString());
    // The node above them lists every pad, in the bus library's order.
    const QString node =
        introspect(quenby::bus::serviceName(), QStringLiteral("/com/zoq/Quenby/Pad"));
    EXPECT_TRUE(node.contains(QLatin1String("<node name=\"40\"/>")));
    EXPECT_EQ(node.toStdString(),
              introspect(adaptors.service(), QStringLiteral("/adaptor/Pad")).toStdString());
}

// One request and the answer it must get. Whether a reply or an error is expected is not stored
// apart: answer holds either a signature such as "s" or an error name, and the two cannot be
// mistaken for each other.
struct Exchange {
    const char* path;  // after the pad prefix; "-" is the prefix's own node
    // Empty means that no interface is named, so the method is looked for in all of the object's
    // interfaces.
    const char* interface;
    const char* member;
    // The types count as much as the values, because together they form the signature by which a
    // method is found: {0, 1} is "ii".
    QVariantList arguments;
    const char* answer;   // the reply's signature, or the error's name
    const char* message;  // the error's text, "%p" standing for the path
};

// Makes the argument travel as a D-Bus variant and not as the type inside it. HideInk takes an
// integer and a variant: a bare {0, 1} has the signature "ii" and finds no method, while a wrapped
// second argument reaches the pad.
QVariant variant(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// What the pads' paths answered when every pad was an object with its
// adaptor; the texts are the bus library's own.
const std::vector<Exchange> kExchanges = {
    {"2", kPadInterface, "FileName", {}, "s", ""},
    {"2", "", "FileName", {}, "s", ""},
    {"2", kPadInterface, "StartTime", {}, "x", ""},
    {"2", kPadInterface, "EndTime", {}, "x", ""},
    {"2", kPadInterface, "Visible", {}, "i", ""},
    {"2", kPadInterface, "put_Visible", {1}, "i", ""},
    {"2", kPadInterface, "IsEmpty", {}, "i", ""},
    {"2",
     kPadInterface,
     "HideInk",
     {0, variant(QVariant::fromValue(QList<int>{0}))},
     "com.zoq.HResult.E_FAIL",
     "*"},
    {"2", kPadInterface, "MoveInk", {0, 0, 1, 1}, "com.zoq.HResult.E_FAIL", "*"},
    {"2", kPadInterface, "InsertPageEvent", {0, 0, 1, 0}, "com.zoq.HResult.E_FAIL", "*"},
    {"2",
     kPadInterface,
     "FileName",
     {7},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'FileName' in interface 'com.zoq.Quenby.IPadInfo' at object path '%p' "
     "(signature 'i')"},
    {"2",
     kPadInterface,
     "HideInk",
     {0, 1},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'HideInk' in interface 'com.zoq.Quenby.IPadInfo' at object path '%p' "
     "(signature 'ii')"},
    {"2",
     "",
     "Nothing",
     {},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'Nothing' in any interface at object path '%p' (signature '')"},
    {"2",
     "com.zoq.Other",
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "No such interface 'com.zoq.Other' at object path '%p'"},
    {"2", kIntrospectable, "Introspect", {}, "s", ""},
    {"2", "", "Introspect", {}, "s", ""},
    {"2",
     kIntrospectable,
     "Introspect",
     {1},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'Introspect' in interface 'org.freedesktop.DBus.Introspectable' at object "
     "path '%p' (signature 'i')"},
    {"2",
     kProperties,
     "Get",
     {kPadInterface, "FileName"},
     "org.freedesktop.DBus.Error.UnknownProperty",
     "Property com.zoq.Quenby.IPadInfo.FileName was not found in object %p"},
    {"2",
     kProperties,
     "Get",
     {"com.zoq.Other", "x"},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "Interface com.zoq.Other was not found in object %p"},
    {"2",
     "",
     "Get",
     {"", "x"},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "Interface  was not found in object %p"},
    {"2",
     kProperties,
     "Get",
     {"x"},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'Get' in interface 'org.freedesktop.DBus.Properties' at object path '%p' "
     "(signature 's')"},
    {"2", kProperties, "GetAll", {kPadInterface}, "a{sv}", ""},
    {"2", kProperties, "GetAll", {""}, "a{sv}", ""},
    {"2",
     kProperties,
     "GetAll",
     {"com.zoq.Other"},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "Interface com.zoq.Other was not found in object %p"},
    {"2",
     kProperties,
     "Set",
     {kPadInterface, "x", variant(1)},
     "org.freedesktop.DBus.Error.UnknownProperty",
     "Property com.zoq.Quenby.IPadInfo.x was not found in object %p"},
    {"2",
     kProperties,
     "Set",
     {"", "x", variant(1)},
     "org.freedesktop.DBus.Error.UnknownProperty",
     "Property x was not found in object %p"},
    {"2",
     kProperties,
     "Set",
     {"com.zoq.Other", "x", variant(1)},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "Interface com.zoq.Other was not found in object %p"},
    {"2", "org.freedesktop.DBus.Peer", "Ping", {}, "", ""},
    // Paths no pad was handed out at.
    {"999",
     kPadInterface,
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownObject",
     "No such object path '%p'"},
    {"999",
     kIntrospectable,
     "Introspect",
     {},
     "org.freedesktop.DBus.Error.UnknownObject",
     "No such object path '%p'"},
    {"02",
     kPadInterface,
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownObject",
     "No such object path '%p'"},
    {"2/x",
     kPadInterface,
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownObject",
     "No such object path '%p'"},
    // The node above the pads.
    {"-", kIntrospectable, "Introspect", {}, "s", ""},
    {"-",
     kPadInterface,
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "No such interface 'com.zoq.Quenby.IPadInfo' at object path '%p'"},
    {"-",
     "",
     "FileName",
     {},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'FileName' in any interface at object path '%p' (signature '')"},
    {"-",
     kIntrospectable,
     "Nothing",
     {},
     "org.freedesktop.DBus.Error.UnknownMethod",
     "No such method 'Nothing' in interface 'org.freedesktop.DBus.Introspectable' at object path "
     "'%p' (signature '')"},
    {"-",
     kProperties,
     "GetAll",
     {kPadInterface},
     "org.freedesktop.DBus.Error.UnknownInterface",
     "No such interface 'org.freedesktop.DBus.Properties' at object path '%p'"},
};

TEST_F(PadObjectsTest, PadPathsAnswerAsObjectsWithTheirAdaptorDid) {
    // Without this listing pad 2 would be no object yet, and its exchanges would all end in
    // UnknownObject.
    ASSERT_EQ(listPads().size(), static_cast<std::size_t>(kPads));
    // The pads' files are not there: their edits fail with the archive's code.
    for (const Exchange& e : kExchanges) {
        const std::string suffix = e.path;
        // The parent node is written out because the prefix ends in a slash, which an object path
        // other than the root may not do.
        const QString path = suffix == "-" ? QStringLiteral("/com/zoq/Quenby/Pad")
                                           : QString::fromLatin1(quenby::bus::kPadPathPrefix) +
                                                 QString::fromStdString(suffix);
        SCOPED_TRACE(path.toStdString() + " " + e.interface + "." + e.member);
        const QDBusMessage reply = call(path, e.interface, e.member, e.arguments);
        // A reply is checked by its signature alone, so values do not matter and the put_Visible
        // exchange cannot disturb the later ones. Where an error was expected, its name differs
        // from any signature and the comparison fails.
        if (reply.type() == QDBusMessage::ReplyMessage) {
            EXPECT_EQ(reply.signature().toStdString(), e.answer);
            continue;
        }
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName().toStdString(), e.answer);
        // "*" accepts any text, for errors whose wording comes from the archive. Otherwise %p is
        // filled in first: for the path ending in 999 the expected text is "No such object path
        // '/com/zoq/Quenby/Pad/999'".
        if (std::string(e.message) != "*") {
            EXPECT_EQ(
                reply.errorMessage().toStdString(),
                QString::fromLatin1(e.message).replace(QStringLiteral("%p"), path).toStdString());
        }
    }
}

}  // namespace
