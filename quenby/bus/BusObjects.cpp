/*
 * Answers D-Bus calls by passing them to the archive's COM-style objects and turning the results
 * into Qt types. The application, archive and pad type list objects fetch their target from the
 * service on each call, while a pad or a single pad type is held by its object. Pads and types go
 * out as object paths that the service supplies. Results pass through check(): in BusObject it
 * sends an error reply, in PadInfoObject it only notes the failure. Methods therefore return a
 * plain default after a failure.
 */
#include "quenby/bus/BusObjects.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <string>
#include <utility>
#include <vector>

#include "platform/bus/BusErrors.h"
#include "platform/bus/PadListing.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"
#include "quenby/bus/IApplicationAdaptor.h"
#include "quenby/bus/IArchiveAdaptor.h"
#include "quenby/bus/IArchiveListingAdaptor.h"
#include "quenby/bus/IPadTypeAdaptor.h"
#include "quenby/bus/IPadTypesAdaptor.h"
#include "quenby/bus/QuenbyService.h"

using namespace zoq::platform::com;

// Only 32-bit and 16-bit integers and arrays of them are carried over, with their width kept. An
// int array [0, 2] becomes an I4 array, the form HideInk takes; an unsigned or 64-bit number ends
// up as the refused kind.
Variant variantFromBus(const QDBusVariant& value) {
    const QVariant v = value.variant();
    switch (v.metaType().id()) {
        case QMetaType::Int:
            return Variant::fromI4(v.toInt());
        case QMetaType::Short:
            return Variant::fromI2(v.value<short>());
        default:
            break;
    }
    // Qt D-Bus hands over an array inside a variant still packed, so its type is known only from
    // the signature. The signature is read first, because extracting moves the argument past the
    // array.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = v.value<QDBusArgument>();
        const QString signature = argument.currentSignature();
        if (signature == QLatin1String("ai")) {
            QList<int> values;
            argument >> values;
            return Variant::fromI4Array({values.begin(), values.end()});
        }
        if (signature == QLatin1String("an")) {
            QList<short> values;
            argument >> values;
            return Variant::fromI2Array({values.begin(), values.end()});
        }
    }
    return Variant::other(VT_BSTR);  // any kind the archive refuses
}

// Success codes other than S_OK, such as S_FALSE, pass too. On false the error reply has already
// gone out, and Qt D-Bus ignores what the method then returns; callers must stop there so that no
// second reply is sent.
bool BusObject::check(HRESULT hr) {
    if (SUCCEEDED(hr)) {
        return true;
    }
    sendErrorReply(zoq::platform::bus::hresultErrorName(hr),
                   QString::fromStdString(hresultMessage(hr)));
    return false;
}

namespace {

// The result may be used only once *hr has been checked. The shared pointer keeps the archive
// alive for the length of the call.
std::shared_ptr<CPadArchive> archiveOf(const QuenbyService& service, HRESULT* hr) {
    std::shared_ptr<CPadArchive> archive;
    *hr = service.application()->get_Archive(&archive);
    return archive;
}

std::shared_ptr<CPadTypes> padTypesOf(const QuenbyService& service, HRESULT* hr) {
    std::shared_ptr<CPadTypes> types;
    *hr = service.application()->get_PadTypes(&types);
    return types;
}

}  // namespace

// Each adaptor is a child of its object, so it follows the object to the
// service's thread.
ApplicationObject::ApplicationObject(QuenbyService& service)
    : BusObject(service), adaptor_(std::make_unique<IApplicationAdaptor>(this)) {}
// Defaulted here, where the adaptor is a complete type and can be deleted. The adaptor_ member
// goes before the QObject base, and a deleted child leaves its parent's list, so the adaptor is
// deleted only once.
ApplicationObject::~ApplicationObject() = default;

ArchiveObject::ArchiveObject(QuenbyService& service)
    : BusObject(service),
      adaptor_(std::make_unique<IArchiveAdaptor>(this)),
      listingAdaptor_(std::make_unique<IArchiveListingAdaptor>(this)) {}
ArchiveObject::~ArchiveObject() = default;

// Takes neither a service nor an adaptor, unlike the other objects here; its calls need nothing
// but the pad.
PadInfoObject::PadInfoObject(std::shared_ptr<CPadInfo> pad) : pad_(std::move(pad)) {}
PadInfoObject::~PadInfoObject() = default;

// Keeps the first failure: after E_INVALIDARG, a later E_FAIL or S_OK changes nothing. It sends no
// reply and returns nothing, so the methods below carry on and return their value.
void PadInfoObject::check(HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(failure_)) {
        failure_ = hr;
    }
}

