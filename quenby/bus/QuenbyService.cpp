/*
 * Runs the archive's bus service and writes the settings and activation file it starts from. The
 * constructor makes the pads' object, and start() then registers the fixed objects, has them live
 * on the service thread, subscribes to the archive's events and claims the bus name last. Pads and
 * pad types get their paths on demand through padPath(), padPaths() and padTypePath(), and archive
 * events go out as signals that carry such a path. objects_ owns the bus objects under mutex_, and
 * the destructor releases them on the service thread before stopping it.
 */
#include "quenby/bus/QuenbyService.h"

#include <QDBusObjectPath>
#include <filesystem>
#include <system_error>

#include "platform/bus/Activation.h"
#include "platform/bus/BusScope.h"
#include "platform/bus/BusService.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/ArchiveKeys.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"
#include "quenby/bus/BusObjects.h"
#include "quenby/bus/IArchiveAdaptor.h"
#include "quenby/bus/PadObjects.h"

namespace reg = zoq::platform::registry;
namespace bus = zoq::platform::bus;
using zoq::platform::com::SUCCEEDED;

namespace {

// Forwards the archive's events to the bus.
class SignalSink final : public ArchiveEvents {
public:
    // Holds a plain reference, so the service must outlive the subscription; its destructor ends
    // that first.
    explicit SignalSink(QuenbyService& service) : service_(service) {}
    void OnAddNewPad(const std::shared_ptr<CPadInfo>& pad) override {
        // The adaptor's signal only supplies the name here; emitArchiveSignal() builds and sends
        // the message itself.
        service_.emitArchiveSignal(QMetaMethod::fromSignal(&IArchiveAdaptor::OnAddNewPad), pad);
    }
    void OnAppendData(const std::shared_ptr<CPadInfo>& pad) override {
        service_.emitArchiveSignal(QMetaMethod::fromSignal(&IArchiveAdaptor::OnAppendData), pad);
    }
    void OnSetActivePad(const std::shared_ptr<CPadInfo>& pad) override {
        service_.emitArchiveSignal(QMetaMethod::fromSignal(&IArchiveAdaptor::OnSetActivePad), pad);
    }

private:
    QuenbyService& service_;
};

}  // namespace

QuenbyService::QuenbyService(std::shared_ptr<CApplication> application, QDBusConnection connection)
    : application_(std::move(application)), connection_(std::move(connection)) {
    thread_.setObjectName(QStringLiteral("QuenbyService"));
    // Gives the destructor an object living on the service thread, through which it can run work
    // there.
    context_ = std::make_unique<QObject>();
    QString padRoot = QString::fromLatin1(quenby::bus::kPadPathPrefix);
    // The prefix loses its last character because PadObjects puts the slash between root and
    // number itself.
    padRoot.chop(1);
    auto pads = std::make_unique<PadObjects>(connection_, std::move(padRoot));
    // A borrowed pointer: objects_ owns the object, so this is valid only until the destructor
    // clears that list.
    padObjects_ = pads.get();
    objects_.push_back(std::move(pads));
}

QuenbyService::~QuenbyService() {
    std::shared_ptr<CPadArchive> archive;
    // Zero means start() never subscribed. Ending the subscription comes first, so the archive
    // drops the sink before the objects it depends on go away.
    if (sinkCookie_ != 0 && SUCCEEDED(application_->get_Archive(&archive))) {
        archive->Unadvise(sinkCookie_);
    }
    connection_.unregisterService(quenby::bus::serviceName());
    // The objects live on the service thread and leave the bus there.
    auto release = [this] {
        std::lock_guard lock(mutex_);
        for (const auto& object : objects_) {
            // Works because each object's name is its bus path, set by adopt() or by the
            // PadObjects constructor.
            connection_.unregisterObject(object->objectName());
        }
        objects_.clear();
    };
    if (thread_.isRunning()) {
        // Waits until the release has run, so the service must not be destroyed from its own
        // thread, which would wait for itself. If the thread never started, nothing would take the
        // queued call, hence the direct one below.
        QMetaObject::invokeMethod(context_.get(), release, Qt::BlockingQueuedConnection);
    } else {
        release();
    }
    thread_.quit();
    thread_.wait();
}

