#include "platform/resources/ResourceExports.h"

// The label-type plug-in's string table: names, device names, list titles,
// column, filter and action captions, and the edit dialog's title.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {1, "Ink"},
    {2, "Keyword"},
    {3, "Date"},
    {4, "Location"},
    {5, "Done"},
    {6, "Priority"},
    {7, "Due Date"},
    {8, "&Keyword"},
    {9, "Keyword"},
    {10, "&To Do"},
    {11, "To Do"},
    {12, "&Phone Message"},
    {13, "Phone Message"},
    {14, "Te&xt Note"},
    {15, "Verified"},
    {16, "Edit %s"},
    {17, "Done"},
    {18, "Verified"},
    {19, "Not Done"},
    {20, "Unverified"},
    {21, "Verify"},
    {22, "Complete"},
    {23, "Mark the keyword as verified"},
    {24, "Mark the item as done"},
    {25, "Keywords by Name"},
    {26, "Keywords by Date"},
    {28, "To Do List"},
    {29, "Phone Messages"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
