/*
 * Listens for kernel device events on a netlink socket and passes serial devices on to
 * KxConnectionDeviceChange, removals at once and arrivals after a delay. The constructor opens and
 * binds the socket, and a notifier then calls readEvents from the Qt event loop. Should either
 * step fail, the object stays without a descriptor and reports nothing.
 */
#include "device/kxproto/DeviceMonitor.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <QTimer>
#include <cstring>
#include <string_view>

#include "device/kxconnect/KxConnection.h"
#include "device/kxproto/DeviceEvent.h"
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
        // Dropping the descriptor makes isActive() answer false.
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
    // One activation can stand for several queued messages, so the socket is read until it is
    // empty. It is non-blocking, so the last recvfrom fails instead of hanging the event loop.
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t n = recvfrom(fd_.get(), buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n <= 0) {
            return;
        }
        if (sender.nl_pid != 0) {
            continue;  // only the kernel may tell us about devices
        }
        const auto event = parseDeviceEvent(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (!event) {
            continue;
        }
        // A plain copy for the timer's lambda, which runs long after `event` is gone. With `this`
        // as its context, the timer does not call it once the monitor is destroyed.
        const std::uint32_t device = event->device;
        // Removal is reported only once it happened; it stands in for the query.
        if (event->action == DeviceEvent::Action::Remove) {
            const KxDeviceChange change{kTypeHandle, kQueryRemove, device};
            KxConnectionDeviceChange(&change);
        } else {
            // The kernel tells before the device manager has set the node up.
            QTimer::singleShot(kArrivalSettleMs, this, [device] {
                const KxDeviceChange change{kTypePort, kArrival, device};
                KxConnectionDeviceChange(&change);
            });
        }
    }
}
