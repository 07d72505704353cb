// The tests' resource library: a string table, and Qt resources (menus, tool
// bars, dialog templates) that register when it is loaded.
#include "platform/resources/ResourceExports.h"

namespace {
const zoq::platform::ResourceStringEntry kStrings[] = {
    {1001, "Navigation"},
    {7007, "Scrivello - %s"},
    {40001, "Sends the routed command\nRoute"},
};
}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
