#include "platform/resources/ResourceExports.h"

// The export-format plug-in's string table: the format names by id.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {1, "Notebook"},  {2, "Windows Bitmap"}, {3, "JPEG Image"}, {4, "PDF Document"},
    {5, "PNG Image"}, {6, "PostScript"},     {7, "TIFF Image"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
