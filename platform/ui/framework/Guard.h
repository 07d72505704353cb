#pragma once

#include <functional>
#include <string_view>

// No exception crosses Qt's event loop: every command, paint, timer, message
// and notification boundary runs its code through runGuarded(), which catches,
// logs and shows one plain message.
namespace zoq::platform::ui {

// Runs `fn`; answers false when it threw. With `deferMessage` (paint handlers)
// the message box is shown from the event loop afterwards, not inside the
// handler. While one such message is up, further failures are only logged.
bool runGuarded(std::string_view where, const std::function<void()>& fn, bool deferMessage = false);

}  // namespace zoq::platform::ui
