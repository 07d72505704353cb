#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/recognition/OverwrittenInkSeparator.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/notebook/AdjustmentEvent.h"
#include "scrivo/views/InkSepDrawer.h"

class CInkAppDoc;
class CSepDlgBar;

// Splits a page on which the user wrote twice: it finds where the later
// writing begins in the order of the scribbles, shows the ink that stays
// (left) and the ink that moves (right), lets the user move that point or
// mark the ink to move with a rubber band, and moves the later ink to a new
// page or another page through the document. The main frame shows it in
// preview mode, so closing it restores what was shown before. Its page
// copies are its own: the document changes only when the user applies.
class CInkSepView : public zoq::platform::ui::ScrollView, public AdjustmentListener {
    ZOQ_UI_DECLARE_CLASS(CInkSepView)

public:
    static constexpr unsigned kApplyCommand = 32783;
    static constexpr unsigned kCloseCommand = 32784;
    static constexpr unsigned kPreviousCommand = 1038;
    static constexpr unsigned kNextCommand = 1039;
    static constexpr unsigned kHelpCommand = 1088;
    static constexpr unsigned ID_HELP_FINDER = 57667;
    static constexpr unsigned ID_APP_EXIT = 57665;
    static constexpr int kBarId = 103;
    static constexpr int kPadTargetLimit = 80;
    // Beyond this many pages the separator learns from ten pages near the page.
    static constexpr int kTrainingPages = 10;
    static constexpr const char* kHelpFile = "Bwh2.chm";
    static constexpr const char* kHelpTopic = "Arcsep.htm";

    // A scribble of a manual marking: its index on the page, and whether it
    // belongs to the later part.
    struct Mark {
        std::int32_t index = 0;
        bool later = false;
    };

    CInkSepView();
    ~CInkSepView() override;

    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void onInitialUpdate() override;
    void onDraw(zoq::platform::ui::DC& dc) override;
    void adjustmentValueChanged(const AdjustmentEvent& event) override;

    // The pages the separator learns from for page `current` of `pages`.
    static Lumora::PageSet TrainingSet(const Lumora::PageSet& pages, std::int32_t current);
    // Where the later writing most likely begins: the first of the greatest
    // sigma. Adds (count, 1.0) to `separations` when they are empty.
    static std::int32_t BestSplit(std::vector<Lumora::Separation>& separations, std::int32_t count);
    // The position, in a rubber band's order, where its later part begins;
    // 0 when the band holds fewer than three scribbles.
    static std::int32_t MarkingSplit(const std::vector<std::int32_t>& indexes,
                                     const std::vector<std::int64_t>& timestamps);

    // Moves the split to `value` as the slider does.
    void MoveSplit(std::int32_t value);
    // Marks the ink inside a rectangle of viewport pixels (after a rubber band).
    void MarkInk(const zoq::platform::ui::Rect& deviceRect);
    void OnApply();
    void OnClose();
    void OnPrevious();
    void OnNext();
    bool CanApply() const;

    CSepDlgBar* Bar() const { return bar_; }
    std::int32_t Split() const { return split_; }
    std::int32_t ScribbleCount() const { return sourcePage_.scribbleCount(); }
    const std::vector<Lumora::Separation>& Separations() const { return separations_; }
    const std::vector<Mark>& Marks() const { return marks_; }
    const Lumora::Page& KeptPage() const { return keptPage_; }
    const Lumora::Page& TargetPage() const { return targetPage_; }
    const Lumora::Page& SourcePage() const { return sourcePage_; }
    bool IsNoSplit() const { return noSplit_; }
    bool IsNotebook() const { return isNotebook_; }
    bool IsNewPageMode() const { return newPageMode_; }
    bool InsertsAfter() const { return insertAfter_; }
    const zoq::platform::ui::Rect& MarkRect() const { return markRect_; }
    QPoint Pane1Origin() const { return pane1Origin_; }
    QPoint Pane2Origin() const { return pane2Origin_; }
    const InkSepDrawer& Drawer() const { return *drawer_; }
    // A point in the drawer's logical units as viewport pixels.
    QPoint LogicalToDevice(QPoint logical) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CInkAppDoc* Doc() const;
    void FindSeparations();
    void SetSplit(std::int32_t split);
    void PreviewTarget(std::int32_t index);
    void AddMovedInk();
    void ResetTargetForNewPage();
    void ClearMarking();
    void Layout();
    void OnNewPageMode(bool set);
    void FocusSlider();
    bool TargetIsValid() const;
    // The bar's page number less one: the target page index.
    std::int32_t TargetIndex() const;
    Lumora::Page NewPage() const;
    // A client context with the drawer's mapping, for converting points.
    template <class Use>
    auto WithMapping(Use&& use) const;

    CSepDlgBar* bar_ = nullptr;  // a child of the view
    zoq::platform::ui::Rect markRect_;
    QPoint pane1Origin_{0, 0};
    QPoint pane2Origin_{0, 0};
    std::unique_ptr<InkSepDrawer> drawer_;
    Lumora::PageSet pages_;
    Lumora::Page sourcePage_;
    Lumora::Page keptPage_;
    Lumora::Page targetPage_;
    std::vector<Lumora::Separation> separations_;
    std::int32_t split_ = 0;
    std::vector<Mark> marks_;
    Lumora::PageSize targetSize_;
    std::int32_t sourceIndex_ = -1;
    std::int32_t maxTarget_ = 0;
    std::int32_t targetCount_ = 0;
    bool targetBuilt_ = false;
    bool extractSide_ = true;
    bool noSplit_ = false;
    bool isNotebook_ = true;
    bool newPageMode_ = true;
    bool insertAfter_ = true;
    bool sliderActive_ = true;
    bool focusPending_ = true;
};

// Registers the separator view by name, for the main frame's separator mode.
void RegisterSeparatorClasses();
