#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Serial devices coming and going, from the kernel's device events, turned
// into the connection manager's device-change requests.
class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;
    bool isActive() const { return fd_ >= 0; }

private:
    void readEvents();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
