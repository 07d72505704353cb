#pragma once

#include <QString>
#include <chrono>

namespace zoq::test {

// Waits until `name` on the session bus has an owner (`owned`) or has none
// (`!owned`), and says whether it came to that within `limit` (grown by
// slowdown()). The wait wakes on the bus's notice of the name's new owner,
// not on a polling clock; it runs an event loop in the calling thread, so
// that objects of that thread go on answering meanwhile.
bool waitForBusName(const QString& name, bool owned,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));

inline bool waitUntilNameOwned(const QString& name,
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return waitForBusName(name, true, limit);
}

inline bool waitUntilNameFree(const QString& name,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return waitForBusName(name, false, limit);
}

}  // namespace zoq::test
