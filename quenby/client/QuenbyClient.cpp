#include "quenby/client/QuenbyClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <initializer_list>

#include "platform/bus/BusErrors.h"

namespace quenby::client {
namespace {

using namespace zoq::platform::com;

constexpr const char* kService = "com.zoq.Quenby";
constexpr const char* kApplicationPath = "/com/zoq/Quenby/Application";

QString interfaceName(const char* name) {
    return QStringLiteral("com.zoq.Quenby.") + QLatin1String(name);
}

// One blocking call; the first reply argument in `*result` when asked for.
HRESULT invoke(const std::string& path, const char* interface, const char* method,
               std::initializer_list<QVariant> arguments, QVariant* result = nullptr) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QString::fromStdString(path),
                                                       interfaceName(interface), method);
    call.setArguments(QList<QVariant>(arguments));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return zoq::platform::bus::hresultFromError(QDBusError(reply));
    }
    if (result != nullptr) {
        if (reply.arguments().isEmpty()) {
            return E_FAIL;
        }
        *result = reply.arguments().first();
    }
    return S_OK;
}

template <class T>
HRESULT getValue(const Proxy& proxy, const char* interface, const char* method, T* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    QVariant result;
    const HRESULT hr = invoke(proxy.path(), interface, method, {}, &result);
    if (SUCCEEDED(hr)) {
        *value = result.value<T>();
    }
    return hr;
}

HRESULT getString(const Proxy& proxy, const char* interface, const char* method,
                  std::string* value) {
    QString text;
    const HRESULT hr = getValue(proxy, interface, method, &text);
    if (SUCCEEDED(hr)) {
        *value = text.toStdString();
    }
    return hr;
}

template <class T>
HRESULT getObject(const Proxy& proxy, const char* interface, const char* method,
                  std::initializer_list<QVariant> arguments, std::shared_ptr<T>* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    QVariant result;
    const HRESULT hr = invoke(proxy.path(), interface, method, arguments, &result);
    if (SUCCEEDED(hr)) {
        *object = std::make_shared<T>(result.value<QDBusObjectPath>().path().toStdString());
    }
    return hr;
}

template <class T>
HRESULT getObjects(const Proxy& proxy, const char* interface,
                   std::vector<std::shared_ptr<T>>* objects) {
    if (objects == nullptr) {
        return E_POINTER;
    }
    QVariant result;
    const HRESULT hr = invoke(proxy.path(), interface, "_NewEnum", {}, &result);
    if (FAILED(hr)) {
        return hr;
    }
    QList<QDBusObjectPath> paths;
    result.value<QDBusArgument>() >> paths;
    objects->clear();
    for (const QDBusObjectPath& path : paths) {
        objects->push_back(std::make_shared<T>(path.path().toStdString()));
    }
    return S_OK;
}

// A variant as the server takes it: i, n, ai or an; any other kind goes as
// a string, which the server refuses as the original did.
QVariant toBus(const Variant& value) {
    static const bool registered = [] {
        qDBusRegisterMetaType<QList<short>>();
        return true;
    }();
    (void)registered;
    switch (value.vt()) {
        case VT_I4:
            return QVariant::fromValue(QDBusVariant(*value.integer()));
        case VT_I2:
            return QVariant::fromValue(QDBusVariant(static_cast<short>(*value.integer())));
        case VT_ARRAY | VT_I4: {
            const auto items = *value.integerArray();
            return QVariant::fromValue(
                QDBusVariant(QVariant::fromValue(QList<int>(items.begin(), items.end()))));
        }
        case VT_ARRAY | VT_I2: {
            QList<short> items;
            const std::vector<std::int32_t> values = *value.integerArray();
            for (std::int32_t item : values) {
                items.append(static_cast<short>(item));
            }
            return QVariant::fromValue(QDBusVariant(QVariant::fromValue(items)));
        }
        default:
            return QVariant::fromValue(QDBusVariant(QString()));
    }
}

}  // namespace

HRESULT Application::Create(std::shared_ptr<Application>* application) {
    if (application == nullptr) {
        return E_POINTER;
    }
    // Any call to the name starts an activatable server; Ping is the cheapest.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        kService, kApplicationPath, QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ping);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return zoq::platform::bus::hresultFromError(QDBusError(reply));
    }
    *application = std::make_shared<Application>(kApplicationPath);
    return S_OK;
}

HRESULT Application::get_Archive(std::shared_ptr<Archive>* archive) const {
    return getObject(*this, "IApplication", "Archive", {}, archive);
}
HRESULT Application::get_PadTypes(std::shared_ptr<PadTypes>* padTypes) const {
    return getObject(*this, "IApplication", "PadTypes", {}, padTypes);
}

