#pragma once

#include <QObject>
#include <functional>
#include <utility>

// Hears the transfer program's synchronisation broadcast on the session bus
// and hands each one to a callback.
class MervaneListener : public QObject {
    Q_OBJECT

public:
    explicit MervaneListener(std::function<void()> callback) : callback_(std::move(callback)) {}
    // Starts hearing the broadcast; false when the bus cannot be reached.
    bool Listen();

public Q_SLOTS:
    void onMervane();

private:
    std::function<void()> callback_;
};
