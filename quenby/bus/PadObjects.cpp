/*
 * Answers D-Bus calls for the pads' whole subtree out of one map from pad number to pad. add() and
 * addAll() fill the map and hand out paths; publish() has the bus route messages for the root and
 * all paths under it to handleMessage(). From there the root's own path goes to answerNode(), and
 * a pad's path goes through find() to answerPad(), which looks the call up in a method table and
 * runs it on a short-lived PadInfoObject. mutex_ guards the map and is released before a pad's
 * method runs or a reply is sent, so pads can be added while calls are being answered.
 */
#include "quenby/bus/PadObjects.h"

#include <QDBusError>
#include <QDBusVariant>
#include <QLatin1String>
#include <QMetaClassInfo>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/bus/BusErrors.h"
#include "platform/bus/BusService.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/bus/BusObjects.h"
#include "quenby/bus/IPadInfoAdaptor.h"

using zoq::platform::com::FAILED;

namespace {

constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Taken from the generated adaptor's meta-object on first use and kept, so the name compared in
// answerPad() follows the interface's description without a second copy here.
const QString& padInterfaceName() {
    static const QString name =
        zoq::platform::bus::interfaceName(IPadInfoAdaptor::staticMetaObject);
    return name;
}

// The pad's interface as its adaptor describes it to introspection.
const QString& padIntrospection() {
    // Qt's generated adaptors carry their interface's XML as class info under this key, so the
    // text can be read without creating an adaptor. It is converted once and shared by later
    // calls.
    static const QString xml = [] {
        const QMetaObject& type = IPadInfoAdaptor::staticMetaObject;
        return QString::fromUtf8(
            type.classInfo(type.indexOfClassInfo("D-Bus Introspection")).value());
    }();
    return xml;
}

// The pad's methods: each takes the arguments its signature gives and answers
// its out values, as the generated adaptor does.
struct PadMethod {
    const char* name;
    // D-Bus type codes of the arguments in order, empty for none: "iv" is a 32-bit integer
    // followed by a variant.
    const char* signature;
    // A plain function pointer, so the entries below must be lambdas without captures. An empty
    // answer makes a reply without arguments.
    QVariantList (*call)(PadInfoObject& pad, const QVariantList& in);
};

// The build check that the adaptor gives covers PadInfoObject's members but not this table, so a
// method added to the description needs its entry here too. Keep the array's size equal to the
// number of entries: a larger size would leave a zeroed entry with a null name for findPadMethod()
// to compare.
const std::array<PadMethod, 10> kPadMethods = {{
    {"FileName", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.FileName()}; }},
    {"StartTime", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.StartTime()}; }},
    {"EndTime", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.EndTime()}; }},
    {"PadNo", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.PadNo()}; }},
    {"HideInk", "iv",
     [](PadInfoObject& pad, const QVariantList& in) {
         // The signature "iv" guarantees two arguments, and a bus variant arrives wrapped in
         // QDBusVariant, which is why it is cast rather than converted.
         pad.HideInk(in[0].toInt(), qvariant_cast<QDBusVariant>(in[1]));
         return QVariantList{};
     }},
    {"InsertPageEvent", "iiii",
     [](PadInfoObject& pad, const QVariantList& in) {
         pad.InsertPageEvent(in[0].toInt(), in[1].toInt(), in[2].toInt(), in[3].toInt());
         return QVariantList{};
     }},
    {"Visible", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.Visible()}; }},
    {"put_Visible", "i",
     [](PadInfoObject& pad, const QVariantList& in) {
         // Unlike the other calls that change a pad, this one has an out value, so its result goes
         // into the reply.
         return QVariantList{pad.put_Visible(in[0].toInt())};
     }},
    {"IsEmpty", "",
     [](PadInfoObject& pad, const QVariantList&) { return QVariantList{pad.IsEmpty()}; }},
    {"MoveInk", "iiii",
     [](PadInfoObject& pad, const QVariantList& in) {
         pad.MoveInk(in[0].toInt(), in[1].toInt(), in[2].toInt(), in[3].toInt());
         return QVariantList{};
     }},
}};

