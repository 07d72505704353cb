// The served objects against their interface descriptions: every interface
// the descriptions name is served, each object shows exactly the descriptions
// of the interfaces it serves to introspection, and every method answers a
// call with its own result or a failure code, never as unknown.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bus/BusErrors.h"
#include "platform/testing/CoreApplication.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/bus/QuenbyService.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"

using namespace quenby::test;

namespace {

// One method, signal or property, reduced to a form that can be compared as text. `args` fills up
// while the element is being read and `line` is completed from it only at the closing tag, so a
// method with an int in and a string out ends up as "method Name in:i out:s". Argument names and
// annotations are not kept, so a difference in them goes unnoticed.
struct Member {
    std::string kind;  // method, signal or property
    std::string name;
    std::vector<std::pair<std::string, std::string>> args;  // direction, type
    std::string line;                                       // the whole member, for comparing
};

// Interface name to its members, from introspection data.
using Interfaces = std::map<std::string, std::vector<Member>>;

// Reads the XML as a stream with two pieces of state: `interface`, empty outside an interface
// element, and `member`, null outside a member. Both the description files and the live
// introspection replies go through here, so the two sides are normalised alike and their lines can
// be compared directly.
Interfaces parse(const QByteArray& xml) {
    Interfaces interfaces;
    QXmlStreamReader reader(xml);
    std::string interface;
    Member* member = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            const auto element = reader.name();
            if (element == QLatin1String("interface")) {
                interface.clear();
            } else if (member != nullptr &&
                       (element == QLatin1String("method") || element == QLatin1String("signal") ||
                        element == QLatin1String("property"))) {
                // Arguments are nested elements, so the full list is known only here. They are
                // appended in document order, which makes swapping two arguments of different
                // types a visible difference.
                for (const auto& [direction, type] : member->args) {
                    member->line.append(" ").append(direction).append(":").append(type);
                }
                member = nullptr;
            }
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const auto element = reader.name().toString().toStdString();
        const auto attributes = reader.attributes();
        const auto attribute = [&](const char* name) {
            return attributes.value(QLatin1String(name)).toString().toStdString();
        };
        if (element == "interface") {
            interface = attribute("name");
            // Creates the entry even if no member follows, so an interface without members still
            // counts when names are compared.
            interfaces[interface];
        } else if (!interface.empty() &&
                   (element == "method" || element == "signal" || element == "property")) {
            auto& members = interfaces[interface];
            members.push_back({element, attribute("name"), {}, element + " " + attribute("name")});
            // This points into the vector, which a later push_back may reallocate. It stays valid
            // because the closing tag sets it back to null before the next member is added.
            member = &members.back();
            // A property has no arg elements. Its access takes the place of the direction, giving
            // for instance "property Name read:i", so a change of access or type shows up as a
            // different line.
            if (element == "property") {
                member->args.emplace_back(attribute("access"), attribute("type"));
            }
        } else if (element == "arg" && member != nullptr) {
            // A signal's arguments have no direction: they are all sent.
            std::string direction = attribute("direction");
            // Filling in the default gives the same line whether a description writes the
            // direction out or leaves it off.
            if (direction.empty()) {
                direction = member->kind == "method" ? "in" : "out";
            }
            member->args.emplace_back(direction, attribute("type"));
        }
    }
    // Malformed XML ends the loop as well, so without this check a truncated document would pass
    // for a short one. The failure is not fatal, and what was read up to the error is still
    // returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return interfaces;
}

// The set makes the order of declaration irrelevant and gives the sorted ranges that
// std::set_difference needs.
std::set<std::string> lines(const std::vector<Member>& members) {
    std::set<std::string> out;
    for (const Member& member : members) {
        out.insert(member.line);
    }
    return out;
}

// The interfaces of every description file.
Interfaces described() {
    // The directory comes from the environment. Without it the result is an empty map, which the
    // test's own check for empty descriptions then turns into a stop.
    const char* dir = std::getenv("ZOQ_BUS_INTERFACES");
    EXPECT_NE(dir, nullptr);
    Interfaces all;
    if (dir == nullptr) {
        return all;
    }
    const QDir folder(QString::fromLocal8Bit(dir));
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // merge keeps the entry already present, so if two files describe the same interface, the
        // members from the second are dropped.
        all.merge(parse(file.readAll()));
    }
    return all;
}

// A sample argument of a D-Bus type; an invalid QVariant for a type the test
// has no sample for.
QVariant sample(const std::string& type) {
    if (type == "i") {
        return 1;
    }
    if (type == "n") {
        // Qt chooses the wire type from the variant's own type: a plain 1 would be sent as "i" and
        // not match a parameter of type "n". The same goes for the qlonglong below.
        return QVariant::fromValue(short{1});
    }
    if (type == "x") {
        return QVariant::fromValue(qlonglong{1});
    }
    if (type == "s") {
        return QStringLiteral("Letter");
    }
    if (type == "v") {
        return QVariant::fromValue(QDBusVariant(1));
    }
    if (type == "o") {
        return QVariant::fromValue(QDBusObjectPath(quenby::bus::kArchivePath));
    }
    return {};
}

class BusInterfaceTest : public ServedArchiveFixture {
protected:
    void SetUp() override {
        zoq::test::coreApplication();
        ServedArchiveFixture::SetUp();
        serveArchive();
        // A pad has to exist before the test starts, since kObjects lists a pad's path among the
        // objects to call and introspect. If an assertion here fails, gtest skips the test body.
        std::shared_ptr<CPadArchive> archive;
        ASSERT_EQ(application_->get_Archive(&archive), 0);
        ASSERT_TRUE(archive->CreatePad(1000, true));
    }

