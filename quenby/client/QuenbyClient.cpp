/*
 * Turns calls on local objects into blocking calls on the archive server's bus objects, and bus
 * errors into HRESULT codes. A public method passes the address of a generated proxy method to one
 * of the helper templates, which goes through call() to this thread's RemoteCache and converts the
 * reply. Application::Create comes first, since it starts the server; the other objects are then
 * reached from the paths found in replies. Create and ListPadRecords send plain messages and
 * bypass the cache.
 */
#include "quenby/client/QuenbyClient.h"

#include <QCoreApplication>
#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QThread>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/bus/BusErrors.h"
#include "platform/bus/BusScope.h"
#include "platform/bus/PadListing.h"
#include "quenby/client/IApplicationProxy.h"
#include "quenby/client/IArchiveListingProxy.h"
#include "quenby/client/IArchiveProxy.h"
#include "quenby/client/IPadInfoProxy.h"
#include "quenby/client/IPadTypeProxy.h"
#include "quenby/client/IPadTypesProxy.h"

namespace quenby::client {
namespace {

using namespace zoq::platform::com;

// The proxies generated from the interface descriptions.
using ApplicationRemote = ComZoqQuenbyIApplicationInterface;
using ArchiveRemote = ComZoqQuenbyIArchiveInterface;
using ArchiveListingRemote = ComZoqQuenbyIArchiveListingInterface;
using PadInfoRemote = ComZoqQuenbyIPadInfoInterface;
using PadTypesRemote = ComZoqQuenbyIPadTypesInterface;
using PadTypeRemote = ComZoqQuenbyIPadTypeInterface;

constexpr const char* kService = "com.zoq.Quenby";

// The archive server of this data root, never another root's.
QString serviceName() {
    return zoq::platform::bus::scopedBusName(QString::fromLatin1(kService));
}
constexpr const char* kApplicationPath = "/com/zoq/Quenby/Application";

// The generated proxies of this thread, one per object and interface, kept
// for the client's life: making one asks the bus daemon for the server's
// owner and adds a match rule, and dropping it removes the rule again, three
// messages around every call. When the server's owner changes (it
// restarted) or a call finds it gone, the proxies are made afresh.
class RemoteCache {
public:
    // One cache per thread, because the proxies are QObjects and belong to the thread that made
    // them. The optional lets the cache be emptied before its thread ends; a call after that
    // simply builds a new one.
    static RemoteCache& forThisThread() {
        thread_local std::optional<RemoteCache> cache;
        if (!cache.has_value()) {
            cache.emplace();
            // A thread_local variable is not captured: the lambda resets the cache of whichever
            // thread runs it. Post routines run where the application object is destroyed, so only
            // that thread registers one. Other threads drop their caches when they end.
            if (QCoreApplication::instance() != nullptr &&
                QCoreApplication::instance()->thread() == QThread::currentThread()) {
                // The main thread's proxies go before the application's bus
                // connections do, not at the program's exit.
                qAddPostRoutine([] { cache.reset(); });
            }
        }
        return *cache;
    }

    // The lambda keeps this, so the cache must stay where it was built; emplace constructs it in
    // place. The signal is delivered through the thread's event loop, and a thread that runs none
    // relies on call() to drop stale proxies.
    RemoteCache() {
        watcher_.setConnection(QDBusConnection::sessionBus());
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, &watcher_,
                         [this](const QString& service) { forgetService(service); });
    }

    // The server's name follows the data root, so it is part of the key.
    template <class Remote>
    Remote& get(const std::string& path) {
        const QString service = serviceName();
        // operator[] creates an empty entry on first use, and the null pointer marks it as still
        // to be filled. References into a map survive later insertions, so the returned proxy
        // stays valid until it is forgotten.
        std::unique_ptr<QDBusAbstractInterface>& held =
            remotes_[Key{service, path, Remote::staticInterfaceName()}];
        if (held == nullptr) {
            // One watch serves all proxies of a service. It is set before the proxy is made, so
            // that a change of owner after that point is noticed.
            if (!watcher_.watchedServices().contains(service)) {
                watcher_.addWatchedService(service);
            }
            held = std::make_unique<Remote>(service, QString::fromStdString(path),
                                            QDBusConnection::sessionBus());
        }
        // The interface name is part of the key, so an entry found for Remote was also made as a
        // Remote and the downcast holds.
        return static_cast<Remote&>(*held);
    }