// Matched by name and signature together: the arguments are then of the
// types the call reads, whatever a peer sent.
const PadMethod* findPadMethod(const QDBusMessage& message) {
    for (const PadMethod& method : kPadMethods) {
        if (message.member() == QLatin1String(method.name) &&
            message.signature() == QLatin1String(method.signature)) {
            // Points into the constant table, so callers may keep it and do not own it.
            return &method;
        }
    }
    // A known name with other arguments ends here as well: MoveInk sent with "iii" matches no
    // entry, and no call ever indexes past its arguments.
    return nullptr;
}

// The bus library's own errors, in its words.
QDBusMessage unknownObjectError(const QDBusMessage& message) {
    return message.createErrorReply(QDBusError::UnknownObject,
                                    QStringLiteral("No such object path '%1'").arg(message.path()));
}

QDBusMessage unknownMethodError(const QDBusMessage& message) {
    // A method call may leave its interface out, and the text then reads "in any interface" rather
    // than quoting an empty name.
    const QString in = message.interface().isEmpty()
                           ? QStringLiteral("any interface")
                           : QStringLiteral("interface '%1'").arg(message.interface());
    return message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("No such method '%1' in %2 at object path '%3' (signature '%4')")
            .arg(message.member(), in, message.path(), message.signature()));
}

QDBusMessage unknownInterfaceError(const QDBusMessage& message) {
    return message.createErrorReply(QDBusError::UnknownInterface,
                                    QStringLiteral("No such interface '%1' at object path '%2'")
                                        .arg(message.interface(), message.path()));
}

QDBusMessage interfaceNotFoundError(const QDBusMessage& message, const QString& interface) {
    // The interface is an argument of the call, so it can be any text. Passing both values to one
    // arg() call replaces the markers in a single pass; with chained calls, a "%2" inside the
    // first value would be taken for a marker.
    return message.createErrorReply(
        QDBusError::UnknownInterface,
        QStringLiteral("Interface %1 was not found in object %2").arg(interface, message.path()));
}

QDBusMessage propertyNotFoundError(const QDBusMessage& message, const QString& interface,
                                   const QString& property) {
    // Without an interface the property stands alone, as "Size"; with one it is joined by a dot,
    // as "a.b.Size".
    const QString name = interface.isEmpty() ? property : interface + QLatin1Char('.') + property;
    return message.createErrorReply(
        QDBusError::UnknownProperty,
        QStringLiteral("Property %1 was not found in object %2").arg(name, message.path()));
}

// The standard properties interface on a pad: its interface has no
// properties, so every one is unknown and the list of all is empty.
std::optional<QDBusMessage> answerPadProperties(const QDBusMessage& message) {
    const QVariantList in = message.arguments();
    const QString member = message.member();
    const QString signature = message.signature();
    // Member and signature are tested together before any argument is read, which is what makes
    // the indexing of the arguments below valid.
    const bool get = member == QLatin1String("Get") && signature == QLatin1String("ss");
    const bool set = member == QLatin1String("Set") && signature == QLatin1String("ssv");
    const bool getAll = member == QLatin1String("GetAll") && signature == QLatin1String("s");
    if (!get && !set && !getAll) {
        // Not a properties call. The caller decides what that means, since it depends on whether
        // the message named this interface.
        return std::nullopt;
    }
    const QString interface = in[0].toString();
    const bool ours = interface == padInterfaceName();
    // Set and GetAll take no interface as every interface; Get does not.
    if (!ours && (get || !interface.isEmpty())) {
        // An empty interface fails here for Get alone. Set with an empty one goes on to the
        // unknown property error, and GetAll with an empty one gets the empty map.
        return interfaceNotFoundError(message, interface);
    }
    if (getAll) {
        // The map is wrapped as one value, so the reply carries one empty dictionary and not an
        // empty argument list.
        return message.createReply(QVariant::fromValue(QVariantMap()));
    }
    // Only Get and Set get this far, and both signatures have a second argument, the property's
    // name.
    return propertyNotFoundError(message, interface, in[1].toString());
}

