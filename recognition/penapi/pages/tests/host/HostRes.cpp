#include "platform/resources/ResourceExports.h"

// A host program's resources whose ids meet the pages' own: string 5301 and
// (in the Qt resources) dialog 4000.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {{5301, "Host string"}};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
