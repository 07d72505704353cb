#include "platform/resources/ResourceExports.h"

// Wendle's string table: the tray menu, the about box, the settings sheet, the
// calendar texts and its messages.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {61204, "&Settings..."},
    {61206, "E&xit"},
    {61207, "Wendle Settings"},
    {61208, "Wendle Ink Support"},
    {61211,
     "The Almanor planner file cannot be found. Press OK to choose a planner file, or Cancel to "
     "stop linking notes to Almanor."},
    {61212, "Almanor planner file"},
    {61213, "Almanor 5 planner files"},
    {61214, "All files"},
    {61215, "&Run now"},
    {61216, "Almanor planner files"},
    {61217, "Handwritten notes taken on this day"},
    {61218, "Click here to view handwritten notes"},
    {61219, ""},
    {61220, "Wendle could not connect to the Outlook calendar: "},
    {61221, "Wendle could not update the Outlook calendar and has stopped serving it: "},
    {61222, "The file dialog failed (error %d)."},
    {61223, "&About Wendle..."},
    {61224, "Looking for Outlook..."},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;  // the icon is the Qt resource ":/icon/128.png"
}
