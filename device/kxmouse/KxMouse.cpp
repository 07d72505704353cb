/*
 * Keeps the library's state in two places. The open flag and the mouse speed live in one static of
 * this process behind a mutex, while the pen button is read from or written to the registry on
 * each call and never cached. The mapping calls therefore need no KxTabletOpen and take no lock of
 * their own.
 */
#include "device/kxmouse/KxMouse.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/registry/Registry.h"

namespace reg = zoq::platform::registry;

namespace {

constexpr std::int32_t kDefaultMouseSpeed = 4;

struct Tablet {
    std::mutex mutex;
    bool open = false;
    std::int32_t mouseSpeed = kDefaultMouseSpeed;
};

Tablet& tablet() {
    static Tablet t;
    return t;
}

}  // namespace

int KxTabletOpen() {
    const std::lock_guard lock(tablet().mutex);
    tablet().open = true;
    return 0;
}

int KxTabletClose() {
    const std::lock_guard lock(tablet().mutex);
    tablet().open = false;
    return 0;
}

int KxTabletSettingsChanged() {
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey, reg::KEY_READ);
    const std::optional<std::string> text = key ? key.queryString(kMouseSpeedValue) : std::nullopt;
    long speed = 0;
    // Missing text or text without a leading number answers 1 and keeps the last speed.
    if (!text || std::sscanf(text->c_str(), "%ld", &speed) != 1) {
        return 1;
    }
    // Taken only after the registry was read, so other callers wait for the store alone.
    const std::lock_guard lock(tablet().mutex);
    tablet().mouseSpeed = static_cast<std::int32_t>(speed);
    return 0;
}

int KxTabletGetButtonMapInfo(std::uint32_t which, std::int32_t* button) {
    if (which != 0 || button == nullptr) {
        return 1;
    }
    *button = kTabletLeftButton;
    const reg::RegKey key =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey, reg::KEY_READ);
    const std::optional<reg::DWORD> stored = key ? key.queryDword(kPenButtonValue) : std::nullopt;
    // A stored value outside 1 to 3 is passed over: with 4 in the registry the answer is still the
    // left button and result 0.
    if (stored && *stored >= kTabletLeftButton && *stored <= kTabletMiddleButton) {
        *button = static_cast<std::int32_t>(*stored);
    }
    return 0;
}

int KxTabletSetButtonMapInfo(std::uint32_t which, std::int32_t button, std::uint32_t /*flags*/) {
    if (which != 0 || button < kTabletLeftButton || button > kTabletMiddleButton) {
        return 1;
    }
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kTabletSettingsKey);
    if (!key ||
        key.setDword(kPenButtonValue, static_cast<reg::DWORD>(button)) != reg::ERROR_SUCCESS) {
        return 1;
    }
    return 0;
}

int KxTabletGetState(KxTabletState* state) {
    if (state == nullptr) {
        return 1;
    }
    const std::lock_guard lock(tablet().mutex);
    *state = {tablet().open, tablet().mouseSpeed};
    return 0;
}
