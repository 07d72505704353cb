#pragma once

#include <QByteArray>
#include <QFont>
#include <QPoint>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/views/CInkEnable.h"
#include "scrivo/views/CInkPageFrame.h"
#include "scrivo/views/CQVSelectionSet.h"

class QComboBox;
class CScrivoDoc;
class CInkColorToolBtn;
class CInkWidthToolBtn;

// What a paste of "QVCF_Scribbles" bytes brings: whether the bytes are a
// readable ink file, and its first page when it has one. The bytes come from
// any program: a bad length or count makes them unreadable, never a fault.
struct PastedInk {
    bool readable = false;
    std::optional<Lumora::Page> page;
};
PastedInk ReadPastedInk(const QByteArray& bytes);

// The page frame in which the user writes on, selects and edits the pages of
// a notebook: writing and selecting modes, live ink, an undoable selection,
// the edit commands (clipboard, colour, width, highlight, labels), the page
// commands, exports, the pad commands and sending ink to Clipslate. Pad pages
// show in the same frame read-only: only the pad commands and the editing of
// a label the selected ink already carries apply there.
class CFullPageFrame : public CInkPageFrame {
    ZOQ_UI_DECLARE_CLASS(CFullPageFrame)

public:
    // The live-ink handler of the page view: live ink lies on the zoomed and
    // scrolled page, as the view maps it.
    class CQVInkEnable : public CInkEnable {
    protected:
        void PrepareDC(zoq::platform::ui::DC& dc) override;
    };

    enum Mode : int { kWriting = 1, kSelecting = 2 };

    // Commands.
    static constexpr unsigned kSelectMode = 32800;
    static constexpr unsigned kWriteMode = 32801;
    static constexpr unsigned kInkColor = 32923;
    static constexpr unsigned kHighlight = 32924;
    static constexpr unsigned kInkWidth = 32925;
    static constexpr unsigned kSendToClipslate = 32931;
    static constexpr unsigned kLabelCombo = 32933;
    static constexpr unsigned kDeletePage = 32955;
    static constexpr unsigned kFirstNewPage = 32984;
    static constexpr unsigned kLastNewPage = 32987;
    static constexpr unsigned kFirstRotate = 32989;
    static constexpr unsigned kLastRotate = 32991;
    static constexpr unsigned kExportPage = 33003;
    static constexpr unsigned kSelectNone = 33005;
    static constexpr unsigned kAllPagesMode = 33007;
    static constexpr unsigned kNoLabel = 33012;
    static constexpr unsigned kFirstLabel = 33013;
    static constexpr unsigned kLastLabel = 33032;
    static constexpr unsigned ID_EDIT_CLEAR = 57632;
    static constexpr unsigned ID_EDIT_COPY = 57634;
    static constexpr unsigned ID_EDIT_CUT = 57635;
    static constexpr unsigned ID_EDIT_PASTE = 57637;
    static constexpr unsigned ID_EDIT_SELECT_ALL = 57642;
    // Messages: the colour picker's choice (lParam the colour) and the width
    // picker's registered one (lParam the width).
    static constexpr int kColorChosenMessage = 0x465;  // WM_USER + 101
    static constexpr const char* kWidthChangedMessage = "INK_WELL_WIDTH_CHANGED";
    // Strings and resources.
    static constexpr unsigned kNoLabelString = 2537;
    static constexpr unsigned kNoTempFileString = 2547;
    static constexpr unsigned kClipslateFailedString = 2548;
    static constexpr unsigned kAllPagesAskString = 2564;
    static constexpr unsigned kLabelMenuString = 2568;
    static constexpr unsigned kBadClipboardString = 7019;
    static constexpr unsigned kContextMenu = 289;
    // The edit buttons of the tool bar, from the one before the selecting
    // mode's: hidden unless a notebook of the folders is shown.
    static constexpr int kEditButtonCount = 11;
    static constexpr unsigned kNoPagesString = 2642;
    static constexpr unsigned kPadReadOnlyString = 2643;
    // The clipboard viewer's launch: the launch-list key's value, and what
    // runs without it.
    static constexpr const char* kLaunchListKey =
        "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\LaunchList";
    static constexpr const char* kClipslateValue = "Clipslate";
    static constexpr const char* kDefaultClipslate = "Clipslate.exe /file";