void QuenbyService::connectServices(ArchiveServices& services, QDBusConnection connection) {
    // The callback keeps its own copy of the connection, so it does not depend on the argument's
    // lifetime.
    services.broadcastMervane = [connection]() mutable { bus::emitMervane(connection); };
}

// Callers hold mutex_, since this appends to objects_ without locking. The object must belong to
// the calling thread, because Qt lets an object be moved only from the thread it lives in.
QObject* QuenbyService::adopt(std::unique_ptr<QObject> object, const QString& path) {
    // Registered before the move, so the bus's helpers for it move along.
    object->setObjectName(path);
    QObject* raw = object.get();
    bus::registerAdaptors(connection_, path, raw);
    object->moveToThread(&thread_);
    objects_.push_back(std::move(object));
    return raw;
}

bool QuenbyService::start() {
    if (!connection_.isConnected()) {
        // Leaves before anything is moved or started, so the destructor takes its direct path.
        return false;
    }
    context_->moveToThread(&thread_);
    padObjects_->publish();
    padObjects_->moveToThread(&thread_);
    thread_.start();
    {
        std::lock_guard lock(mutex_);
        adopt(std::make_unique<ApplicationObject>(*this), quenby::bus::kApplicationPath);
        adopt(std::make_unique<ArchiveObject>(*this), quenby::bus::kArchivePath);
        adopt(std::make_unique<PadTypesObject>(*this), quenby::bus::kPadTypesPath);
    }
    std::shared_ptr<CPadArchive> archive;
    if (SUCCEEDED(application_->get_Archive(&archive))) {
        // Subscribed once the objects are registered, so a signal's receiver can already reach the
        // archive's object.
        sinkCookie_ = archive->Advise(std::make_shared<SignalSink>(*this));
    }
    // The name comes last: a client that waits for it finds the objects in place. If it cannot be
    // had, the objects and the subscription stay until the destructor.
    return bus::ownName(connection_, quenby::bus::serviceName());
}

QString QuenbyService::padPath(const std::shared_ptr<CPadInfo>& pad) {
    return padObjects_->add(pad);
}

std::vector<std::string> QuenbyService::padPaths(
    const std::vector<std::shared_ptr<CPadInfo>>& pads) {
    return padObjects_->addAll(pads);
}

QString QuenbyService::padTypePath(const std::shared_ptr<CPadType>& type) {
    std::shared_ptr<CPadTypes> types;
    application_->get_PadTypes(&types);
    const std::vector<std::shared_ptr<CPadType>> all =
        types ? types->Items() : std::vector<std::shared_ptr<CPadType>>{};
    // A type's number is its position in the list counted from 1, found by pointer and not by
    // name: the second type gets the prefix followed by 2.
    std::size_t k = 0;
    while (k < all.size() && all[k] != type) {
        ++k;
    }
    QString path = QString::fromLatin1(quenby::bus::kPadTypePathPrefix) + QString::number(k + 1);
    // Held across both the search and adopt(), so two threads asking for the same type cannot both
    // register its path.
    std::lock_guard lock(mutex_);
    for (const auto& object : objects_) {
        if (object->objectName() == path) {
            return path;
        }
    }
    adopt(std::make_unique<PadTypeObject>(*this, type), path);
    return path;
}

void QuenbyService::emitArchiveSignal(const QMetaMethod& signal,
                                      const std::shared_ptr<CPadInfo>& pad) {
    // Sent here rather than through the adaptor's relay, so that it leaves
    // from the archive's thread before the call that caused it returns.
    const QDBusObjectPath path(padPath(pad));
    bus::emitSignal(connection_, quenby::bus::kArchivePath,
                    bus::interfaceName(IArchiveAdaptor::staticMetaObject),
                    QString::fromLatin1(signal.name()), {QVariant::fromValue(path)});
}

