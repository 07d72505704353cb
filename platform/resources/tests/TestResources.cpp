// A resource library for the tests: a few strings and one picture.
#include "platform/resources/ResourceExports.h"

namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {101, "Notebook"},
    {102, "Caf\xC3\xA9 %s"},
    {103, ""},
    {61446, "Cannot open the file %s.\nError %d."},
};

const unsigned char kPicture[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned id, const unsigned char** data, size_t* size) {
    if (id != 1) {
        return 0;
    }
    *data = kPicture;
    *size = sizeof kPicture;
    return 1;
}
