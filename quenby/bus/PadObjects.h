#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CPadInfo;

// Every pad's object on the bus, answered by one object for the pads' whole
// subtree: naming a pad costs an entry here rather than an object and its
// adaptor registered with the bus, so a listing of many pads stays cheap.
// Each pad path answers exactly what an object with the pad's adaptor would
// (its calls, the standard interfaces, the bus library's errors); a path no
// pad was handed out at is no object, and the node above the pads lists them.
// A pad keeps its path for the service's life, as its object did.
class PadObjects : public QDBusVirtualObject {
public:
    // `root` is the pads' node, their paths are "<root>/<number>".
    PadObjects(QDBusConnection connection, QString root);
    ~PadObjects() override;
    PadObjects(const PadObjects&) = delete;
    PadObjects& operator=(const PadObjects&) = delete;

    // Takes the pads' node on the bus; call before moving this to the thread
    // that answers, so that the bus's helpers for it move along. Until the
    // first pad comes the node answers as no object.
    bool publish();
    // The pad's path; the first pad of a number keeps it. Any thread.
    QString add(const std::shared_ptr<CPadInfo>& pad);
    // The paths of `pads`, in their order, as add() gives them one by one.
    std::vector<std::string> addAll(const std::vector<std::shared_ptr<CPadInfo>>& pads);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::shared_ptr<CPadInfo> find(const QString& path) const;
    // Nothing when the bus library answers from introspect().
    static std::optional<QDBusMessage> answerPad(const QDBusMessage& message,
                                                 const std::shared_ptr<CPadInfo>& pad);
    QDBusMessage answerNode(const QDBusMessage& message) const;

    QDBusConnection connection_;
    const QString root_;
    const std::string rootUtf8_;
    mutable std::mutex mutex_;
    // By number, the path's last part: a listing names every pad, so naming
    // one must not cost a text key and its comparisons.
    std::unordered_map<std::int32_t, std::shared_ptr<CPadInfo>> pads_;
};
