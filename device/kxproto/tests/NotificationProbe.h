#pragma once

#include <QObject>
#include <utility>
#include <vector>

// Collects the connection notifications seen on the session bus.
class NotificationProbe : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<unsigned, int>> seen;

public slots:
    void onNotification(uint code, int param) { seen.emplace_back(code, param); }
};
