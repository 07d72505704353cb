// The notepad properties program's resource library: its string table, and
// Qt resources (dialog templates, icons, pictures) that register when it is
// loaded.
#include "platform/resources/ResourceExports.h"

namespace {
// Texts with %d or %s are printf patterns, so a changed text must keep the number, order and types
// of its placeholders; %% in 7004 prints one percent sign, as in "40 %". Entries in lower case
// without a full stop read as part of a longer sentence: 7065 put into 7064 gives "The menu could
// not be sent to the notepad: it gave no reason." 7019 and 7020 must stay shorter than 32 and 64
// bytes, which CPlAppletTest checks.
const zoq::platform::ResourceStringEntry kStrings[] = {
    {7001, "Please wait..."},
    {7002, "Contacting the notepad..."},
    {7003, "The notepad could not be reached. Check that it is connected and switched on."},
    {7004, "%d %%"},
    {7013, "The operation failed: %s"},
    {7016, "The notepad reported an unknown upload type (%d)."},
    {7017, "the notepad did not answer in time"},
    {7019, "Penvara Notepad"},
    {7020, "Penvara Notepad Properties"},
    {7021, "Mode"},
    {7022, "Upload"},
    {7023, "Type"},
    {7024, "Name"},
    {7025, "Enclose"},
    {7026, "Underline"},
    {7027, "At once"},
    {7028, "Later"},
    {7029, "Not connected"},
    {7030, "The notepad reported error %d."},
    {7032, "Re&order"},
    {7033, "Click the folders in their new order"},
    {7034, "Stop reordering"},
    {7035, "Click folder number %d"},
    {7036, "All folders are numbered"},
    {7037, "Left button"},
    {7038, "Middle button"},
    {7039, "Right button"},
    {7040,
     "The notepad's ink could not be uploaded to Quenby, so the menu was not sent. Your "
     "changes are kept: check that Quenby is running, then press Apply again."},
    {7042, "The default settings could not be restored."},
    {7043, "The notepad's settings file could not be written."},
    {7044, "No pen-down button is selected."},
    {7047, "Creating the notepad's default settings file..."},
    {7048, "Saving the notepad's current settings..."},
    {7049, "no further description"},
    {7050, "The operation failed: %s"},
    {7051, "The notepad reported an unknown error."},
    {7052, "Uploading the notepad's ink before its menu changes..."},
    {7053, "There are no empty pads to hide."},
    {7054, "The archive could not be read: %s"},
    {7055, "Pad %d: %s - %s"},
    {7056, "No new pad was started."},
    {7057, "Select the empty pads to hide, then press OK."},
    {7058, "The notepad failed: %s."},
    {7059, "Sending the menu to the notepad..."},
    {7061, "Starting a new pad..."},
    {7062, "The notepad did not start a new pad."},
    {7063, "Restoring the notepad's default settings..."},
    {7064,
     "The menu could not be sent to the notepad: %s. Your changes are kept: press Apply to "
     "send them again."},
    {7065, "it gave no reason"},
    {7066, "it reported error %d"},
    {7067, "unknown"},
};
}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The literals
// live in this library, so a pointer to one is valid only while the library stays loaded.
extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

// Answers 0 for every id and leaves both output parameters untouched. The pictures are reached by
// Qt resource path instead, as slatewise::icon(152) does with ":/icon/152.png".
extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
