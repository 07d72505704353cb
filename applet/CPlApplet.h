#pragma once

#include <cstdint>

// The applet's entry: the settings program asks it, with the control panel's
// messages and records, to describe itself and to open its sheet. The
// records hold pointer-sized fields where handles and data were, so their
// size words are their sizeof.
inline constexpr unsigned CPL_INIT = 1;
inline constexpr unsigned CPL_GETCOUNT = 2;
inline constexpr unsigned CPL_INQUIRE = 3;
inline constexpr unsigned CPL_SELECT = 4;
inline constexpr unsigned CPL_DBLCLK = 5;
inline constexpr unsigned CPL_STOP = 6;
inline constexpr unsigned CPL_EXIT = 7;
inline constexpr unsigned CPL_NEWINQUIRE = 8;
inline constexpr unsigned CPL_STARTWPARMS = 9;

struct CPLINFO {
    std::int32_t idIcon;
    std::int32_t idName;
    std::int32_t idInfo;
    std::intptr_t lData;
};

struct NEWCPLINFO {
    std::uint32_t dwSize;
    std::uint32_t dwFlags;
    std::uint32_t dwHelpContext;
    std::intptr_t lData;
    std::uintptr_t hIcon;  // the icon's resource id
    char szName[32];
    char szInfo[64];
    char szHelpFile[128];
};

// `window` is the caller's window (unused); `lParam1` the applet index;
// `lParam2` a CPLINFO*, NEWCPLINFO* or the parameter text (const char*),
// as the message says.
extern "C" long CPlApplet(void* window, unsigned message, std::intptr_t lParam1,
                          std::intptr_t lParam2);

// The page index of a CPL_STARTWPARMS text: read with "%ld"; null, not a
// number or outside the pages gives 0.
int startPageFromText(const char* text);
