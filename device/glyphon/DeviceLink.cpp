/*
 * Starts the link under a once flag: concurrent callers wait for that start, and later ones get
 * its stored result, whatever `start` they pass.
 */
#include "device/glyphon/DeviceLink.h"

#include <mutex>

#include "device/kxconnect/KxConnection.h"

namespace glyphon {

bool startDeviceLinkOnce(const std::function<int()>& start) {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [&] { started = (start ? start() : KxStartup()) == 0; });
    return started;
}

}  // namespace glyphon
