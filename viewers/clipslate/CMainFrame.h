#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

#include "platform/ui/framework/Frame.h"
#include "viewers/clipslate/CWebPalette.h"

namespace zoq::platform::ui {
class ToolBar;
}

// Clipslate's MDI main window: one flat tool bar whose two drop-down buttons
// choose the ink colour and width for the views, the help command, and the
// registered messages that redraw the buttons and end the program with its
// last document window. The views read the colour and width when the two
// buttons send their commands.
class CMainFrame : public zoq::platform::ui::MdiFrame {
    ZOQ_UI_DECLARE_CLASS(CMainFrame)

public:
    using COLORREF = CWebPalette::COLORREF;

    CMainFrame();
    ~CMainFrame() override;

    // The window's creation: tool bar `resourceId` with its two drop-down
    // buttons and their images; false when the tool bar cannot be made.
    bool OnCreate(unsigned resourceId);

    COLORREF inkColor() const { return inkColor_; }
    int inkWidth() const { return inkWidth_; }
    zoq::platform::ui::ToolBar* toolBar() const { return toolBar_; }
    const CWebPalette& palette() const { return palette_; }

    // The 18 × 18 button images.
    static QImage ColorButtonImage(COLORREF color, const CWebPalette& palette);
    static QImage WidthButtonImage(int width);
    void UpdateColorButton();
    void UpdateWidthButton();

    // A drop-down button's arrow was pressed; `buttonRect` in the bar.
    void OnToolbarDropDown(unsigned id, QRect buttonRect);
    void OnLineWidth(unsigned id);
    void OnSlDraw();
    void OnSlCloseChild();
    void OnHelpFinder();
    // Closes the active document, asking first when its ink was changed.
    void OnFileClose();
    void OnWindowCascade();
    void OnWindowTile();
    // The window's title: the active document's name and the program's.
    void UpdateTitle();

private:
    // Posts the command to the active view of the active child, when there is one.
    void PostToActiveView(unsigned id);

    zoq::platform::ui::ToolBar* toolBar_ = nullptr;
    COLORREF inkColor_ = 0;
    int inkWidth_ = 1;
    CWebPalette palette_;
};
