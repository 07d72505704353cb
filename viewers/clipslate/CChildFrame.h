#pragma once

#include "platform/ui/framework/Frame.h"

class QCloseEvent;

// The MDI child frame of Clipslate's document template. Unlike the suite's
// full-window children, each document window has a caption that names its
// ink and can be moved, cascaded and tiled, so that every open document stays
// within reach. Closing it asks before edits are lost.
class CChildFrame : public zoq::platform::ui::ChildFrame {
    ZOQ_UI_DECLARE_CLASS(CChildFrame)

public:
    CChildFrame();

    // The views' initial update, the document's name as caption, and the
    // window shown at its normal size within the main frame.
    void initialUpdateFrame(bool makeVisible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