    CFullPageFrame();
    ~CFullPageFrame() override;

    CQVSelectionSet& GetSelection() override { return m_selection; }
    int GetMode() const { return m_nMode; }
    QComboBox* GetLabelCombo() const { return m_pLabelCombo; }
    CInkColorToolBtn* GetColorPicker() const { return m_pColorPicker; }
    CInkWidthToolBtn* GetWidthPicker() const { return m_pWidthPicker; }
    // The notebook or pad of the current page; empty without a handler.
    Lumora::Handle<DataModelItem> GetDataModelItem() const;
    bool IsPad() const;
    // A notebook page that reads: ink may be written, pasted, changed.
    bool CanChangeInk();
    // An empty notebook: how to add its first page.
    std::string GetNoPageNotice() override;
    // The tool bar's note on why a pad page takes no ink; null until shown.
    QAction* GetReadOnlyHint() const { return m_pReadOnlyHint; }
    // How many recognition alternatives labelling ink of this attribute
    // class offers: the labels preferences' count when its label type wants
    // recognised text and recognition, else none.
    static int RecognitionAlternatives(const char* attributeName);

    // The page frame's operations.
    void HideSelectedInk() override;
    void OnSelectionChanged() override;
    bool OnToolbarControlNotify(QWidget* control, int code, unsigned id) override;
    void SetupToolbarButtons() override;
    virtual void InstallPageDrawer();

    // The controller.
    bool ViewInitialized(CInkPageView* view) override;
    void PageSetChanged(zoq::platform::ui::View* sender, long hint,
                        zoq::platform::ui::Object* hintObject) override;
    // Not on a page that cannot be read: a drag there selects.
    bool IsWriteMode() override;
    bool IsEditable() override;
    bool AddStroke(const std::vector<QPoint>& points) override;
    bool IsSelectMode() override { return m_nMode == kSelecting; }
    bool SelectInRect(const zoq::platform::ui::Rect& rect) override;
    bool MoveSelection(int dx, int dy) override;
    void OnBeginPrinting(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;
    void OnEndPrinting(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;
    void ShowContextMenu(QPoint screenPoint) override;

    // The commands (also the tests' way in).
    void SetMode(Mode mode);
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditClear();
    void OnEditSelectAll();
    void OnSelectNone();
    void OnHighlight();
    void OnInkColor();
    void OnInkWidth();
    void OnLabelCommand(unsigned id);
    void OnNewPage(unsigned id);
    void OnRotatePage(unsigned id);
    void OnDeletePage();
    void OnExportPage();
    void OnAllPagesMode();
    void OnSendToClipslate();
    void RefreshLabelCombo();

private:
    void RegisterEditHandlers();
    void RegisterPageHandlers();
    CScrivoDoc* ScrivoDocument() const;
    // The document is changed: marked modified, the view redrawn, all views told.
    void DocumentChanged();
    void InvalidateAndUpdate();
    // Shows or hides the edit buttons as the document's current item asks.
    void ShowEditButtons();
    void FillLabelCombo();

    CQVSelectionSet m_selection;
    int m_nMode = kSelecting;
    QFont m_font;
    QComboBox* m_pLabelCombo = nullptr;  // the tool bar's
    QAction* m_pReadOnlyHint = nullptr;  // the tool bar's
    CInkColorToolBtn* m_pColorPicker = nullptr;
    CInkWidthToolBtn* m_pWidthPicker = nullptr;
};

// Makes the full-page frame known by name to the main frames that create it.
void RegisterFullPageFrameClass();
