#include "device/kxproto/DeviceMonitor.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <QTimer>
#include <cstring>
#include <string_view>

#include "device/kxconnect/KxConnection.h"
#include "platform/fs/UniqueFd.h"

namespace {

constexpr std::uint32_t kArrival = 0x8000;
constexpr std::uint32_t kQueryRemove = 0x8001;
constexpr std::uint32_t kTypePort = 3;
constexpr std::uint32_t kTypeHandle = 6;
constexpr int kArrivalSettleMs = 500;

}  // namespace

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent) {
    fd_.reset(
        socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT));
    if (!fd_) {
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own events
    if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fd_.reset();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &DeviceMonitor::readEvents);
}

DeviceMonitor::~DeviceMonitor() {
    notifier_.reset();  // before the descriptor it watches closes
}

void DeviceMonitor::readEvents() {
    char buffer[8192];
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t n = recvfrom(fd_.get(), buffer, sizeof buffer - 1, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n <= 0) {
            return;
        }
        if (sender.nl_pid != 0) {
            continue;  // only the kernel may tell us about devices
        }
        buffer[n] = '\0';
        std::string_view action, subsystem;
        unsigned major = 0, minor = 0;
        bool haveNumber = false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const std::string_view field(buffer + at);
            at += field.size() + 1;
            if (field.starts_with("ACTION=")) {
                action = field.substr(7);
            } else if (field.starts_with("SUBSYSTEM=")) {
                subsystem = field.substr(10);
            } else if (field.starts_with("MAJOR=")) {
                major = static_cast<unsigned>(std::atoi(field.data() + 6));
                haveNumber = true;
            } else if (field.starts_with("MINOR=")) {
                minor = static_cast<unsigned>(std::atoi(field.data() + 6));
            }
        }
        if (subsystem != "tty" || !haveNumber) {
            continue;
        }
        const std::uint32_t device = (major << 20) | (minor & 0xFFFFF);
        // Removal is reported only once it happened; it stands in for the query.
        if (action == "remove") {
            const KxDeviceChange change{kTypeHandle, kQueryRemove, device};
            KxConnectionDeviceChange(&change);
        } else if (action == "add") {
            // The kernel tells before the device manager has set the node up.
            QTimer::singleShot(kArrivalSettleMs, this, [device] {
                const KxDeviceChange change{kTypePort, kArrival, device};
                KxConnectionDeviceChange(&change);
            });
        }
    }
}