// What the bus library writes around a node's interfaces.
constexpr const char* kIntrospectionHeader =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n";
// Follows the header, which leaves the node element open; answerNode() adds the child nodes and
// closes it.
constexpr const char* kStandardInterfaces =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

}  // namespace

PadObjects::PadObjects(QDBusConnection connection, QString root)
    : connection_(std::move(connection)), root_(std::move(root)), rootUtf8_(root_.toStdString()) {
    // QuenbyService takes its objects off the bus by object name, so the name must be the path
    // publish() registers.
    setObjectName(root_);
}

PadObjects::~PadObjects() = default;

bool PadObjects::publish() {
    // SubPath extends the registration from the root to every path below it, so no pad needs a
    // registration of its own.
    return connection_.registerVirtualObject(root_, this, QDBusConnection::SubPath);
}

QString PadObjects::add(const std::shared_ptr<CPadInfo>& pad) {
    {
        std::lock_guard lock(mutex_);
        // try_emplace leaves an existing entry alone. A second pad with the same number gets the
        // same path back, and calls to it reach the first pad. The map shares ownership, so a pad
        // handed out here stays alive while its entry does.
        pads_.try_emplace(pad->padNo(), pad);
    }
    return root_ + QLatin1Char('/') + QString::number(pad->padNo());
}

std::vector<std::string> PadObjects::addAll(const std::vector<std::shared_ptr<CPadInfo>>& pads) {
    std::vector<std::string> paths;
    paths.reserve(pads.size());
    {
        // One lock and one reservation serve the whole batch, where calling add() for each pad
        // would lock every time and could rehash the map repeatedly.
        std::lock_guard lock(mutex_);
        pads_.reserve(pads_.size() + pads.size());
        for (const std::shared_ptr<CPadInfo>& pad : pads) {
            pads_.try_emplace(pad->padNo(), pad);
        }
    }
    for (const std::shared_ptr<CPadInfo>& pad : pads) {
        // The longest 32-bit number, -2147483648, takes 11 characters, so 12 hold any key of
        // pads_. to_chars writes no terminator; the end it returns marks the text's length.
        std::array<char, 12> number{};
        const auto written = std::to_chars(number.begin(), number.end(), pad->padNo()).ptr;
        std::string& path = paths.emplace_back();
        path.reserve(rootUtf8_.size() + 1 + static_cast<std::size_t>(written - number.begin()));
        // Must spell the path just as add() does, since find() accepts no other form.
        path.append(rootUtf8_).append(1, '/').append(number.begin(), written);
    }
    return paths;
}

std::shared_ptr<CPadInfo> PadObjects::find(const QString& path) const {
    // The length is tested first, which rejects the root itself and the root with a bare slash,
    // and keeps the index of the separator in range. The separator test rejects a sibling whose
    // name merely begins with the root's.
    if (path.size() <= root_.size() + 1 || !path.startsWith(root_) ||
        path[root_.size()] != QLatin1Char('/')) {
        return nullptr;
    }
    // Only the number's own spelling names a pad: "07" or "+7" is no object.
    const QStringView name = QStringView(path).mid(root_.size() + 1);
    bool ok = false;
    const int number = name.toInt(&ok);
    // Converting back and comparing enforces the one spelling: "12" gives 12 and "12" again, while
    // "007" gives "7" and is refused. Text such as "12/3" or a number too large for an int already
    // fails in toInt().
    if (!ok || name != QString::number(number)) {
        return nullptr;
    }
    // The pointer is copied under the lock, so the caller can use the pad after the lock is gone.
    std::lock_guard lock(mutex_);
    const auto found = pads_.find(number);
    return found == pads_.end() ? nullptr : found->second;
}

QString PadObjects::introspect(const QString& /*path*/) const {
    // Asked only for a pad's own path: everything else is answered before.
    return padIntrospection();
}