    // After a call that found the server or the object gone.
    void forget(const std::string& path, const char* interface) {
        // Deletes one proxy and ends every reference that get() gave to it. Nothing happens when
        // there is no such entry. Proxies for the server's other objects stay until their own call
        // fails or the watcher reports the change.
        remotes_.erase(Key{serviceName(), path, interface});
    }

private:
    using Key = std::tuple<QString, std::string, std::string>;

    void forgetService(const QString& service) {
        // Compares just the service part of the key, so proxies for the server of another data
        // root are kept. The service remains on the watch list, and the next get() need not add it
        // again.
        std::erase_if(remotes_,
                      [&service](const auto& held) { return std::get<0>(held.first) == service; });
    }

    QDBusServiceWatcher watcher_;
    // Held through the common base class so that proxies of different interfaces can share one
    // map.
    std::map<Key, std::unique_ptr<QDBusAbstractInterface>> remotes_;
};

// Errors after which the proxy is not kept: the server went or restarted, or
// the object is no longer there.
bool serverWentAway(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        // Also the error of a call that timed out, so a server that is merely slow loses its proxy
        // too. That costs no more than making the proxy again.
        case QDBusError::NoReply:
        case QDBusError::Disconnected:
        case QDBusError::NoServer:
        case QDBusError::UnknownObject:
            return true;
        // Other errors come from an object that did answer, such as a refused edit, and its proxy
        // remains good for the next call.
        default:
            return false;
    }
}

// One blocking call of `method` on the object of `proxy`, through this
// thread's proxy of that object.
template <class Remote, class Reply, class... Params, class... Args>
Reply call(const Proxy& proxy, Reply (Remote::*method)(Params...), Args&&... args) {
    RemoteCache& cache = RemoteCache::forThisThread();
    // The call is made once and not repeated after a failure: the caller gets the error, and only
    // the next call works with a fresh proxy. The reply does not depend on the proxy, so it can
    // still be returned after forget().
    Reply reply = (cache.get<Remote>(proxy.path()).*method)(std::forward<Args>(args)...);
    reply.waitForFinished();
    if (reply.isError() && serverWentAway(reply.error())) {
        cache.forget(proxy.path(), Remote::staticInterfaceName());
    }
    return reply;
}

// To be called only with a reply that is an error. Taking the base class lets replies of every
// value type be passed.
HRESULT failure(const QDBusPendingCall& reply) {
    return zoq::platform::bus::hresultFromError(reply.error());
}

template <class Remote, class T, class V>
HRESULT getValue(const Proxy& proxy, QDBusPendingReply<T> (Remote::*method)(), V* value) {
    // Tested before the call, so a null pointer costs no round trip. The caller's variable is
    // written on success only and keeps its old content after an error.
    if (value == nullptr) {
        return E_POINTER;
    }
    const QDBusPendingReply<T> reply = call(proxy, method);
    if (reply.isError()) {
        return failure(reply);
    }
    *value = static_cast<V>(reply.value());
    return S_OK;
}

template <class Remote>
HRESULT getString(const Proxy& proxy, QDBusPendingReply<QString> (Remote::*method)(),
                  std::string* value) {
    // The text arrives in a local QString and is converted only after success, so a failed call
    // leaves the caller's string as it was.
    QString text;
    const HRESULT hr = getValue(proxy, method, &text);
    if (SUCCEEDED(hr)) {
        *value = text.toStdString();
    }
    return hr;
}

// Makes the local object from the path alone, without asking the server about it. If the remote
// object has gone by then, the first call on the new object reports that.
template <class T>
HRESULT objectFrom(const QDBusPendingReply<QDBusObjectPath>& reply, std::shared_ptr<T>* object) {
    if (reply.isError()) {
        return failure(reply);
    }
    *object = std::make_shared<T>(reply.value().path().toStdString());
    return S_OK;
}

