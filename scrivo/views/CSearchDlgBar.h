#pragma once

#include <QDateTime>
#include <QIcon>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework/ControlBar.h"

class CQVButton;
class CSelectItemDlg;
class QKeyEvent;

// The strip of search criteria at the top of the search and thumbnail
// frames: the places to search, a text, a date range, a button that folds
// the strip to one button and back, two choosers that drop down lists of
// places and texts, the search button (whose command goes to the frame) and
// a reset button. What the choosers offer is left to derived bars.
class CSearchDlgBar : public zoq::platform::ui::DialogBar {
    ZOQ_UI_DECLARE_CLASS(CSearchDlgBar)

public:
    static constexpr int IDD = 3020;
    enum ControlId : int {
        kCaption = 1028,
        kLocations = 1031,
        kText = 1025,
        kFold = 32809,
        kChooseLocations = 32810,
        kChooseText = 32811,
        kSearch = 32808,
        kStart = 1029,
        kEnd = 1030,
        kReset = 1099,
    };
    static constexpr unsigned kTaskItemsCommand = 32816;
    static constexpr unsigned kFirstTaskItem = 32830;
    static constexpr unsigned kLastTaskItem = 32850;
    static constexpr unsigned kFoldBitmap = 263;
    static constexpr unsigned kChooserBitmap = 269;
    static constexpr unsigned kSearchBitmap = 270;
    static constexpr unsigned kResetBitmap = 307;
    static constexpr unsigned kFoldedCaption = 7013;
    static constexpr unsigned kUnfoldedCaption = 7014;
    static constexpr unsigned kLocationPrompt = 2592;
    static constexpr unsigned kTextPrompt = 2593;
    static constexpr int kFixedWidth = 32767;
    static constexpr int kMargin = 2;

    struct TaskItem {
        std::string text;
        int checked = 0;
    };

    CSearchDlgBar();
    ~CSearchDlgBar() override;

    // Fills the bar from its template, puts it at the top of `frame` and
    // initialises it; false when the template is missing.
    bool Create(QWidget* frame, int barId);
    virtual void OnInitDialog();

    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;
    bool preTranslateKey(QKeyEvent& event) override;
    // The bar's own commands first, then the frame's.
    bool onCmdMsg(unsigned id, zoq::platform::ui::CmdUI* ui) override;
    QSize sizeHint() const override { return CalcFixedLayout(); }
    QSize CalcFixedLayout() const { return {kFixedWidth, m_height}; }

    // What the choosers offer; the base offers nothing.
    virtual bool FillTextChoices(std::vector<std::string>& choices);
    virtual bool FillLocationChoices(std::vector<std::string>& choices);

    // Shows only the fold button and the caption (true) or everything
    // (false); answers the previous state.
    bool Fold(bool fold);
    bool IsFolded() const { return m_bFolded != 0; }
    void OnToggleFold();
    void OnChooseLocations();
    void OnChooseText();
    void OnToggleTaskItem(unsigned command);

    // Writes the chosen strings into a field: one as it is, several each in
    // double quotes, separated by one blank. None leaves the field alone.
    void SetTextFromList(const std::vector<std::string>& strings, std::string& field, int editId);
    // Several strings as the fields write them.
    static std::string JoinQuotedList(const std::vector<std::string>& strings);

    const std::string& locations() const { return m_strLocations; }
    const std::string& text() const { return m_strText; }
    const QDateTime& startTime() const { return m_timeStart; }
    const QDateTime& endTime() const { return m_timeEnd; }
    std::vector<TaskItem>& taskItems() { return m_taskItems; }
    CSelectItemDlg* chooser() const { return m_pChooser.get(); }

protected:
    // The chooser made by the chooser commands; tests answer it.
    virtual std::unique_ptr<CSelectItemDlg> MakeChooser();
    void SaveLayout();
    void SetFoldImage();
    CQVButton* button(int id) const;
    // The template's widget, which holds the controls.
    QWidget* form() const;

    std::string m_strLocations;
    std::string m_strText;
    QDateTime m_timeStart;
    QDateTime m_timeEnd;
    std::vector<TaskItem> m_taskItems;
    int m_bFolded = 0;

private:
    void Choose(int anchorId, unsigned prompt, bool locations);
    void ReplaceButtons();

    QPoint m_foldButtonUnfolded;
    QPoint m_foldButtonFolded;
    QPoint m_captionUnfolded;
    QPoint m_captionFolded;
    int m_height = 100;
    std::unique_ptr<CSelectItemDlg> m_pChooser;
    std::vector<QIcon> m_foldImages;  // 0 unfolded, 1 folded
};
