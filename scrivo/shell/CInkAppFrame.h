#pragma once

#include "platform/ui/framework/Frame.h"

class CInkAppDoc;

// The main frame base of the main program and the notebook viewer, as far as
// start-up and quitting reach it: it is handed the document, creates its
// browser bar, prepares to close and gives the document back.
class CInkAppFrame : public zoq::platform::ui::MdiFrame {
    ZOQ_UI_DECLARE_CLASS(CInkAppFrame)

public:
    virtual bool SetDocument(CInkAppDoc* document);
    virtual bool CreateBrowserBar();
    // Answers whether the frame emptied its bars.
    virtual bool PrepareToClose();
    // The document, looked up again in the first template when asked or not known yet.
    virtual CInkAppDoc* GetDocument(bool lookUpAgain = false);

protected:
    CInkAppDoc* m_pDocument = nullptr;
};
