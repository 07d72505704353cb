/*
 * Runs the main window: the constructor binds commands and registered messages to the handlers,
 * and OnCreate builds the tool bar whose two arrow buttons lead to OnToolbarDropDown. A choice
 * there is stored in inkColor_ or inkWidth_, shown on its button, and then announced by posting
 * the button's command to the active view. The button updates do nothing until OnCreate has set
 * toolBar_. The title follows the active document, and closing the last child hides the frame and
 * quits the application.
 */
#include "viewers/clipslate/CMainFrame.h"

#include <QMdiArea>
#include <QToolButton>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/SystemLook.h"
#include "viewers/clipslate/CLineMenu.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CLASS(CMainFrame, zoq::platform::ui::MdiFrame)

namespace {

constexpr int kButtonSide = 18;

QColor toColor(CMainFrame::COLORREF c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>((c >> 16) & 0xFF)};
}

}  // namespace

CMainFrame::CMainFrame() {
    // One handler serves the whole range of widths, because OnLineWidth works the width out from
    // the command id.
    onCommandRange(ID_LINE_WIDTH_FIRST, ID_LINE_WIDTH_LAST,
                   [this](unsigned id) { OnLineWidth(id); });
    onCommand(ID_HELP_FINDER, [this] { OnHelpFinder(); });
    onCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    onCommand(ID_WINDOW_CASCADE, [this] { OnWindowCascade(); });
    onCommand(ID_WINDOW_TILE, [this] { OnWindowTile(); });
    for (const unsigned id : {ID_FILE_CLOSE, ID_WINDOW_CASCADE, ID_WINDOW_TILE}) {
        // Close, cascade and tile have nothing to act on without a child window, so they are
        // greyed until one is active.
        onUpdate(id, [this](ui::CmdUI& cmd) { cmd.enable(activeChild() != nullptr); });
    }
    connect(mdiArea(), &QMdiArea::subWindowActivated, this, [this] { UpdateTitle(); });
    // The drop-downs work whether or not a view takes the buttons' commands.
    onUpdate(ID_INK_COLOR, [](ui::CmdUI& cmd) { cmd.enable(); });
    onUpdate(ID_INK_WIDTH, [](ui::CmdUI& cmd) { cmd.enable(); });
    ui::onMessage(this, ui::registerMessage(kSlDrawMessage), [this](std::uintptr_t, std::intptr_t) {
        OnSlDraw();
        return std::intptr_t{1};
    });
    ui::onMessage(this, ui::registerMessage(kSlCloseChildMessage),
                  [this](std::uintptr_t, std::intptr_t) {
                      OnSlCloseChild();
                      return std::intptr_t{1};
                  });
}

CMainFrame::~CMainFrame() {
    // The window area outlives this part of the frame and activates its
    // remaining children as it goes: the title is no longer ours to update.
    disconnect(mdiArea(), nullptr, this, nullptr);
}

bool CMainFrame::OnCreate(unsigned resourceId) {
    auto* bar = new ui::ToolBar(this);  // owned by the frame
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setArrowButton(ID_INK_COLOR);
    bar->setArrowButton(ID_INK_WIDTH);
    bar->setArrowHandler([this](unsigned id, QRect rect) { OnToolbarDropDown(id, rect); });
    // On failure toolBar_ stays null, which the update methods and OnToolbarDropDown test for.
    if (!bar->loadToolBar(resourceId)) {
        delete bar;  // never shown, so never Qt's
        return false;
    }
    bar->setMovable(false);
    bar->setIconSize(QSize(kButtonSide, kButtonSide));
    addToolBar(Qt::TopToolBarArea, bar);
    toolBar_ = bar;
    // Must follow the assignment of toolBar_; before it, both calls would return without setting
    // an image.
    UpdateColorButton();
    UpdateWidthButton();
    // Reaches OnSlDraw through the constructor's handler and sets both images once more when the
    // message is delivered.
    ui::postMessage(this, ui::registerMessage(kSlDrawMessage));
    return true;
}

QImage CMainFrame::ColorButtonImage(COLORREF color, const CWebPalette& palette) {
    QImage image(kButtonSide, kButtonSide, QImage::Format_RGB32);
    // The fill stays visible as a two-pixel frame around the square; black ink gets a white frame,
    // since a black one would hide the square's edge.
    image.fill(color == 0 ? Qt::white : Qt::black);
    // Only the picture is reduced to the palette. The ink keeps its exact colour, so the square
    // can differ slightly from what the pen draws.
    const QColor square = toColor(palette.entry(palette.nearestIndex(color)));
    for (int y = 2; y < 16; ++y) {
        for (int x = 2; x < 16; ++x) {
            image.setPixelColor(x, y, square);
        }
    }
    return image;
}

