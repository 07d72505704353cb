#pragma once

#include <functional>

namespace glyphon {

// Starts the process's device link at Glyphon's first device request, once
// per process; never at load. A program that started the link itself is
// unaffected, as a second start does nothing. False when the link could not
// be started: there is then no device. `start` is the link's start call.
bool startDeviceLinkOnce(const std::function<int()>& start = {});

}  // namespace glyphon
