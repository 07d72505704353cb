#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The running planner windows that AlmAPIFileRefreshAsk asks to refresh. No
// window system here lets one program find another's windows or post keys to
// them, so a host that can reach its planner installs an enumerator; the
// default one finds none.
namespace almapi {

inline constexpr unsigned kKeyDown = 0x0100;
inline constexpr unsigned kKeyUp = 0x0101;
inline constexpr unsigned kKeyPageUp = 0x21;
inline constexpr unsigned kKeyPageDown = 0x22;
inline constexpr unsigned kKeyF9 = 0x78;

class TopLevelWindows {
public:
    virtual ~TopLevelWindows() = default;
    virtual std::vector<void*> windows() const = 0;
    // The window's class name; nothing when it cannot be read.
    virtual std::optional<std::string> className(void* window) const = 0;
    virtual void postMessage(void* window, unsigned message, uintptr_t key, uint32_t lParam) = 0;
};

TopLevelWindows& topLevelWindows();
// Installs `windows` (not owned); null restores the default.
void setTopLevelWindows(TopLevelWindows* windows);

}  // namespace almapi
