#pragma once

#include "scrivo/shell/CInkAppFrame.h"

// The notebook viewer's main window: the shortcut bar's entities for its one
// document (ink with the active pad and the pads beneath it, and view-by),
// the page and thumbnail view kinds, its help topic, and reading the archive
// again when the transfer program announces a synchronisation.
class CMainFrame : public CInkAppFrame {
    ZOQ_UI_DECLARE_CLASS(CMainFrame)

public:
    static constexpr unsigned kShowPadCommand = 32938;
    static constexpr unsigned kPageViewCommand = 32770;
    static constexpr unsigned kThumbnailViewCommand = 32771;
    static constexpr unsigned kPageViewName = 2539;
    static constexpr unsigned kThumbnailViewName = 2540;
    static constexpr unsigned kEntityBitmap = 278;
    static constexpr unsigned ID_HELP_FINDER = 57667;
    static constexpr const char* kHelpFile = "Bwh2.chm";
    static constexpr const char* kHelpTopic = "Utlfwv.htm";

    CMainFrame();

    // Builds the entities over the viewer's document; false for another document.
    bool SetDocument(CInkAppDoc* document) override;
    void RegisterViewKinds() override;
};