PadTypesObject::PadTypesObject(QuenbyService& service)
    : BusObject(service), adaptor_(std::make_unique<IPadTypesAdaptor>(this)) {}
PadTypesObject::~PadTypesObject() = default;

PadTypeObject::PadTypeObject(QuenbyService& service, std::shared_ptr<CPadType> type)
    : BusObject(service),
      type_(std::move(type)),
      adaptor_(std::make_unique<IPadTypeAdaptor>(this)) {}
PadTypeObject::~PadTypeObject() = default;

QDBusObjectPath ApplicationObject::Archive() {
    HRESULT hr = S_OK;
    // Fetched only to learn whether there is an archive; the path itself is fixed.
    archiveOf(service_, &hr);
    return check(hr) ? QDBusObjectPath(quenby::bus::kArchivePath) : QDBusObjectPath();
}

QDBusObjectPath ApplicationObject::PadTypes() {
    HRESULT hr = S_OK;
    padTypesOf(service_, &hr);
    return check(hr) ? QDBusObjectPath(quenby::bus::kPadTypesPath) : QDBusObjectPath();
}

int ArchiveObject::Count() {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    std::int32_t count = 0;
    // Checked in two steps, since archive may be null when the first result is a failure.
    if (check(hr)) {
        check(archive->get_Count(&count));
    }
    return count;
}

QDBusObjectPath ArchiveObject::Item(const QDBusVariant& index) {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    std::shared_ptr<CPadInfo> pad;
    // The || stops at the first failure, so archive is not touched without a good result and one
    // error at most is sent. An index of an unsupported type becomes a kind that get_Item has to
    // refuse.
    if (!check(hr) || !check(archive->get_Item(variantFromBus(index), &pad))) {
        return {};
    }
    return QDBusObjectPath(service_.padPath(pad));
}

QList<QDBusObjectPath> ArchiveObject::_NewEnum() {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    QList<QDBusObjectPath> paths;
    // An archive without pads gives an empty list and no error; a failure gives the same list, but
    // after the error reply.
    if (check(hr)) {
        for (const auto& pad : archive->Items()) {
            paths.append(QDBusObjectPath(service_.padPath(pad)));
        }
    }
    return paths;
}

QDBusObjectPath ArchiveObject::ActivePad() {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    std::shared_ptr<CPadInfo> pad;
    if (!check(hr) || !check(archive->get_ActivePad(&pad))) {
        return {};
    }
    return QDBusObjectPath(service_.padPath(pad));
}

QString ArchiveObject::GetAppSpecificDataPath(const QString& appName) {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    std::string path;
    // Qt converts to and from std::string as UTF-8, so both the application name and the path are
    // UTF-8 on the archive's side.
    if (!check(hr) || !check(archive->GetAppSpecificDataPath(appName.toStdString(), &path))) {
        return {};
    }
    return QString::fromStdString(path);
}

// Packs the path and values of all pads into one reply, which spares the caller a round of calls
// per pad.
QByteArray ArchiveObject::ListPads() {
    HRESULT hr = S_OK;
    const auto archive = archiveOf(service_, &hr);
    if (!check(hr)) {
        return {};
    }
    // One copy of the list serves for both the paths and the values. paths[i], items[i] and
    // pads[i] must mean the same pad, so padPaths has to keep the order and length of items.
    const std::vector<std::shared_ptr<CPadInfo>> items = archive->Items();
    std::vector<std::string> paths = service_.padPaths(items);
    std::vector<zoq::platform::bus::PadListEntry> pads(items.size());
    // Values are taken pad by pad with no lock held across the loop, so a change made meanwhile
    // may show in later entries only.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The values each pad's own getters answer.
        CPadInfo::Values values = items[i]->values();
        zoq::platform::bus::PadListEntry& entry = pads[i];
        entry.path = std::move(paths[i]);
        entry.fileName = std::move(values.fileName);
        entry.startTime = values.startTime;
        entry.endTime = values.endTime;
        entry.padNo = values.padNo;
        entry.visible = values.visible;
        entry.isEmpty = values.isEmpty;
    }
    return zoq::platform::bus::packPadListing(pads);
}

QString PadInfoObject::FileName() {
    // Like the other getters of this class, this starts from a default, which is what the caller
    // gets if the pad leaves it untouched on failure.
    std::string name;
    check(pad_->get_FileName(&name));
    return QString::fromStdString(name);
}

