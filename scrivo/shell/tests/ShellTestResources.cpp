// The shell tests' resource library: the strings and pictures start-up,
// the document and the splash ask for.
#include "platform/resources/ResourceExports.h"

namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {100, "The session bus cannot be reached."},
    {128, "Scrivello"},
    {2005, "A face name that is too long for it"},
    {2006, "Licensed to"},
    {2500, "Command line: %s"},
    {2501, "Bad file switches"},
    {2502, "Bad upload"},
    {2503, "Bad refresh"},
    {2504, "Bad page"},
    {2505, "Bad pad"},
    {2506, "Bad time"},
    {2507, "Bad goto"},
    {2552, "Pages could not be read."},
    {2553, "Pages are damaged."},
    {2577, "No document."},
    {61700, "Failed to create empty document."},
};

// A 4 x 2 bitmap, for the splash (285).
const unsigned char kSplashBitmap[] = {
    0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0xc0, 0x40, 0x80, 0xc0, 0x40, 0x80, 0xc0, 0x40,
    0x80, 0xc0, 0x40, 0x80, 0xc0, 0x40, 0x80, 0xc0, 0x40, 0x80, 0xc0, 0x40, 0x80, 0xc0,
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned id, const unsigned char** data, size_t* size) {
    if (id != 285) {
        return 0;
    }
    *data = kSplashBitmap;
    *size = sizeof kSplashBitmap;
    return 1;
}
