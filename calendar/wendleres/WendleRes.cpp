#include "platform/resources/ResourceExports.h"

// Wendle's string table: the tray menu, the about box, the calendar texts and
// its messages.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {61204, "&Settings..."},
    {61206, "E&xit"},
    {61208, "Wendle Ink Support"},
    {61215, "&Run now"},
    {61217, "Handwritten notes taken on this day"},
    {61218, "Click here to view handwritten notes"},
    {61219, ""},
    {61220, "Wendle could not connect to the Outlook calendar: "},
    {61221, "Wendle could not update the Outlook calendar and has stopped serving it: "},
    {61223, "&About Wendle..."},
    {61224,
     "Wendle Ink Support\nVersion 1.0\n\nKeeps your calendars linked to the handwritten "
     "notes of each day."},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;  // the icon is the Qt resource ":/icon/128.png"
}
