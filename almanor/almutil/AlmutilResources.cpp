#include "platform/resources/ResourceExports.h"

// almutil's string table. Ids below 20000 are message templates keyed by the
// message id (an api error number); 20000 + n is the short text of error n.
namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {1, "Almanor"},
    {3, "Not enough memory: %ld bytes were asked."},
    {4, "Not enough memory for the version information."},
    {8, "The record cannot be edited now."},
    {9, "The session or handle is not valid."},
    {41, "String resource %ld is missing."},
    {44, "The access level is too low (held %ld, needed %ld)."},
    {50, "The planner file cannot be opened: %s"},
    {51, "The login was refused."},
    {87, "A section named %s already exists."},
    {96, "The note text is too long.~ It holds at most 31,999 characters."},
    // The subject a new call record is logged under.
    {1200, "Phone call"},
    // The cutout letters by language: a count, then "code|letters".
    {1820, "2"},
    {1821, "1033|#ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {1822, "1031|#ABCDEFGHIJKLMNOPQRSTUVWXYZ\xc3\x84\xc3\x96\xc3\x9c"},
    // The default planner key names.
    {3606, "Red"},
    {3607, "Green"},
    {3608, "Blue"},
    {3609, "Yellow"},
    {3610, "Magenta"},
    {3611, "Cyan"},
    {3612, "Orange"},
    {3613, "Purple"},
    {3614, "Brown"},
    {3615, "Grey"},
    {3616, "Pink"},
    {3617, "Olive"},
    {3618, "Navy"},
    {3619, "Teal"},
    {10003, "Error in Current Operation"},
    {20001, "Internal error."},
    {20003, "Memory error."},
    {20008, "Record busy."},
    {20009, "Invalid handle."},
    {20041, "Resource error."},
    {20044, "Access error."},
    {20050, "File error."},
    {20051, "Login error."},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}