namespace {

// The ink type every upload can fall back on: the upload type reader's
// default "Notebook", kept in the archive, never prompting, and protected so
// that it cannot be removed. Only a store without any ink types gets it.
void writeInitialInkType() {
    constexpr std::string_view kInkTypes = "Software\\ZOQ\\ZOQ Quenby\\Ink Types";
    // Only the key's existence counts, so a store whose list of ink types has been emptied is left
    // that way.
    if (reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kInkTypes, reg::KEY_READ)) {
        return;
    }
    reg::RegistryTransaction transaction;
    const reg::RegKey types = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kInkTypes);
    // An invalid key stands in when the parent could not be made, so one test below covers both
    // failures.
    reg::RegKey notebook = types ? types.createSubKey("Notebook") : reg::RegKey();
    if (!notebook) {
        return;
    }
    notebook.setString("", "Notebook");
    notebook.setDword("ADD TO ARCHIVE", 1);
    notebook.setDword("PROMPT LAUNCH", 0);
    notebook.setDword("PROTECTED", 1);
    // A type is read with its applications, so the (empty) list must be there.
    if (notebook.createSubKey("Applications")) {
        transaction.commit();
    }
}

}  // namespace

// Can run again over an existing store: the ink types, the archive folder and the pad types are
// each checked on their own, and what is already there is kept.
void WriteArchiveDefaults() {
    namespace keys = quenby::keys;
    writeInitialInkType();
    reg::RegKey archive = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, keys::kPadArchive);
    if (!archive) {
        return;
    }
    if (!archive.queryString(keys::kArchiveDir)) {
        // The archive never makes its folder itself: without it every append
        // would fail, so the folder comes with the setting, as an installer's would.
        const std::filesystem::path dir = zoq::platform::paths::dataRoot() / "Archive";
        std::error_code ignored;
        // The error_code form reports a failure without throwing, so the setting is still written
        // when the folder cannot be made.
        std::filesystem::create_directories(dir, ignored);
        archive.setString(keys::kArchiveDir, dir.string());
    }
    if (archive.openSubKey(keys::kPadTypes, reg::KEY_READ)) {
        return;
    }
    reg::RegistryTransaction transaction;
    reg::RegKey types = archive.createSubKey(keys::kPadTypes);
    struct Default {
        const char* name;
        reg::DWORD width;
        reg::DWORD height;
    };
    for (const Default& d : {Default{"Letter", 2159, 2794}, Default{"A4", 2100, 2970}}) {
        reg::RegKey type = types.createSubKey(d.name);
        type.setString("", d.name);
        type.setDword(keys::kPadWidth, d.width);
        type.setDword(keys::kPadHeight, d.height);
        type.setDword(keys::kXAdjust, 0);
        type.setDword(keys::kYAdjust, 0);
    }
    // The list's own unnamed value must name one of the types written above.
    types.setString("", "Letter");
    transaction.commit();
}

// The service, its shutdown and the activation file all take the name from here, so they agree on
// its scope.
QString quenby::bus::serviceName() {
    return zoq::platform::bus::scopedBusName(QString::fromLatin1(kServiceName));
}

bool RegisterServer(const std::string& program) {
    WriteArchiveDefaults();
    std::vector<std::string> command{program};
    if (!bus::dataRootTag().empty()) {
        // The bus starts the program without this environment: the data
        // root the name belongs to goes with it.
        command = {"/usr/bin/env", "ZOQ_HOME=" + zoq::platform::paths::dataRoot().string(),
                   program};
    }
    return bus::writeActivationFile(quenby::bus::serviceName().toStdString(), command);
}

bool UnregisterServer() {
    // Removes only the activation file; the settings RegisterServer() wrote stay.
    return bus::removeActivationFile(quenby::bus::serviceName().toStdString());
}
