#pragma once

#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/View.h"

// The child frame and views the main window shows for a view kind whose own
// classes the program does not carry yet: a page of the active notebook or
// pad drawn plainly, with its number. One view class per kind, so that the
// kind of a shown view is known by its class.
class CStandInFrame : public zoq::platform::ui::ChildFrame {
    ZOQ_UI_DECLARE_CLASS(CStandInFrame)
};

class CStandInView : public zoq::platform::ui::View {
    ZOQ_UI_DECLARE_CLASS(CStandInView)

public:
    void onDraw(zoq::platform::ui::DC& dc) override;
};

class CStandInPageView : public CStandInView {
    ZOQ_UI_DECLARE_CLASS(CStandInPageView)
};

class CStandInThumbnailView : public CStandInView {
    ZOQ_UI_DECLARE_CLASS(CStandInThumbnailView)
};

class CStandInSearchView : public CStandInView {
    ZOQ_UI_DECLARE_CLASS(CStandInSearchView)
};

// Registers the stand-in classes by name.
void RegisterStandInViews();