    // Calls `member` at `path` with sample arguments.
    void callThrough(const std::string& path, const std::string& interface, const Member& member) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            quenby::bus::serviceName(), QString::fromStdString(path),
            QString::fromStdString(interface), QString::fromStdString(member.name));
        // Collects the out types in order, so outs of "i" and "s" give "is", the form in which a
        // reply states its signature. A method without outs expects an empty one.
        std::string out;
        for (const auto& [direction, type] : member.args) {
            if (direction == "out") {
                out += type;
                continue;
            }
            const QVariant argument = sample(type);
            // Leaves only this call, not the whole test; the caller goes on with the next method.
            // A description that uses a new type needs a sample for it above.
            ASSERT_TRUE(argument.isValid()) << "no sample argument of type " << type;
            call << argument;
        }
        // Blocks the test's thread until the answer comes, which works because the service answers
        // on a thread of its own.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            EXPECT_EQ(reply.signature().toStdString(), out) << interface << "." << member.name;
        } else {
            // A failure code shows the member ran; anything else is a fault.
            EXPECT_TRUE(reply.errorName().startsWith(
                QLatin1String(zoq::platform::bus::kHResultErrorPrefix)))
                << interface << "." << member.name << ": " << reply.errorName().toStdString() << " "
                << reply.errorMessage().toStdString();
        }
    }

    Interfaces introspect(const std::string& path) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            quenby::bus::serviceName(), QString::fromStdString(path),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << path;
        if (reply.arguments().isEmpty()) {
            return {};
        }
        Interfaces interfaces = parse(reply.arguments().first().toString().toUtf8());
        // The bus library adds standard interfaces such as Properties and Introspectable to the
        // objects it serves. They are left out here because kObjects does not list them and the
        // comparison of names is exact.
        std::erase_if(interfaces, [](const auto& entry) {
            return entry.first.starts_with("org.freedesktop.DBus.");
        });
        return interfaces;
    }
};

// Where each interface is served; the pad and the pad type are published by
// the calls that return them, which run first.
const std::vector<std::pair<std::string, std::string>> kObjects = {
    {"com.zoq.Quenby.IApplication", quenby::bus::kApplicationPath},
    {"com.zoq.Quenby.IArchive", quenby::bus::kArchivePath},
    {"com.zoq.Quenby.IArchiveListing", quenby::bus::kArchivePath},
    {"com.zoq.Quenby.IPadTypes", quenby::bus::kPadTypesPath},
    {"com.zoq.Quenby.IPadInfo", std::string(quenby::bus::kPadPathPrefix) + "1"},
    {"com.zoq.Quenby.IPadType", std::string(quenby::bus::kPadTypePathPrefix) + "1"},
};

// Checks both directions: each described interface must have an entry in kObjects, and each entry
// must have a description that its object matches. Methods are really called, while signals and
// properties are compared through introspection only.
TEST_F(BusInterfaceTest, EveryDescribedInterfaceIsServedAsDescribed) {
    const Interfaces descriptions = described();
    ASSERT_FALSE(descriptions.empty());
    for (const auto& description : descriptions) {
        const std::string& interface = description.first;
        const bool served = std::any_of(kObjects.begin(), kObjects.end(), [&](const auto& object) {
            return object.first == interface;
        });
        EXPECT_TRUE(served) << "no object serves " << interface;
    }
    for (const auto& [interface, path] : kObjects) {
        SCOPED_TRACE(interface + std::string(" at ").append(path));
        const auto description = descriptions.find(interface);
        // Fatal, because the iterator is dereferenced below; it ends the test for the remaining
        // objects too.
        ASSERT_NE(description, descriptions.end()) << "no description of " << interface;
        for (const Member& member : description->second) {
            if (member.kind == "method") {
                callThrough(path, interface, member);
            }
        }
        const Interfaces shown = introspect(path);
        std::set<std::string> names;
        for (const auto& entry : shown) {
            names.insert(entry.first);
        }
        // Introspection shows all interfaces of an object together, so the expected names are
        // gathered by path. The archive's path, for example, must show both IArchive and
        // IArchiveListing, whichever of the two is being checked.
        std::set<std::string> servedHere;
        for (const auto& [other, otherPath] : kObjects) {
            if (otherPath == path) {
                servedHere.insert(other);
            }
        }
        EXPECT_EQ(names, servedHere);
        const auto found = shown.find(interface);
        // The comparison of names has already reported this interface as absent, so listing each
        // of its members as missing would add nothing.
        if (found == shown.end()) {
            continue;
        }
        const std::set<std::string> expected = lines(description->second);
        const std::set<std::string> actual = lines(found->second);
        std::vector<std::string> missing;
        std::vector<std::string> extra;
        // The difference is taken both ways, so a changed member appears twice: if an argument
        // went from "i" to "x", the line with in:i is listed as missing and the one with in:x as
        // extra.
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                            std::back_inserter(missing));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_TRUE(missing.empty())
            << "described but not served: " << ::testing::PrintToString(missing);
        EXPECT_TRUE(extra.empty())
            << "served but not described: " << ::testing::PrintToString(extra);
    }
}

}  // namespace
