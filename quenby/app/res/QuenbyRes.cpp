// The transfer program's resource library: its strings, and the Qt resources
// (dialog templates, the tray menu, icons) that register when it is loaded.
#include "platform/resources/ResourceExports.h"

namespace {
const zoq::platform::ResourceStringEntry kStrings[] = {
    {128, "ZOQ Quenby"},
    {10001, "Notepad"},
    {10002, "ZOQ Quenby"},
    {10506, " - receiver off"},
    {10507, " - receiving an upload"},
    {10508,
     "While ZOQ Quenby is closed, uploads from your %1 are not received.\n\n"
     "Close it now?"},
    {10509, "The application could not be started:\n%1"},
    {10591, "Choose the application"},
    {10592, "Application"},
    {10593, "Command line"},
    {10594, "Close"},
    {10595, " ink"},
    {10601, "The notepad link could not be opened (result 0)."},
    {10602, "The notepad link could not be opened (result 1)."},
    {10603, "The notepad link could not be opened: the port cannot be opened."},
    {10604, "The notepad link could not be opened (result 3)."},
    {10605, "The notepad link could not be opened (result 4)."},
    {10606, "The notepad link could not be opened: the upload stream is in use."},
    {10607, "The notepad link could not be opened: bad stream."},
    {10608, "The notepad link could not be opened (result 7)."},
    {10609, "The notepad link could not be opened: no link buffers."},
    {10610, "The notepad link could not be opened: the channel is busy."},
    {10611, "The upload %1 holds no ink this program can read."},
    {10613,
     "The notepad's USB connection could not be opened. Check the cable and "
     "that you may use the device."},
    {10614, "The upload failed: the notepad's data kept arriving damaged."},
    {10651, "Check at least one application to start."},
    {10652, "Enter a name for the application."},
    {10653, "Another application of this ink type already starts the same program."},
    {10654, "Enter the command line of the program to start."},
    {10655, "The program of this command line cannot be found, or it is a folder."},
    {10656, "An application of that name already exists for this ink type."},
    {10657, "Enter a name for the ink type."},
    {10658, "This ink type is protected and cannot be removed."},
    {10660, "An ink type of that name already exists."},
    {10671, "The application could not be added."},
    {10672, "The application could not be renamed."},
    {10673, "The application could not be removed."},
    {10674, "The ink type could not be created."},
    {10675, "The ink type could not be removed."},
    {10676, "The changes to the ink type could not be saved."},
    {10677,
     "The upload holds ink of the type \"%1\", which is not registered. You can add it to "
     "the archive, or save it as an ink file."},
    {10701,
     "This is the default application of the ink type. Remove it? The first of the other "
     "applications becomes the default."},
    {10702, "Remove this application?"},
    {10703, "Remove this ink type and its applications?"},
};
}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned, const unsigned char**, size_t*) {
    return 0;
}
