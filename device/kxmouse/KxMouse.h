#pragma once

#include <cstdint>
#include <string_view>

// The pen-as-mouse library: which mouse button a pen-down of the notepad
// stands for, and the tablet mouse settings. Moving the system pointer needs
// privileges on Linux (uinput), so this library does not drive the pointer:
// it keeps the mapping and the settings and reports them. The mapping lives
// in the registry, so every process that loads the library sees the last one
// set. Every call answers 0 on success, 1 on failure.

// The tablet settings key under HKEY_LOCAL_MACHINE, shared with the
// programs that write "MouseSpeed".
inline constexpr std::string_view kTabletSettingsKey = "Software\\ZOQ\\ZOQ Quenby\\Tablet Settings";
inline constexpr std::string_view kMouseSpeedValue = "MouseSpeed";
// Our value under that key: the button of the pen-down (REG_DWORD).
inline constexpr std::string_view kPenButtonValue = "Pen Button";

inline constexpr std::int32_t kTabletLeftButton = 1;
inline constexpr std::int32_t kTabletRightButton = 2;
inline constexpr std::int32_t kTabletMiddleButton = 3;

// What the library holds in this process, for the programs that show it.
struct KxTabletState {
    bool open;
    std::int32_t mouseSpeed;  // as last taken up; 4 until then
};

int KxTabletOpen();
int KxTabletClose();
// Takes up "MouseSpeed" from the tablet settings key.
int KxTabletSettingsChanged();
// `which` names the pen's button (0, the only one); `button` receives its
// mapping, left when none was ever set.
int KxTabletGetButtonMapInfo(std::uint32_t which, std::int32_t* button);
// Maps the pen's button to `button` (1 to 3); `flags` is unused.
int KxTabletSetButtonMapInfo(std::uint32_t which, std::int32_t button, std::uint32_t flags);
int KxTabletGetState(KxTabletState* state);