HRESULT Archive::get_Count(std::int32_t* count) const {
    return getValue(*this, "IArchive", "Count", count);
}
HRESULT Archive::get_Item(const Variant& index, std::shared_ptr<PadInfo>* pad) const {
    return getObject(*this, "IArchive", "Item", {toBus(index)}, pad);
}
HRESULT Archive::_NewEnum(std::vector<std::shared_ptr<PadInfo>>* pads) const {
    return getObjects(*this, "IArchive", pads);
}
HRESULT Archive::get_ActivePad(std::shared_ptr<PadInfo>* pad) const {
    return getObject(*this, "IArchive", "ActivePad", {}, pad);
}
HRESULT Archive::GetAppSpecificDataPath(std::string_view appName, std::string* path) const {
    if (path == nullptr) {
        return E_POINTER;
    }
    QVariant result;
    const HRESULT hr = invoke(
        this->path(), "IArchive", "GetAppSpecificDataPath",
        {QString::fromUtf8(appName.data(), static_cast<qsizetype>(appName.size()))}, &result);
    if (SUCCEEDED(hr)) {
        *path = result.toString().toStdString();
    }
    return hr;
}

HRESULT PadInfo::get_FileName(std::string* value) const {
    return getString(*this, "IPadInfo", "FileName", value);
}
HRESULT PadInfo::get_StartTime(std::int64_t* value) const {
    return getValue(*this, "IPadInfo", "StartTime", value);
}
HRESULT PadInfo::get_EndTime(std::int64_t* value) const {
    return getValue(*this, "IPadInfo", "EndTime", value);
}
HRESULT PadInfo::get_PadNo(std::int32_t* value) const {
    return getValue(*this, "IPadInfo", "PadNo", value);
}
HRESULT PadInfo::HideInk(std::int32_t pageIndex, const Variant& scribbleArray) const {
    return invoke(path(), "IPadInfo", "HideInk", {pageIndex, toBus(scribbleArray)});
}
HRESULT PadInfo::InsertPageEvent(std::int32_t pageIndex, std::int32_t scribbleIndex,
                                 std::int32_t newPageIndex, std::int32_t propagate) const {
    return invoke(path(), "IPadInfo", "InsertPageEvent",
                  {pageIndex, scribbleIndex, newPageIndex, propagate});
}
HRESULT PadInfo::get_Visible(std::int32_t* value) const {
    return getValue(*this, "IPadInfo", "Visible", value);
}
HRESULT PadInfo::put_Visible(std::int32_t value) const {
    QVariant result;
    const HRESULT hr = invoke(path(), "IPadInfo", "put_Visible", {value}, &result);
    return FAILED(hr) ? hr : result.toInt();
}
HRESULT PadInfo::IsEmpty(std::int32_t* value) const {
    return getValue(*this, "IPadInfo", "IsEmpty", value);
}
HRESULT PadInfo::MoveInk(std::int32_t pageIndex, std::int32_t scribbleIndex, std::int32_t count,
                         std::int32_t newPageIndex) const {
    return invoke(path(), "IPadInfo", "MoveInk", {pageIndex, scribbleIndex, count, newPageIndex});
}

HRESULT PadTypes::get_Count(std::int32_t* count) const {
    return getValue(*this, "IPadTypes", "Count", count);
}
HRESULT PadTypes::get_CurrentType(std::shared_ptr<PadType>* type) const {
    return getObject(*this, "IPadTypes", "CurrentType", {}, type);
}
HRESULT PadTypes::put_CurrentType(std::string_view name) const {
    return invoke(path(), "IPadTypes", "put_CurrentType",
                  {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
}
HRESULT PadTypes::get_Item(const Variant& index, std::shared_ptr<PadType>* type) const {
    return getObject(*this, "IPadTypes", "Item", {toBus(index)}, type);
}
HRESULT PadTypes::_NewEnum(std::vector<std::shared_ptr<PadType>>* types) const {
    return getObjects(*this, "IPadTypes", types);
}

HRESULT PadType::get_Name(std::string* value) const {
    return getString(*this, "IPadType", "Name", value);
}
HRESULT PadType::get_PadWidth(std::int32_t* value) const {
    return getValue(*this, "IPadType", "PadWidth", value);
}
HRESULT PadType::get_PadHeight(std::int32_t* value) const {
    return getValue(*this, "IPadType", "PadHeight", value);
}
HRESULT PadType::get_XAdjust(std::int32_t* value) const {
    return getValue(*this, "IPadType", "XAdjust", value);
}
HRESULT PadType::get_YAdjust(std::int32_t* value) const {
    return getValue(*this, "IPadType", "YAdjust", value);
}

}  // namespace quenby::client
