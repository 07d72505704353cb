#pragma once

#include <QPixmap>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/framework/ControlBar.h"

class AdjustmentListener;
class QSpinBox;
namespace zoq::platform::ui {
class Slider;
}

// The controls of the ink separator: the page being separated, a slider over
// the scribbles with a tick at each place where later writing may begin, the
// buttons that jump between those places, where the moved ink goes (a new
// page before or after, or a page by number), the button that swaps the two
// parts of a manual marking, help, apply and close. It changes no ink: every
// action reaches the listeners as an AdjustmentEvent whose source is the
// control's widget.
class CSepDlgBar : public zoq::platform::ui::DialogBar {
    ZOQ_UI_DECLARE_CLASS(CSepDlgBar)

public:
    static constexpr int IDD = 103;
    enum ControlId : int {
        kHelp = 1088,
        kApply = 32783,
        kClose = 32784,
        kPrevious = 1038,
        kNext = 1039,
        kSlider = 258,
        kPageLabel = 1059,
        kModeLine = 1063,
        kHintLine = 1064,
        kTargetCaption = 1072,
        kNewPage = 1066,
        kBefore = 1068,
        kAfter = 1069,
        kPositionLabel = 1070,
        kPageNumber = 1040,  // a spin box: the edit and its arrows in one
        kMarkedLine = 1042,
        kSwap = 1062,
    };
    static constexpr unsigned kPageFormat = 1043;
    static constexpr unsigned kLaterPart = 1044;
    static constexpr unsigned kEarlierPart = 1045;
    static constexpr unsigned kMarkedFormat = 1046;
    static constexpr unsigned kSplitModeLine = 1048;  // + 1 in no-split mode
    static constexpr unsigned kSplitPart = 1051;
    static constexpr unsigned kNotebookCaption = 1052;
    static constexpr unsigned kPadCaption = 1053;
    static constexpr unsigned kSplitHintLine = 1054;  // + 1 in no-split mode
    static constexpr unsigned kPreviousIcon = 294;
    static constexpr unsigned kNextIcon = 295;
    static constexpr unsigned kNewPageIcon = 154;
    static constexpr unsigned kLaterBitmap = 297;
    static constexpr unsigned kEarlierBitmap = 298;

    CSepDlgBar();
    ~CSepDlgBar() override;

    // Fills the bar from its template; its commands go to `owner`. False
    // when the template is missing.
    bool Create(QWidget* owner, int barId);

    void InitControls(int maxTarget, int sourceIndex, int count, int split,
                      const std::vector<int>& separations, bool notebook);
    void SetNoSplitMode(bool noSplit);
    // Shows the new-page group or the target group, as newPageMode says.
    void ShowModeControls();
    void AddListener(AdjustmentListener* listener);

    // The target page number shown (1-based); the last accepted one while
    // the field holds no valid number.
    int GetPageNumber() const;
    int GetSliderPos() const { return m_sliderPos; }
    // Moves the slider without telling anyone.
    void SetSliderPos(int position);

    zoq::platform::ui::Slider* slider() const { return m_slider; }
    QSpinBox* pageNumber() const;
    bool IsNoSplitMode() const { return m_noSplitMode; }
    bool IsNewPageMode() const { return m_newPageMode; }
    bool GetSwapState() const { return m_swapState; }
    int GetLastValid() const { return m_lastValid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReplaceSlider();
    void Send(QWidget* source, int value);
    void ShowGroup(std::initializer_list<int> ids, bool show);
    void UpdateMarkedLine();
    void SetText(int id, const std::string& text);
    void OnSliderEnd();
    void OnPageTyped();
    void OnPageLeft();
    void OnSwap();
    void OnNewPage();

    int m_maxPages = 1;
    int m_lastValid = 1;
    bool m_swapState = true;
    bool m_noSplitMode = false;
    bool m_isNotebook = true;
    bool m_newPageMode = true;
    QPixmap m_laterBitmap;
    QPixmap m_earlierBitmap;
    std::vector<AdjustmentListener*> m_listeners;
    int m_sliderPos = 0;
    zoq::platform::ui::Slider* m_slider = nullptr;  // owned by the bar's form
    bool m_settingSlider = false;
};
