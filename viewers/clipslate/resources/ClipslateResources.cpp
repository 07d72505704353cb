// Clipslate's resource library: its string table, and the Qt resources (tool
// bar, menu, accelerators, about box, pictures) that register when it loads.
#include "platform/resources/QtResourcePictures.h"
#include "platform/resources/ResourceExports.h"

namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {57344, "Clipslate"},  // application title
    {57601, "Open an ink file in a new window\nOpen"},
    {57603, "Save the page\nSave"},
    {57634, "Copy the selection to the clipboard\nCopy"},
    {57637, "Paste ink from the clipboard\nPaste"},
    {57667, "Show the help\nHelp"},
    {57604, "Save the page as a notebook, bitmap or JPEG file\nSave As"},
    {57635, "Cut the selection to the clipboard\nCut"},
    {32778, "Select ink with a rubber band\nSelect"},
    {32797, "Write with the pen\nPen"},
    {32783, "Highlight the selection, or remove its highlight\nHighlight"},
    {32784, "Zoom in\nZoom in"},
    {32795, "Zoom out\nZoom out"},
    {32785, "Hand the selection to the reminder program\nReminder"},
    {32781, "Choose the ink colour\nInk colour"},
    {32782, "Choose the line width\nLine width"},
    {61227, "The ink could not be read."},
    {61228, "Clipslate could not start."},
    {61229, "Notebook files "},
    {61230, "Bitmap files "},
    {61231, "JPEG images "},
    {61232, "All files "},
    {61234, " - pad %d, page %d"},  // pad index, page number
    {61235, "The ink in \"%s\" has changed. Save it before closing?"},
};

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

// Pictures are Qt resources ":/bitmap/<id>.png", handed out as file bytes.
extern "C" int ZoqResourcePicture(unsigned id, const unsigned char** data, size_t* size) {
    static zoq::platform::QtResourcePictures pictures;
    return pictures.find(id, data, size);
}
