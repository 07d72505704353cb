// The strings of the navigation model, as the program's resource library has them.
#include "platform/resources/ResourceExports.h"

namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {2587, "Tasks"},        {2588, "Searches"},  {2589, "&Folders"}, {2590, "More folders..."},
    {2591, "%d %s"},        {2602, "&Live pad"}, {2603, "View &by"}, {2604, "Pages"},
    {2605, "Thumbnails"},   {2606, "List"},      {2607, "&Pads"},    {2608, "%d %s"},
    {2609, "More pads..."}, {2626, "Ink"},       {2627, "Pads"},     {61446, "Live pad"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
