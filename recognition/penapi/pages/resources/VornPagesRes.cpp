#include "platform/resources/ResourceExports.h"

// The recognition settings pages' own strings: the names of word spaces.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {5301, "Narrow"}, {5302, "Small"}, {5303, "Medium"},
    {5304, "Wide"},   {5305, "Large"}, {5306, "Very Large"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}

// Where the pages' templates and icons are, so that a host's own templates
// with the same ids are never taken for them.
extern "C" const char* ZoqResourceRoot() {
    return ":/VORNPages";
}
