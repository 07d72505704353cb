#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/fs/UniqueFd.h"

// Serial devices coming and going, from the kernel's device events, turned
// into the connection manager's device-change requests.
class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;
    bool isActive() const { return fd_.ok(); }

private:
    void readEvents();

    zoq::platform::UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
