#pragma once

#include <QObject>

// The system's sleep and wake-up, from logind on the system bus when there is
// one, turned into the connection manager's power requests.
class PowerMonitor : public QObject {
    Q_OBJECT
public:
    explicit PowerMonitor(QObject* parent = nullptr);

public slots:
    void prepareForSleep(bool sleeping);
};