// Params are the proxy method's own parameter types and Args those the caller passes. They are
// deduced apart so that an argument may convert on its way, for example from std::int32_t to the
// generated parameter type.
template <class T, class Remote, class... Params, class... Args>
HRESULT getObject(const Proxy& proxy,
                  QDBusPendingReply<QDBusObjectPath> (Remote::*method)(Params...),
                  std::shared_ptr<T>* object, Args&&... args) {
    if (object == nullptr) {
        return E_POINTER;
    }
    return objectFrom(call(proxy, method, std::forward<Args>(args)...), object);
}

template <class T, class Remote>
HRESULT getObjects(const Proxy& proxy,
                   QDBusPendingReply<QList<QDBusObjectPath>> (Remote::*method)(),
                   std::vector<std::shared_ptr<T>>* objects) {
    if (objects == nullptr) {
        return E_POINTER;
    }
    const QDBusPendingReply<QList<QDBusObjectPath>> reply = call(proxy, method);
    if (reply.isError()) {
        return failure(reply);
    }
    // Cleared only once the reply is known to be good, so after an error the caller's list is
    // unchanged. The server's order is kept, and an empty list is a success.
    objects->clear();
    for (const QDBusObjectPath& path : reply.value()) {
        objects->push_back(std::make_shared<T>(path.path().toStdString()));
    }
    return S_OK;
}

template <class Remote, class... Params, class... Args>
HRESULT invoke(const Proxy& proxy, QDBusPendingReply<> (Remote::*method)(Params...),
               Args&&... args) {
    // For methods that return nothing: the absence of an error is the whole result and becomes
    // S_OK.
    const QDBusPendingReply<> reply = call(proxy, method, std::forward<Args>(args)...);
    return reply.isError() ? failure(reply) : S_OK;
}

// The length is passed along because a string_view need not end in a null character.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A variant as the server takes it: i, n, ai or an; any other kind goes as
// a string, which the server refuses as the original did.
QDBusVariant toBus(const Variant& value) {
    // A function-local static is initialized once, even when several threads arrive together, so
    // the list type is registered before the first such list is sent.
    static const bool registered = [] {
        qDBusRegisterMetaType<QList<short>>();
        return true;
    }();
    (void)registered;
    switch (value.vt()) {
        case VT_I4:
            return QDBusVariant(*value.integer());
        case VT_I2:
            return QDBusVariant(static_cast<short>(*value.integer()));
        case VT_ARRAY | VT_I4: {
            // Copied to a local first, so that begin and end are taken from one and the same
            // vector.
            const auto items = *value.integerArray();
            return QDBusVariant(QVariant::fromValue(QList<int>(items.begin(), items.end())));
        }
        case VT_ARRAY | VT_I2: {
            // The elements come as 32-bit integers and are narrowed one by one, so that the list
            // goes out as "an" and not as "ai". A value beyond 16 bits would not survive the cast.
            QList<short> items;
            const std::vector<std::int32_t> values = *value.integerArray();
            for (std::int32_t item : values) {
                items.append(static_cast<short>(item));
            }
            return QDBusVariant(QVariant::fromValue(items));
        }
        // The kind is not refused here: the call is still made, and the caller gets the server's
        // answer to it.
        default:
            return QDBusVariant(QString());
    }
}

}  // namespace

HRESULT Application::Create(std::shared_ptr<Application>* application) {
    if (application == nullptr) {
        return E_POINTER;
    }
    // Any call to the name starts an activatable server; Ping is the cheapest.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        serviceName(), kApplicationPath, QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    // Blocks until the server has started and answered. The application object is created only
    // after a reply, so success means that a server was there; on failure the caller's pointer is
    // left alone.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ping);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return zoq::platform::bus::hresultFromError(QDBusError(reply));
    }
    *application = std::make_shared<Application>(kApplicationPath);
    return S_OK;
}

