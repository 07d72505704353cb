// The notebook viewer's resource library: its string table, and the Qt
// resources (menu, tool bar, accelerators, dialog templates, pictures) that
// register when it loads. The thumbnail view and its cache read the same ids
// here as in the main program's library.
#include "platform/resources/QtResourcePictures.h"
#include "platform/resources/ResourceExports.h"

namespace {

const zoq::platform::ResourceStringEntry kStrings[] = {
    {100, "The session bus cannot be reached. Leafwell cannot start."},
    {128, "Leafwell"},
    {57344, "Leafwell"},                                      // application title
    {2500, "The command line could not be understood:\n%s"},  // the error
    {2501, "Invalid combination of file switches in the command line."},
    {2502, "Invalid /upload <file name> in the command line."},
    {2503, "Invalid /refresh <file name> in the command line."},
    {2504, "Invalid /page <number> in the command line."},
    {2505, "Invalid /pad <number> in the command line."},
    {2506, "Invalid /time <number> in the command line."},
    {2507, "Invalid combination of page switches in the command line."},
    {2552, "The pages of this pad could not be read."},
    {2553, "The pages of this pad are damaged and could not be read."},
    {2577, "There is no document to show."},
    {2597,
     "Leafwell shows the pads of the archive and opens no files. "
     "Start it with /pad <number>."},
    {59137, "CAP"},  // the status bar's lock-key panes
    {59138, "NUM"},
    {59139, "SCRL"},
    {1001, "Navigation"},
    {1017, "Leafwell Thumbnails.cache"},  // the thumbnail cache file in the cache folder
    {1018, "The pads of the archive"},
    {1021, "Choose a pad:"},
    {1028, "More Pads"},
    {2539, "&Page"},
    {2540, "&Thumbnails"},
    {2572, "&Reverse Order"},
    {2578, "Pad %d"},            // pad number
    {2579, "Pad %d (%s - %s)"},  // number, start, end
    {2596, "The pad archive could not be read."},
    {2602, "&Active Pad"},
    {2603, "&View By"},
    {2604, "&Page"},
    {2605, "&Thumbnails"},
    {2606, "&Search Results"},
    {2607, "&Pads"},
    {2608, "&%d %s"},  // number, pad
    {2609, "&More Pads..."},
    {2611, "Page %d"},  // the page number under a thumbnail
    // The page window: its tool bar's boxes and buttons, and going to a page.
    {2542, "Fit Width"},
    {2543, "Fit Height"},
    {2544, "%d%%"},  // the zoom in percent
    {2625, "Enter a zoom from 25 to 1000 percent."},
    {2629, "Enter a page number from %d to %d."},  // lowest, highest
    {32950, "Show the previous page\nPrevious Page"},
    {32951, "Show the next page\nNext Page"},
    {32952, "Show the page larger\nZoom In"},
    {32953, "Show the page smaller\nZoom Out"},
    {32956, "Show the first page\nFirst Page"},
    {32957, "Show the last page\nLast Page"},
    {2626, "Ink"},
    {2627, "Pads"},
    {7007, "Leafwell - %s"},  // the pad shown
    {57606, "Choose the printer and the page\nPrint Setup"},
    {57664, "Show who made Leafwell\nAbout"},
    {57665, "Quit Leafwell\nExit"},
    {57667, "Show the help\nHelp"},
    {61446, "Active Pad"},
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