bool PadObjects::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Tested before find(), which knows only pads and would make the root an unknown object.
    if (message.path() == root_) {
        connection.send(answerNode(message));
        return true;
    }
    const std::shared_ptr<CPadInfo> pad = find(message.path());
    if (!pad) {
        connection.send(unknownObjectError(message));
        return true;
    }
    std::optional<QDBusMessage> reply = answerPad(message, pad);
    if (!reply) {
        // Returning false hands the message back to Qt, which answers introspection by calling
        // introspect().
        return false;
    }
    // A result goes only to a caller that waits for it; an error always.
    if (reply->type() == QDBusMessage::ErrorMessage || message.isReplyRequired()) {
        connection.send(*reply);
    }
    return true;
}

std::optional<QDBusMessage> PadObjects::answerPad(const QDBusMessage& message,
                                                  const std::shared_ptr<CPadInfo>& pad) {
    // In the order the bus library tries an adaptor object's interfaces; no
    // interface named means the first that has the member.
    const QString interface = message.interface();
    if (interface.isEmpty() || interface == padInterfaceName()) {
        // A message without an interface that matches nothing here falls through to the next
        // block, while a named interface ends with an error in its own block. GetAll sent without
        // an interface thus passes the pad's methods and Introspect before the properties block
        // answers it.
        if (const PadMethod* method = findPadMethod(message)) {
            // Made anew for each message, so failure() starts at S_OK and can only speak of this
            // call.
            PadInfoObject calls(pad);
            const QVariantList out = method->call(calls, message.arguments());
            // Checked after the call because the methods record a failure instead of returning it;
            // the out values are then dropped.
            if (FAILED(calls.failure())) {
                return zoq::platform::bus::hresultErrorReply(message, calls.failure());
            }
            return message.createReply(out);
        }
        if (!interface.isEmpty()) {
            return unknownMethodError(message);
        }
    }
    if (interface.isEmpty() || interface == QLatin1String(kIntrospectableInterface)) {
        if (message.member() == QLatin1String("Introspect") && message.signature().isEmpty()) {
            return std::nullopt;
        }
        if (!interface.isEmpty()) {
            return unknownMethodError(message);
        }
    }
    if (interface.isEmpty() || interface == QLatin1String(kPropertiesInterface)) {
        if (std::optional<QDBusMessage> reply = answerPadProperties(message)) {
            return reply;
        }
        if (!interface.isEmpty()) {
            return unknownMethodError(message);
        }
    }
    return interface.isEmpty() ? unknownMethodError(message) : unknownInterfaceError(message);
}

QDBusMessage PadObjects::answerNode(const QDBusMessage& message) const {
    // The node above the pads, as the bus library answers for a node that
    // only has nodes below it: introspection and nothing else.
    {
        std::lock_guard lock(mutex_);
        // Checked under a lock of its own. Entries are added but not removed, so the map is still
        // not empty when it is locked again for the listing.
        if (pads_.empty()) {
            return unknownObjectError(message);
        }
    }
    const QString interface = message.interface();
    if (interface.isEmpty() || interface == QLatin1String(kIntrospectableInterface)) {
        if (message.member() == QLatin1String("Introspect") && message.signature().isEmpty()) {
            QStringList names;
            {
                std::lock_guard lock(mutex_);
                names.reserve(static_cast<qsizetype>(pads_.size()));
                for (const auto& entry : pads_) {
                    // The map has no order, so the names are gathered under the lock and sorted
                    // after it. As text, 1, 2 and 10 come out as 1, 10, 2.
                    names.append(QString::number(entry.first));
                }
            }
            // In the order the bus library lists nodes in: by name, as text.
            std::sort(names.begin(), names.end());
            QString xml = QLatin1String(kIntrospectionHeader) + QLatin1String(kStandardInterfaces);
            for (const QString& name : names) {
                xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(name);
            }
            return message.createReply(xml + QStringLiteral("</node>\n"));
        }
        if (!interface.isEmpty()) {
            return unknownMethodError(message);
        }
    }
    // The node has no properties block as a pad has, so a call that names the properties interface
    // ends here as an unknown interface.
    return interface.isEmpty() ? unknownMethodError(message) : unknownInterfaceError(message);
}
