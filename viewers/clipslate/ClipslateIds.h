#pragma once

// Resource and command ids of Clipslate and its resource library.
enum : unsigned {
    // Resources.
    IDD_ABOUTBOX = 100,
    IDR_CLIPTYPE = 129,   // the document template
    IDC_PEN = 133,        // the pen cursor's picture
    IDR_MAINFRAME = 136,  // tool bar, menu and accelerators of the main frame

    // Strings.
    IDS_SOURCE_UNREADABLE = 61227,
    IDS_START_FAILED = 61228,
    IDS_FILTER_NOTEBOOK = 61229,  // the Save As file types, in this order
    IDS_FILTER_BITMAP = 61230,
    IDS_FILTER_JPEG = 61231,
    IDS_FILTER_ALL = 61232,
    IDS_REF_TITLE = 61234,     // pad index, page number
    IDS_SAVE_CHANGES = 61235,  // the document's name

    // Commands.
    ID_SELECT_TOOL = 32778,
    ID_EDIT_CUT_ALT = 32779,
    ID_EDIT_PASTE_ALT = 32780,
    ID_INK_HIGHLIGHT = 32783,
    ID_ZOOM_IN = 32784,
    ID_LAUNCH_REMINDER = 32785,
    ID_ZOOM_OUT = 32795,
    ID_EDIT_COPY_ALT = 32796,
    ID_PEN_TOOL = 32797,
    ID_FILE_SAVE_AS_ALT = 32810,
    ID_FILE_SAVE_AS = 0xE104,
    ID_EDIT_COPY = 0xE122,
    ID_EDIT_CUT = 0xE123,
    ID_EDIT_PASTE = 0xE125,
    ID_INK_COLOR = 32781,
    ID_INK_WIDTH = 32782,
    ID_LINE_WIDTH_FIRST = 32786,  // width 1; the nine widths follow
    ID_LINE_WIDTH_LAST = 32794,
    ID_FILE_NEW = 0xE100,
    ID_FILE_OPEN = 0xE101,
    ID_FILE_CLOSE = 0xE102,
    ID_APP_ABOUT = 0xE140,
    ID_APP_EXIT = 0xE141,
    ID_HELP_FINDER = 0xE143,
    ID_WINDOW_CASCADE = 0xE132,
    ID_WINDOW_TILE = 0xE133,
};

// Registered in-process messages.
inline constexpr const char* kSlDrawMessage = "WM_SL_DRAW";
inline constexpr const char* kSlCloseChildMessage = "WM_SL_CLOSE_CHILD";
