/*
 * Moves four pointer numbers between the registry and a TabletMouseSettings value, storing each as
 * decimal text. Reading starts from the struct's defaults and overwrites a field only when its
 * value parses; writing goes through the same keys and value names, so the two functions must
 * change together. The double-click values are per user, while the mouse speed sits under the
 * local machine key.
 */
#include "device/glyphon/pendown/TabletMouseSettings.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "device/kxmouse/KxMouse.h"
#include "platform/registry/Registry.h"

namespace glyphon {
namespace {

namespace reg = zoq::platform::registry;

constexpr std::string_view kDesktopKey = "Control Panel\\desktop";
constexpr std::string_view kMouseKey = "Control Panel\\Mouse";
constexpr reg::DWORD kBufferSize = 100;

// A value's text parsed as "%ld" reads it; a missing value, one longer than
// the buffer or text that does not start with a number leaves `field`.
void readNumber(const reg::RegKey& key, std::string_view name, std::int32_t& field) {
    char buffer[kBufferSize] = {};
    // Passed in as the buffer's capacity in bytes, so a longer value makes the query fail and the
    // field keeps its default.
    reg::DWORD size = kBufferSize;
    reg::DWORD type = 0;
    if (!key ||
        reg::RegQueryValueEx(key.handle(), name, &type, reinterpret_cast<reg::BYTE*>(buffer),
                             &size) != reg::ERROR_SUCCESS) {
        return;
    }
    // A registry string may come without a terminating zero, and sscanf needs one. A value filling
    // all 100 bytes loses its last byte here.
    buffer[kBufferSize - 1] = '\0';
    long value = 0;
    // Trailing text is ignored: "12abc" gives 12, while "abc" or an empty value matches nothing.
    if (std::sscanf(buffer, "%ld", &value) == 1) {
        field = static_cast<std::int32_t>(value);
    }
}

// Stored without the terminating zero, as readers must not rely on one.
void writeNumber(reg::RegKey& key, std::string_view name, std::int32_t value) {
    // A key that could not be opened is skipped, so the values under the other keys are still
    // written.
    if (!key) {
        return;
    }
    const std::string text = std::to_string(value);
    // The size leaves out the terminator: 500 is stored as three bytes.
    reg::RegSetValueEx(key.handle(), name, reg::REG_SZ,
                       reinterpret_cast<const reg::BYTE*>(text.data()),
                       static_cast<reg::DWORD>(text.size()));
}

}  // namespace

TabletMouseSettings readTabletMouseSettings() {
    // Begins with the struct's defaults, which is what readNumber leaves in place for a value it
    // cannot read.
    TabletMouseSettings settings;
    {
        const reg::RegKey desktop = reg::RegKey::create(reg::HKEY_CURRENT_USER, kDesktopKey);
        readNumber(desktop, "DoubleClickHeight", settings.doubleClickHeight);
        readNumber(desktop, "DoubleClickWidth", settings.doubleClickWidth);
    }
    {
        const reg::RegKey mouse = reg::RegKey::create(reg::HKEY_CURRENT_USER, kMouseKey);
        readNumber(mouse, "DoubleClickSpeed", settings.doubleClickSpeed);
    }
    const reg::RegKey tablet = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey);
    readNumber(tablet, kMouseSpeedValue, settings.mouseSpeed);
    return settings;
}

void writeTabletMouseSettings(const TabletMouseSettings& settings) {
    {
        reg::RegKey desktop = reg::RegKey::create(reg::HKEY_CURRENT_USER, kDesktopKey);
        writeNumber(desktop, "DoubleClickHeight", settings.doubleClickHeight);
        writeNumber(desktop, "DoubleClickWidth", settings.doubleClickWidth);
    }
    {
        reg::RegKey mouse = reg::RegKey::create(reg::HKEY_CURRENT_USER, kMouseKey);
        writeNumber(mouse, "DoubleClickSpeed", settings.doubleClickSpeed);
    }
    reg::RegKey tablet = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey);
    writeNumber(tablet, kMouseSpeedValue, settings.mouseSpeed);
}

}  // namespace glyphon
