// The main program's resource library: its string table, and the Qt
// resources (dialog templates, pictures) that register when it loads.
#include "platform/resources/QtResourcePictures.h"
#include "platform/resources/ResourceExports.h"

namespace {

// Format arguments are given beside the strings that take them; the checked
// formatter shows a mismatch as wrong text, never as a fault.
const zoq::platform::ResourceStringEntry kStrings[] = {
    // Start-up and the command line.
    {100, "The session bus cannot be reached. Scrivello cannot start."},
    {128, "Scrivello"},
    {2005, "DejaVu Sans"},  // the splash text's face name
    {2006, "Licensed to"},
    {2500, "The command line could not be understood:\n%s"},  // the command line
    {2501, "Invalid combination of file switches in the command line."},
    {2502, "Invalid /upload <file name> in the command line."},
    {2503, "Invalid /refresh <file name> in the command line."},
    {2504, "Invalid /page <number> in the command line."},
    {2505, "Invalid /pad <number> in the command line."},
    {2506, "Invalid /time <number> in the command line."},
    {2507, "Invalid combination of page switches in the command line."},
    {2577, "There is no document to show."},
    // A page the notebook file holds but that cannot be read: its number, the
    // notebook's name, what is wrong.
    {2640,
     "Page %d of the notebook \"%s\" cannot be read: %s\n\nThe other pages can be used. The "
     "file is left as it is, so a copy or backup of it still has this page."},
    {2641, "This page cannot be read"},  // on a damaged page's thumbnail
    {2642, "This notebook has no pages yet. Choose Page > New Page to add one, then write on it."},
    {2643, "Pad pages are read-only: file them into a notebook to write on them."},
    {2644, "The notepad has nothing new to upload."},
    {2645, "Receiving ink from the notepad..."},
    {61700, "Failed to create an empty document."},

    // The main window: settings names, navigation bar, view kinds, new pads.
    {2003, "ZOQ\\ZOQ Scrivello Pro\\1.0"},  // registry key
    {2004, "Scrivello Pro"},                // profile name
    {57344, "Scrivello"},                   // application title
    {59137, "CAP"},                         // the status bar's lock-key panes
    {59138, "NUM"},
    {59139, "SCRL"},
    {1001, "Navigation"},
    {1004, "Click a search to see its results."},
    {1018, "Your notebooks and pads"},
    {1019, "Searches by label"},
    {1020, "Tasks and lists"},
    {2539, "&Page"},
    {2540, "&Thumbnails"},
    {2541, "&Search Results"},
    {2556, "the notepad"},
    {2601, "Unfiled Pages"},
    {7019, "The pages could not be moved or copied. Nothing was changed."},

    // Dialog texts.
    {1008, "New Folder"},
    {1010, "Rename Folder '%s'"},  // the old name
    {1014, "Name the new folder (at most 16 characters; \"%s\" is taken by the notepad)."},
    {1015, "Choose a notebook of the folders directory:"},
    {1016, "The folder will no longer be shown in Scrivello."},
    {1021, "Choose a pad:"},
    {1022, "The notebook will no longer be shown in Scrivello."},
    {1024, "Its notebook file stays on the disk unless you also delete it."},
    {1026, "The notebook file stays where it is unless you also delete it."},
    {1017, "Thumbnails.cache"},  // the thumbnail cache file in the cache folder
    {1027, "More Folders"},
    {1028, "More Pads"},
    // page count, pad, folder, folder, pad
    {1108,
     "%d new pages arrived on %s. The notepad filed them for the folder \"%s\".\n\n"
     "File each page into the folder named on the notepad, or file all of them into "
     "\"%s\"? The pages stay on %s either way."},
    {1111, "File All in '%s'"},  // the folder
    {2101, "Add Word"},
    {2102, "\"%s\" is not in your dictionary. Add it?"},  // the word
    {2562, "Give the folder a new name (at most 16 characters; not \"%s\")."},

    // Command names, for undo.
    {2508, "Delete Page"},
    {2509, "Delete Pages"},
    {2510, "Highlight"},
    {2511, "Remove Highlights"},
    {2512, "Move Ink"},
    {2513, "Change Ink Color"},
    {2514, "Change Ink Width"},
    {2515, "Remove Ink Display"},
    {2516, "Add Ink"},
    {2517, "Remove Ink"},
    {2518, "Edit Ink"},
    {2519, "Insert Pages"},
    {2520, "New Page"},
    {2521, "Rotate Page"},
    {2522, "Rotate Pages"},
    {2523, "Change Label"},
    {2524, "Export"},
    {2525, "%s could not be saved."},  // the notebook
    {2526, "No export format writes files of the extension "},
    {2527, "File Pages"},
    {2528, "The attachment could not be written."},
    {2529, "There is no folder named \"%s\". Choose the folder for its pages."},  // the name
    {2530, "Unfiled"},  // the default folder when the notepad does not name it
    {2531, "Replace Page"},
    {2532, "The pad page this page was filed from cannot be found."},
    {2533, "Save the changes to the folder \"%s\"?"},    // the folder
    {2534, "Save the changes to the notebook \"%s\"?"},  // the path
    {2535, "Folder"},  // the type of folder entries on the notepad's folder menu
    {2536, "Add Label"},
    {2537, "(no label)"},
    {2538, "Remove Label"},

    // The search bar, its choosers and the search frames.
    {2558, "All Pads"},
    {2560, "Unfiled Pages"},
    {2561, "All Folders"},
    {2576, "The page could not be opened."},
    {2592, "Choose the places to search:"},
    {2593, "Choose a text to search for:"},
    {7013, "Search (click the arrow to show the criteria)"},
    {7014, "Search"},

    // Notebook and pad messages.
    {2552, "The pages could not be read."},
    {2553, "The pages are damaged and could not be read."},
    {2563, "The folder could not be renamed to that name. Try another name?"},
    {2569,
     "A notebook file for \"%s\" exists already. Replace it with an empty notebook, "
     "keep it as the folder's notebook, or cancel?"},
    {2570, "The notebook file of \"%s\" could not be deleted."},
    {2573, "%s could not be read. Remove it from the list?"},  // the notebook
    {2574, "%s is damaged. Remove it from the list?"},         // the notebook
    {2575, "%s could not be saved. Close Scrivello anyway?"},  // the notebook
    {2578, "Pad %d"},                                          // pad number
    {2579, "Pad %d (%s - %s)"},                                // number, start, end
    {2587, "Tasks"},
    {2588, "Searches"},
    {2589, "&Folders"},
    {2590, "&More Folders..."},
    {2591, "&%d %s"},  // number, folder
    {2595, "The page information of %s was damaged and has been started afresh."},
    {2596, "The pad archive could not be read."},
    {2599, "The default folder %s could not be read. Empty it?"},  // the notebook
    {2600, "The default folder %s is damaged. Empty it?"},         // the notebook
    {2602, "&Active Pad"},
    {2603, "&View By"},
    {2604, "&Page"},
    {2605, "&Thumbnails"},
    {2606, "&Search Results"},
    {2607, "&Pads"},
    {2608, "&%d %s"},  // number, pad
    {2609, "&More Pads..."},
    {2611, "Page %d"},  // the page number under a thumbnail
    {2612, "This notebook lies in the folders directory. Add it as a folder?"},
    {2613, "Choose the folder of the notepad's folder menu that \"%s\" replaces:"},
    {2614, "The notepad's folder menu could not be changed. Try again?"},
    {2615, "\"%s\" is on the notepad's folder menu already."},  // the folder
    {2620, "The notepad's folder menu was changed."},
    {2622, "The notepad's folder menu was changed, but its settings could not be saved."},
    {2623, "The notepad cannot be reached. Try again?"},
    {2626, "Ink"},
    {2627, "Pads"},
    {2630,
     "%s is open in another program. It has been opened read-only: "
     "changes to it cannot be saved here."},  // the notebook

    // Filing pages and the page dialogs.
    {2586, "%s, page %d"},                            // set name, page number
    {2597, "The pages could not be filed into %s."},  // the notebook
    {2616, "%s already holds a copy of %s. Replace it with the new page?"},  // notebook, page
    {2617, "File Pages"},
    {2629, "Enter a page number from %d to %d."},  // lowest, highest
    {7008, "%d %s"},                               // count, label type
    {7009, ", "},
    {7010, " or "},
    {7011,
     "Replacing %s loses labels: the new page has fewer %s. Replace it anyway?"},  // page, types
    {7012, ", "},

    // The page frame: its zoom box, tool bar and messages.
    {2542, "Fit Width"},
    {2543, "Fit Height"},
    {2544, "%d%%"},  // the zoom in percent
    {2565, "The ink could not be hidden in the pad."},
    {2571, "Hide the selected ink in the pad? It is no longer shown or searched."},
    {2625, "Enter a zoom from 25 to 1000 percent."},
    {32950, "Show the previous page\nPrevious Page"},
    {32951, "Show the next page\nNext Page"},
    {32952, "Show the page larger\nZoom In"},
    {32953, "Show the page smaller\nZoom Out"},
    {32956, "Show the first page\nFirst Page"},
    {32957, "Show the last page\nLast Page"},
    {33008, "Hide the selected ink in the pad\nHide Ink"},

    // The full-page editor and the exports of pages and notebooks.
    {2547, "No temporary file could be made for Clipslate."},
    {2548, "Clipslate could not be started."},
    {2551, "Export Page"},
    {2564, "Show every page of the pad, also the pages already filed?"},
    {2568, "&Label"},
    {32800, "Select ink\nSelect"},
    {32801, "Write on the page\nWrite"},
    {32923, "Change the colour of the selected ink\nInk Colour"},
    {32924, "Highlight the selected ink\nHighlight"},
    {32925, "Change the width of the selected ink\nInk Width"},
    {32933, "Label the selected ink\nLabel"},
    {33003, "Export the page to a file\nExport Page"},
    {57604, "Export the notebook to a file\nExport"},
    {57632, "Delete the selected ink\nDelete"},
    {57634, "Copy the selected ink\nCopy"},
    {57635, "Cut the selected ink\nCut"},
    {57637, "Paste ink\nPaste"},
    // The search results: column titles, view menus and the launch list.
    {2546, "Show &All"},
    {2549, "No temporary file could be made for the program to be started."},
    {2550, "The program of the launch list could not be started."},
    {2580, "Text"},
    {2581, "Ink"},
    {2582, "Date"},
    {2583, "Location"},
    {2584, "&Filter"},
    {2585, "&Sort By"},

    {7005, "Unfiled"},         // the unfiled folder's name when the notepad does not say
    {7007, "Scrivello - %s"},  // the folder or pad shown
    {7015, "Scrivello found an automatic back-up of %s. Restore the notebook from it?"},
    {7016, "The automatic back-up of %s could not be written."},
    {7017, "%s could not be restored from its back-up. The notebook is as it was."},
    {7018, "%s could not be saved."},  // the pad
    {61446, "Active Pad"},

    // The thumbnail frame, its overlay and its filing commands.
    {2572, "Re&verse Order"},
    {2610, "%s, page %d"},  // notebook or pad, page number
    {7006, "The page this page was filed from is in none of the pads."},
    {33012, "DejaVu Sans"},  // the overlay's face name

    // Sending pages by mail.
    {2624, "There are no pages to send."},
    {61840, "No mail program is installed (xdg-email was not found)."},
    {61841, "The mail program cannot be started."},
    {61842, "The pages could not be handed to the mail program."},
    // The ink separator and moving ink between pages.
    {1043, "Separating page %d"},  // the page number
    {1044, "the later part (blue)"},
    {1045, "the earlier part (green)"},
    {1046, "Move %s to page"},  // the part that moves
    {1048, "Move the slider to where the later writing begins."},
    {1049, "No later writing was found: mark the ink to move."},
    {1051, "the ink after the magenta stroke"},
    {1052, "Put the ink on a new page"},
    {1053, "Put the ink on pad page"},
    {1054,
     "Left: the ink that stays. Right: the ink that moves, starting with the magenta stroke."},
    {1055, "Drag a frame around the writing in the left pane to mark it; Apply moves one part."},
    {2566, "Separate Ink"},
    {2567, "The ink could not be moved in the pad."},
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