HRESULT Application::get_Archive(std::shared_ptr<Archive>* archive) const {
    // The pointer is checked and the path wrapped by getObject. Each call makes a new local
    // object, so two results for the same archive are different pointers with equal paths.
    return getObject(*this, &ApplicationRemote::Archive, archive);
}
HRESULT Application::get_PadTypes(std::shared_ptr<PadTypes>* padTypes) const {
    return getObject(*this, &ApplicationRemote::PadTypes, padTypes);
}

HRESULT Archive::get_Count(std::int32_t* count) const {
    return getValue(*this, &ArchiveRemote::Count, count);
}
HRESULT Archive::get_Item(const Variant& index, std::shared_ptr<PadInfo>* pad) const {
    return getObject(*this, &ArchiveRemote::Item, pad, toBus(index));
}
HRESULT Archive::_NewEnum(std::vector<std::shared_ptr<PadInfo>>* pads) const {
    // The list brings only the paths, and every property read afterwards is a call of its own.
    // Reading the file name and start time of 40 pads this way takes 1 + 80 calls, where ListPads
    // needs one.
    return getObjects(*this, &ArchiveRemote::_NewEnum, pads);
}
HRESULT Archive::ListPads(std::vector<PadEntry>* pads) const {
    if (pads == nullptr) {
        return E_POINTER;
    }
    std::vector<PadRecord> records;
    const HRESULT hr = ListPadRecords(&records);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<PadEntry> entries;
    entries.reserve(records.size());
    // Not const, because the strings are moved out of the records, which are not used again. The
    // entries are built aside and handed over at the end, so the caller never sees half a list.
    for (PadRecord& pad : records) {
        entries.push_back({std::make_shared<PadInfo>(std::move(pad.path)), std::move(pad.fileName),
                           pad.startTime, pad.endTime, pad.padNo, pad.visible, pad.isEmpty});
    }
    *pads = std::move(entries);
    return S_OK;
}
HRESULT Archive::ListPadRecords(std::vector<PadRecord>* pads) const {
    if (pads == nullptr) {
        return E_POINTER;
    }
    // A plain message rather than a proxy object: making one asks the bus
    // daemon for the server's name on every call, which would double the
    // round trips of the one call this is.
    const QDBusMessage message = QDBusMessage::createMethodCall(
        serviceName(), QString::fromStdString(path()),
        QString::fromLatin1(ArchiveListingRemote::staticInterfaceName()),
        QStringLiteral("ListPads"));
    // The typed reply also checks the shape: anything but a single byte array turns into an
    // InvalidSignature error, which is told apart below from errors that the call itself met.
    QDBusPendingReply<QByteArray> reply = QDBusConnection::sessionBus().asyncCall(message);
    reply.waitForFinished();
    if (reply.isError()) {
        // A reply of another shape is the server's fault, not our call's.
        return reply.error().type() == QDBusError::InvalidSignature ? E_FAIL : failure(reply);
    }
    std::optional<std::vector<PadRecord>> listing =
        zoq::platform::bus::unpackPadListing(reply.value());
    // The bytes arrived but could not be read as a listing. The caller's vector is still untouched
    // at this point.
    if (!listing) {
        return E_FAIL;
    }
    *pads = std::move(*listing);
    return S_OK;
}
HRESULT Archive::get_ActivePad(std::shared_ptr<PadInfo>* pad) const {
    return getObject(*this, &ArchiveRemote::ActivePad, pad);
}
HRESULT Archive::GetAppSpecificDataPath(std::string_view appName, std::string* path) const {
    if (path == nullptr) {
        return E_POINTER;
    }
    // Written out because getValue and getString accept only proxy methods without parameters, and
    // this one takes the program's name.
    const QDBusPendingReply<QString> reply =
        call(*this, &ArchiveRemote::GetAppSpecificDataPath, fromUtf8(appName));
    if (reply.isError()) {
        return failure(reply);
    }
    *path = reply.value().toStdString();
    return S_OK;
}

