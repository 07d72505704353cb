#pragma once

#include <QPoint>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework/Frame.h"
#include "scrivo/uimodel/UIModel.h"

class CBrowserWnd;
class CInkAppDoc;
class MervaneListener;
class QKeyEvent;
namespace zoq::platform::ui {
class Menu;
class ToolBar;
}  // namespace zoq::platform::ui

// One registered view kind: the command that opens it, its name for the
// view-kind menu, and the classes of its view and child frame.
struct ViewType {
    unsigned commandId = 0;
    std::string name;
    const zoq::platform::ui::RuntimeClass* viewClass = nullptr;
    const zoq::platform::ui::RuntimeClass* frameClass = nullptr;
};

// The main frame base of the main program and the notebook viewer: menu bar,
// tool bar with the next-view-kind button, status bar and the docked browser
// bar; the registry of view kinds through which every child window is
// opened, one maximised child at a time; switching kinds as the active entity
// of the UI model changes; the pad menu; the ink separator shown in place of
// the children; and reading the archive again on a synchronisation.
class CInkAppFrame : public zoq::platform::ui::MdiFrame, public UIModelListener {
    ZOQ_UI_DECLARE_CLASS(CInkAppFrame)

public:
    // Commands of the frame.
    static constexpr unsigned kFirstViewCommand = 32770;  // to 32781
    static constexpr unsigned kLastViewCommand = 32781;
    static constexpr unsigned kNextViewCommand = 32802;
    static constexpr unsigned kNextViewDropCommand = 32803;
    static constexpr unsigned kNextViewButtonCommand = 32804;
    static constexpr unsigned kToggleBrowserCommand = 32805;
    static constexpr unsigned kFoldCommand = 32812;
    static constexpr unsigned kUnfoldCommand = 32873;
    static constexpr unsigned kLivePadCommand = 32880;
    static constexpr unsigned kFirstPadCommand = 32881;
    // The pads menu's tenth other pad may carry 32891.
    static constexpr unsigned kLastPadCommand = 32891;
    static constexpr unsigned kMorePadsCommand = 32899;
    static constexpr unsigned kShowPadCommand = 33036;
    static constexpr unsigned kSeparatorCommand = 32958;
    static constexpr unsigned kViewToolBarCommand = 0xE800;
    static constexpr unsigned ID_CONTEXT_HELP = 57669;
    static constexpr unsigned ID_HELP = 57670;
    static constexpr unsigned ID_DEFAULT_HELP = 57671;
    static constexpr int kToolBarId = 0xE800;
    static constexpr int kPaneFirstId = 0xE900;

    // The status bar's panes after the message pane: Caps, Num and Scroll Lock.
    static constexpr int kFirstLockPane = 1;
    static constexpr unsigned kFirstLockIndicator = 59137;
    static constexpr unsigned kMainResource = 128;
    static constexpr unsigned kDocumentMenu = 129;
    static constexpr unsigned kCaptionFormat = 7007;
    static constexpr unsigned kLivePadName = 0xF006;
    static constexpr unsigned kMorePadsDialog = 1028;
    static constexpr long kActivePadEntity = 201;
    static constexpr long kPadsEntity = 202;
    static constexpr long kViewByEntity = 206;
    static constexpr const char* kSynchronisationMessage = "ZOQ Mervane";
    static constexpr const char* kSeparatorViewClass = "CInkSepView";

    // `showPadCommand` is the program's command that shows the active pad.
    explicit CInkAppFrame(unsigned showPadCommand = kShowPadCommand);
    ~CInkAppFrame() override;

    // Builds the frame from resource `resourceId`: menu, accelerators, tool
    // bar, status bar, icon and title; registers the view kinds first, and
    // starts hearing the transfer program's broadcast. False when the menu or
    // the tool bar cannot be made.
    virtual bool LoadFrame(unsigned resourceId);

    virtual bool SetDocument(CInkAppDoc* document);
    virtual bool CreateBrowserBar();
    // Answers whether the frame emptied its bars.
    virtual bool PrepareToClose();
    virtual void RegisterViewKinds();
    virtual void ShowViewKindMenu(QPoint screenPosition);
    // The document, looked up again in the first template when asked or not known yet.
    virtual CInkAppDoc* GetDocument(bool lookUpAgain = false);

    void RegisterViewType(std::string name, unsigned commandId,
                          const zoq::platform::ui::RuntimeClass& frameClass,
                          const zoq::platform::ui::RuntimeClass& viewClass);
    void RegisterViewType(unsigned nameId, unsigned commandId,
                          const zoq::platform::ui::RuntimeClass& frameClass,
                          const zoq::platform::ui::RuntimeClass& viewClass);
    const std::vector<ViewType>& ViewTypes() const { return m_viewTypes; }
    const ViewType* FindViewType(unsigned commandId) const;
    // The kind of the active view (or, without a view, of the active child).
    const ViewType* ActiveViewType() const;
    void OpenViewType(unsigned commandId, bool closeActive);
    void OpenNextViewType();

    void entityDeactivated(const Lumora::Handle<UIEntity>& entity) override;
    void entityActivated(const Lumora::Handle<UIEntity>& entity) override;

    CBrowserWnd* BrowserBar() const { return m_wndBrowser; }
    zoq::platform::ui::ToolBar* MainToolBar() const { return m_wndToolBar; }
    bool InSeparatorMode() const { return separatorShown_; }

    // Reads the transfer program's archive again; answers 1.
    virtual long OnSynchronisation();
    // Pad menu: the live pad, or the pad `n` steps from the first.
    void OnPadMenu(unsigned commandId);
    void OnMorePads();
    void OnShowActivePad();
    void OnSeparatorMode();

    void onInitMenuPopup(zoq::platform::ui::Menu& menu) override;
    // Sets the caption to what the program shows now.
    void SetCaption(const std::string& caption);
    // Shows in the status bar which lock keys are on, as a key event reports
    // the keyboard's state.
    void UpdateLockPanes(const QKeyEvent& event);

protected:
    void showEvent(QShowEvent* event) override;
    // Follows the lock keys through every key event of the application.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keeps the frame inside the work area when its normal position's edge
    // lies within `slack` pixels of the screen's.
    void FitIntoWorkArea(int slack);

    CInkAppDoc* m_pDocument = nullptr;

private:
    void RegisterHandlers();
    void OnUpdateViewCommand(zoq::platform::ui::CmdUI& ui);
    // One item per registered kind that has a name.
    void AppendViewKinds(zoq::platform::ui::Menu& menu) const;
    bool EndSeparatorMode();

    unsigned showPadCommand_;
    std::vector<ViewType> m_viewTypes;
    std::map<const zoq::platform::ui::RuntimeClass*, std::size_t> m_viewTypeByClass;
    std::map<unsigned, std::size_t> m_viewTypeByCommand;
    zoq::platform::ui::ToolBar* m_wndToolBar = nullptr;
    CBrowserWnd* m_wndBrowser = nullptr;  // a child of the frame
    bool listening_ = false;
    bool separatorShown_ = false;
    bool scrollLock_ = false;
    QPointer<zoq::platform::ui::ChildFrame> childBeforeSeparator_;
    std::unique_ptr<MervaneListener> mervane_;
};
