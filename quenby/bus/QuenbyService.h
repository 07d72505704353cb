#pragma once

#include <QDBusConnection>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QThread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CApplication;
class CPadInfo;
class CPadType;
class PadObjects;
struct ArchiveServices;

// The bus name and object paths of the archive's server. The name is taken
// as serviceName() gives it, the data root's own; the paths are answered
// only by that name's owner.
namespace quenby::bus {
inline constexpr const char* kServiceName = "com.zoq.Quenby";
QString serviceName();
inline constexpr const char* kApplicationPath = "/com/zoq/Quenby/Application";
inline constexpr const char* kArchivePath = "/com/zoq/Quenby/Archive";
inline constexpr const char* kPadTypesPath = "/com/zoq/Quenby/PadTypes";
inline constexpr const char* kPadPathPrefix = "/com/zoq/Quenby/Pad/";
inline constexpr const char* kPadTypePathPrefix = "/com/zoq/Quenby/PadType/";
}  // namespace quenby::bus

// Serves the Application, its archive, pads and pad types on the session
// bus. Calls are answered on the service's own thread; the archive's events
// go out as signals and "ZOQ Mervane" as the broadcast.
class QuenbyService {
public:
    QuenbyService(std::shared_ptr<CApplication> application, QDBusConnection connection);
    ~QuenbyService();
    QuenbyService(const QuenbyService&) = delete;
    QuenbyService& operator=(const QuenbyService&) = delete;

    // Publishes the objects and takes the bus name; false when the name is
    // taken or the bus cannot be reached.
    bool start();
    // What the archive calls to broadcast; install before loading it.
    static void connectServices(ArchiveServices& services, QDBusConnection connection);

    const std::shared_ptr<CApplication>& application() const { return application_; }
    // The path of a pad's object; answered from the first use on.
    QString padPath(const std::shared_ptr<CPadInfo>& pad);
    // The paths of `pads`, in their order.
    std::vector<std::string> padPaths(const std::vector<std::shared_ptr<CPadInfo>>& pads);
    QString padTypePath(const std::shared_ptr<CPadType>& type);
    // One of the archive's events as that signal of the archive's adaptor.
    void emitArchiveSignal(const QMetaMethod& signal, const std::shared_ptr<CPadInfo>& pad);

private:
    QObject* adopt(std::unique_ptr<QObject> object, const QString& path);

    std::shared_ptr<CApplication> application_;
    QDBusConnection connection_;
    QThread thread_;
    std::unique_ptr<QObject> context_;  // runs work on the service thread
    std::mutex mutex_;
    std::vector<std::unique_ptr<QObject>> objects_;
    PadObjects* padObjects_ = nullptr;  // one of objects_
    std::uint32_t sinkCookie_ = 0;
};

// Writes the D-Bus activation file that starts `program` at a client's first
// call, and the archive's defaults where they are missing ("Archive Dir" below
// the data root, the letter and A4 pad types).
bool RegisterServer(const std::string& program);
// Removes the activation file.
bool UnregisterServer();
// "Archive Dir" and the pad types, each only where missing.
void WriteArchiveDefaults();
