#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <functional>
#include <map>
#include <memory>

#include "platform/ui/framework/Window.h"

class QMdiArea;
class QStackedWidget;

// The MDI main frame (QMainWindow over a QMdiArea) and its child frames
// (frameless, always maximised). The main frame routes a command to the
// active child (its view, the view's document, the child itself), then to
// itself, then to the application. It carries the menu bar and tool bars
// built from resources, the status bar, and a preview mode that puts another
// widget in place of the MDI area until the preview ends.
namespace zoq::platform::ui {

class Menu;
class ToolBar;
class View;

class ChildFrame : public QMdiSubWindow, public Window {
    ZOQ_UI_DECLARE_CLASS(ChildFrame)

public:
    ChildFrame();
    ~ChildFrame() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create
    // Creates the client (onCreateClient) from the context.
    bool create(QWidget* parent, int controlId, CreateContext* context) override;
    // Base: the context's view class as the frame's only view.
    virtual bool onCreateClient(CreateContext* context);

    View* activeView() const { return activeView_; }
    void setActiveView(View* view);
    // Every view of the frame, in creation order.
    std::vector<View*> views() const;

    // Puts a bar (a dialog bar) above the view.
    void addTopBar(QWidget* bar);

    // Initial update of each view, then shown maximised when visible.
    virtual void initialUpdateFrame(bool makeVisible);

    // The active view (and its document), then the frame itself; the
    // application last, unless an MDI main frame routes on.
    bool onCmdMsg(unsigned id, CmdUI* ui) override;

    class MdiFrame* mdiFrame() const;

    // The frame's auto-delete flag: a destroyed frame deletes itself once
    // control is back in the event loop, unless the flag is cleared; then
    // whoever cleared it deletes the frame.
    bool m_bAutoDelete = true;
    // Hides the frame for good; deleted as m_bAutoDelete says.
    void destroyWindow();
    bool isDestroyed() const { return destroyed_; }

private:
    View* activeView_ = nullptr;
    QWidget* client_;
    bool destroyed_ = false;
};

class MdiFrame : public QMainWindow, public Window {
    ZOQ_UI_DECLARE_CLASS(MdiFrame)

public:
    MdiFrame();
    ~MdiFrame() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    QMdiArea* mdiArea() const { return mdiArea_; }
    ChildFrame* activeChild() const;
    View* activeView() const;
    void addChild(ChildFrame* child);

    bool onCmdMsg(unsigned id, CmdUI* ui) override;

    // The menu bar from menu resource `menuId`; false when it is missing.
    bool loadMenu(unsigned menuId);
    unsigned menuId() const { return menuId_; }
    // Key combinations from accelerator resource `id` (":/accel/<id>.json",
    // {"Ctrl+C": 57634, ...}) send their commands to this frame; they rest
    // while preview mode is on. False when the resource is missing.
    bool loadAccelerators(unsigned id);
    // A tool bar from tool-bar resource `resourceId`, placed at the top.
    ToolBar* addToolBarResource(unsigned resourceId, int barId);
    std::vector<ToolBar*> toolBars() const;

    // Status bar with `panes` text panes (pane 0 stretches).
    void createStatusBar(int panes, bool visible = true);
    void setPaneText(int pane, std::string_view text);

    // Called before the items of a menu of this frame are updated for showing.
    virtual void onInitMenuPopup(Menu& menu);
    // Updates the command state of the buttons of the tool bars and of the
    // dialog bars of this frame and its children (on idle).
    void updateControlBars();

    // Preview mode: `content` (owned from now on) replaces the MDI area, the
    // menu and the bars are put aside. While it is on, a close request goes
    // to `onClose`, which answers true to keep the frame open.
    void setPreviewMode(std::unique_ptr<QWidget> content, std::function<bool()> onClose);
    void endPreviewMode();
    bool inPreviewMode() const { return preview_ != nullptr; }
    QWidget* previewWidget() const { return preview_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStackedWidget* central_;
    QMdiArea* mdiArea_;
    QWidget* preview_ = nullptr;
    std::function<bool()> previewClose_;
    std::vector<QWidget*> hiddenForPreview_;
    unsigned menuId_ = 0;
    std::vector<std::unique_ptr<Menu>> menus_;
};

}  // namespace zoq::platform::ui