qlonglong PadInfoObject::StartTime() {
    std::int64_t value = 0;
    check(pad_->get_StartTime(&value));
    return value;
}

qlonglong PadInfoObject::EndTime() {
    std::int64_t value = 0;
    check(pad_->get_EndTime(&value));
    return value;
}

int PadInfoObject::PadNo() {
    std::int32_t value = 0;
    check(pad_->get_PadNo(&value));
    return value;
}

void PadInfoObject::HideInk(int pageIndex, const QDBusVariant& scribbleArray) {
    check(pad_->HideInk(pageIndex, variantFromBus(scribbleArray)));
}

void PadInfoObject::InsertPageEvent(int pageIndex, int scribbleIndex, int newPageIndex,
                                    int propagate) {
    // propagate goes on as a number, not a bool: the pad takes only 1 as yes, so 2 must not be
    // turned into 1 here.
    check(pad_->InsertPageEvent(pageIndex, scribbleIndex, newPageIndex, propagate));
}

int PadInfoObject::Visible() {
    std::int32_t value = 0;
    check(pad_->get_Visible(&value));
    return value;
}

int PadInfoObject::put_Visible(int value) {
    // The result is also returned, because check() drops success codes: hiding the active pad
    // gives S_FALSE, which the caller sees as 1.
    const HRESULT hr = pad_->put_Visible(value);
    check(hr);
    return hr;
}

int PadInfoObject::IsEmpty() {
    std::int32_t value = 0;
    check(pad_->IsEmpty(&value));
    return value;
}

void PadInfoObject::MoveInk(int pageIndex, int scribbleIndex, int count, int newPageIndex) {
    // A count of 0 is passed on as it is and means everything from scribbleIndex to the end of the
    // page.
    check(pad_->MoveInk(pageIndex, scribbleIndex, count, newPageIndex));
}

int PadTypesObject::Count() {
    HRESULT hr = S_OK;
    const auto types = padTypesOf(service_, &hr);
    std::int32_t count = 0;
    if (check(hr)) {
        check(types->get_Count(&count));
    }
    return count;
}

QDBusObjectPath PadTypesObject::CurrentType() {
    HRESULT hr = S_OK;
    const auto types = padTypesOf(service_, &hr);
    std::shared_ptr<CPadType> type;
    // Fails if the stored current name matches no type, even though the list itself loaded; the
    // caller then gets an error, not an empty path.
    if (!check(hr) || !check(types->get_CurrentType(&type))) {
        return {};
    }
    return QDBusObjectPath(service_.padTypePath(type));
}

void PadTypesObject::put_CurrentType(const QString& name) {
    HRESULT hr = S_OK;
    const auto types = padTypesOf(service_, &hr);
    if (check(hr)) {
        // A name that no type has, compared by case, comes back to the caller as an error reply.
        check(types->put_CurrentType(name.toStdString()));
    }
}

QDBusObjectPath PadTypesObject::Item(const QDBusVariant& index) {
    HRESULT hr = S_OK;
    const auto types = padTypesOf(service_, &hr);
    std::shared_ptr<CPadType> type;
    // Indexes count from 1, and one past the end is answered with an error.
    if (!check(hr) || !check(types->get_Item(variantFromBus(index), &type))) {
        return {};
    }
    return QDBusObjectPath(service_.padTypePath(type));
}

QList<QDBusObjectPath> PadTypesObject::_NewEnum() {
    HRESULT hr = S_OK;
    const auto types = padTypesOf(service_, &hr);
    QList<QDBusObjectPath> paths;
    if (check(hr)) {
        for (const auto& type : types->Items()) {
            paths.append(QDBusObjectPath(service_.padTypePath(type)));
        }
    }
    return paths;
}

// The type is held by this object, so there is no list to fetch and a single check is enough. The
// number getters below work the same way, and their 0 after a failure is not sent, since the error
// reply takes its place.
QString PadTypeObject::Name() {
    std::string name;
    check(type_->get_Name(&name));
    return QString::fromStdString(name);
}

int PadTypeObject::PadWidth() {
    std::int32_t value = 0;
    check(type_->get_PadWidth(&value));
    return value;
}

int PadTypeObject::PadHeight() {
    std::int32_t value = 0;
    check(type_->get_PadHeight(&value));
    return value;
}

int PadTypeObject::XAdjust() {
    std::int32_t value = 0;
    check(type_->get_XAdjust(&value));
    return value;
}

int PadTypeObject::YAdjust() {
    std::int32_t value = 0;
    check(type_->get_YAdjust(&value));
    return value;
}