QImage CMainFrame::WidthButtonImage(int width) {
    QImage image(kButtonSide, kButtonSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int w = std::clamp(width, 0, kButtonSide);
    // The bar is centred on row 9, with the extra row of an odd width below the middle. Width 3
    // gives top 8 and bottom 11, so rows 8, 9 and 10; width 18 gives 0 to 18, the full height.
    const int top = 9 - w / 2;
    const int bottom = 9 + w / 2 + (w % 2);  // exclusive: a bar exactly w rows tall
    const QColor ink = ui::sysColor(ui::COLOR_WINDOWTEXT);
    for (int y = std::max(top, 0); y < std::min(bottom, kButtonSide); ++y) {
        for (int x = 2; x < 15; ++x) {
            image.setPixelColor(x, y, ink);
        }
    }
    return image;
}

void CMainFrame::UpdateColorButton() {
    if (toolBar_ != nullptr) {
        toolBar_->setButtonImage(ID_INK_COLOR, ColorButtonImage(inkColor_, palette_));
    }
}

void CMainFrame::UpdateWidthButton() {
    if (toolBar_ == nullptr) {
        return;
    }
    toolBar_->setButtonImage(ID_INK_WIDTH, WidthButtonImage(inkWidth_));
    // The button is looked up by its command and may be absent, hence the test before asking for a
    // repaint.
    if (QToolButton* button = toolBar_->button(ID_INK_WIDTH)) {
        button->update();
    }
}

void CMainFrame::OnToolbarDropDown(unsigned id, QRect buttonRect) {
    // The rectangle is relative to the bar, while the menu needs screen coordinates.
    const QPoint corner =
        toolBar_ != nullptr ? toolBar_->mapToGlobal(buttonRect.bottomLeft()) : QPoint();
    if (id == ID_INK_COLOR) {
        const auto chosen = ui::colorDialog(toColor(inkColor_), this);
        // A cancelled dialog leaves the ink as it was and sends nothing to the view.
        if (!chosen || !chosen->isValid()) {
            return;
        }
        // Packs red into the low byte, the reverse of toColor: red 255, green 128, blue 0 becomes
        // 0x0080FF.
        inkColor_ = static_cast<COLORREF>(chosen->red()) |
                    static_cast<COLORREF>(chosen->green()) << 8 |
                    static_cast<COLORREF>(chosen->blue()) << 16;
        UpdateColorButton();
        // Posted only after inkColor_ is stored, so a view that asks the frame for the colour gets
        // the new one.
        PostToActiveView(ID_INK_COLOR);
        return;
    }
    if (id == ID_INK_WIDTH) {
        CLineMenu menu;
        menu.Build();
        // QRect's bottom-left point is still inside the button, so one row further down puts the
        // menu directly beneath it.
        menu.track(0, corner + QPoint(0, 1), this);
        UpdateWidthButton();
        // Also without a choice: the view takes the width it has.
        PostToActiveView(ID_INK_WIDTH);
    }
}

void CMainFrame::OnLineWidth(unsigned id) {
    // Command 32786 gives width 1 and 32794 gives 9. The subtraction is done on ids within the
    // registered range, so the result stays from 1 to 9.
    inkWidth_ = static_cast<int>(id) - (ID_LINE_WIDTH_FIRST - 1);
    UpdateWidthButton();
}

void CMainFrame::OnSlDraw() {
    UpdateColorButton();
    UpdateWidthButton();
}

void CMainFrame::OnSlCloseChild() {
    // Done before the early return, so the title is also right when other children remain.
    UpdateTitle();
    if (activeChild() != nullptr) {
        return;
    }
    // Reached only when no child is active; the frame disappears first, then the application is
    // told to end with code 0.
    hide();
    if (ui::App* app = ui::App::instance()) {
        app->quit(0);
    }
}

void CMainFrame::OnHelpFinder() {
    const auto page = ui::helpTopicPath("Bwh2.chm", "Ccopy.htm");
    // An empty path means there is no page to show, and the command then does nothing.
    if (!page.empty()) {
        ui::openHelpFile(page.string());
    }
}

void CMainFrame::OnFileClose() {
    ui::View* view = activeView();
    ui::Document* document = view != nullptr ? view->document() : nullptr;
    // When saveModified returns false the document stays open. With no active view, or a view
    // without a document, there is nothing to close.
    if (document != nullptr && document->saveModified()) {
        document->onCloseDocument();
    }
}

void CMainFrame::OnWindowCascade() {
    mdiArea()->cascadeSubWindows();
}

void CMainFrame::OnWindowTile() {
    mdiArea()->tileSubWindows();
}

void CMainFrame::UpdateTitle() {
    const QString program = QString::fromStdString(zoq::platform::resourceString(57344));
    const ui::View* view = activeView();
    const ui::Document* document = view != nullptr ? view->document() : nullptr;
    // Without a document, or with an untitled one, the program name stands alone, with no dash
    // before it.
    if (document == nullptr || document->title().empty()) {
        setWindowTitle(program);
        return;
    }
    setWindowTitle(QString::fromStdString(document->title()) + QStringLiteral(" - ") + program);
}

void CMainFrame::PostToActiveView(unsigned id) {
    if (ui::View* view = activeView()) {
        // Sent to the view's widget rather than the frame, and dropped silently when no view is
        // active.
        ui::postCommand(view->widget(), id);
    }
}