HRESULT PadInfo::get_FileName(std::string* value) const {
    return getString(*this, &PadInfoRemote::FileName, value);
}
HRESULT PadInfo::get_StartTime(std::int64_t* value) const {
    return getValue(*this, &PadInfoRemote::StartTime, value);
}
HRESULT PadInfo::get_EndTime(std::int64_t* value) const {
    return getValue(*this, &PadInfoRemote::EndTime, value);
}
HRESULT PadInfo::get_PadNo(std::int32_t* value) const {
    return getValue(*this, &PadInfoRemote::PadNo, value);
}
HRESULT PadInfo::HideInk(std::int32_t pageIndex, const Variant& scribbleArray) const {
    // The second argument travels as a variant whatever its kind, since the remote method is
    // declared with one.
    return invoke(*this, &PadInfoRemote::HideInk, pageIndex, toBus(scribbleArray));
}
HRESULT PadInfo::InsertPageEvent(std::int32_t pageIndex, std::int32_t scribbleIndex,
                                 std::int32_t newPageIndex, std::int32_t propagate) const {
    // All four arguments are plain integers, so the compiler would not notice two of them
    // exchanged. Their order must stay that of the remote method.
    return invoke(*this, &PadInfoRemote::InsertPageEvent, pageIndex, scribbleIndex, newPageIndex,
                  propagate);
}
HRESULT PadInfo::get_Visible(std::int32_t* value) const {
    return getValue(*this, &PadInfoRemote::Visible, value);
}
HRESULT PadInfo::put_Visible(std::int32_t value) const {
    const QDBusPendingReply<int> reply = call(*this, &PadInfoRemote::put_Visible, value);
    // Two results are folded into one here. A failed call gives the bus error's code; otherwise
    // the integer in the reply is itself the HRESULT and is passed on as it is, so it may also
    // report a failure.
    return reply.isError() ? failure(reply) : reply.value();
}
HRESULT PadInfo::IsEmpty(std::int32_t* value) const {
    // The answer is in value, and the return code tells only whether the call succeeded.
    return getValue(*this, &PadInfoRemote::IsEmpty, value);
}
HRESULT PadInfo::MoveInk(std::int32_t pageIndex, std::int32_t scribbleIndex, std::int32_t count,
                         std::int32_t newPageIndex) const {
    // The target page comes last here, after the count, whereas InsertPageEvent takes it third.
    return invoke(*this, &PadInfoRemote::MoveInk, pageIndex, scribbleIndex, count, newPageIndex);
}

HRESULT PadTypes::get_Count(std::int32_t* count) const {
    return getValue(*this, &PadTypesRemote::Count, count);
}
HRESULT PadTypes::get_CurrentType(std::shared_ptr<PadType>* type) const {
    return getObject(*this, &PadTypesRemote::CurrentType, type);
}
HRESULT PadTypes::put_CurrentType(std::string_view name) const {
    // The type is chosen by its name, not by an object, and an error from the server becomes the
    // return value.
    return invoke(*this, &PadTypesRemote::put_CurrentType, fromUtf8(name));
}
HRESULT PadTypes::get_Item(const Variant& index, std::shared_ptr<PadType>* type) const {
    // The index is sent as a variant, just as for the archive's items.
    return getObject(*this, &PadTypesRemote::Item, type, toBus(index));
}
HRESULT PadTypes::_NewEnum(std::vector<std::shared_ptr<PadType>>* types) const {
    return getObjects(*this, &PadTypesRemote::_NewEnum, types);
}

HRESULT PadType::get_Name(std::string* value) const {
    return getString(*this, &PadTypeRemote::Name, value);
}
HRESULT PadType::get_PadWidth(std::int32_t* value) const {
    // Nothing is kept on this side: width, height and the two adjustments are separate calls, each
    // answered with the server's value at that moment.
    return getValue(*this, &PadTypeRemote::PadWidth, value);
}
HRESULT PadType::get_PadHeight(std::int32_t* value) const {
    return getValue(*this, &PadTypeRemote::PadHeight, value);
}
HRESULT PadType::get_XAdjust(std::int32_t* value) const {
    return getValue(*this, &PadTypeRemote::XAdjust, value);
}
HRESULT PadType::get_YAdjust(std::int32_t* value) const {
    return getValue(*this, &PadTypeRemote::YAdjust, value);
}

}  // namespace quenby::client
