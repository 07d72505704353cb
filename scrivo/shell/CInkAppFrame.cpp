#include "scrivo/shell/CInkAppFrame.h"

#include "platform/ui/framework/App.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkDocTemplate.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkAppFrame, zoq::platform::ui::MdiFrame)

bool CInkAppFrame::SetDocument(CInkAppDoc* document) {
    m_pDocument = document;
    return true;
}

bool CInkAppFrame::CreateBrowserBar() {
    return true;
}

bool CInkAppFrame::PrepareToClose() {
    return false;
}

CInkAppDoc* CInkAppFrame::GetDocument(bool lookUpAgain) {
    if (m_pDocument != nullptr && !lookUpAgain) {
        return m_pDocument;
    }
    const ui::App* app = ui::App::instance();
    auto* docTemplate =
        app != nullptr ? dynamic_cast<CInkDocTemplate*>(app->firstDocTemplate()) : nullptr;
    m_pDocument =
        docTemplate != nullptr ? dynamic_cast<CInkAppDoc*>(docTemplate->document()) : nullptr;
    return m_pDocument;
}
