#pragma once

#include "platform/ui/framework/View.h"
#include "viewers/clipslate/InkDrawWalker.h"

class CClipslateDoc;

// The view of a Clipslate document: its current page drawn through the
// walker into the off-screen canvas and copied to the window. It tells the
// main frame when it goes, so the program ends with its last window.
// (Zoom, tools, selection and editing build on this view.)
class CClipslateView : public zoq::platform::ui::ScrollView {
    ZOQ_UI_DECLARE_CLASS(CClipslateView)

public:
    CClipslateView();
    ~CClipslateView() override;

    using zoq::platform::ui::View::create;
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void onInitialUpdate() override;

    CClipslateDoc* GetDocument() const;
    InkDrawWalker& walker() { return walker_; }

    // Draws `rect` (window pixels) of the page into the off-screen canvas.
    void DrawPage(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    InkDrawWalker walker_;
};
