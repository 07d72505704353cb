#include "platform/resources/ResourceExports.h"

// The preference-page plug-in's string table: the pages' titles.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {2001, "Application"},
    {2002, "Notebook Ink"},
    {2004, "Labels"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
