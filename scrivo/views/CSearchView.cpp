/*
 * Hosts the owner-data result list inside the form and passes its events on to the frame. create()
 * puts the list in place and hooks two handlers; from then on row requests, selection changes, the
 * first update and later updates go to the controller, which is looked up again at each event.
 */
#include "scrivo/views/CSearchView.h"

#include <QResizeEvent>

#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "scrivo/shell/CQVListCtrl.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CSearchView, zoq::platform::ui::FormView)

CSearchView::CSearchView() : FormView(IDD) {}

CSearchView::~CSearchView() = default;

bool CSearchView::create(QWidget* parent, int controlId, ui::CreateContext* context) {
    if (!FormView::create(parent, controlId, context)) {
        return false;
    }
    auto* list = new CQVListCtrl;  // the form takes it
    // The cast gives null for a null result or a widget of another type; create then fails before
    // a handler is set.
    m_list = dynamic_cast<CQVListCtrl*>(ui::replaceControl(this, kList, list));
    if (m_list == nullptr) {
        return false;
    }
    // The list holds no rows of its own: it asks for what it shows.
    m_list->setOwnerData(true);
    m_list->setDispInfoHandler([this](ui::ListDispInfo& info) {
        if (ISearchController* controller = Controller()) {
            controller->OnGetItem(info.item);
        }
    });
    m_list->setItemChangedHandler([this](const ui::ListItemChange& change) {
        // Which state bit changed is not examined, so the controller may be called while the
        // selected rows are the same.
        if ((change.changed & ui::LVIF_STATE) == 0 || change.item < 0) {
            return;
        }
        if (ISearchController* controller = Controller()) {
            controller->OnSelectionChanged();
        }
    });
    return true;
}

CSearchView::ISearchController* CSearchView::Controller() const {
    // The user data is untyped, so it must have been stored as an ISearchController pointer. A
    // frame pointer with several bases may hold a different address.
    return static_cast<ISearchController*>(userData());
}

void CSearchView::onInitialUpdate() {
    FormView::onInitialUpdate();
    if (ISearchController* controller = Controller()) {
        controller->OnInitList(this);
    }
    if (ui::ChildFrame* frame = parentFrame()) {
        frame->updateGeometry();
    }
}

void CSearchView::onUpdate(ui::View* sender, long hint, ui::Object* hintObject) {
    if (ISearchController* controller = Controller()) {
        controller->OnUpdateList(sender, hint, hintObject);
    }
}

void CSearchView::resizeEvent(QResizeEvent* event) {
    FormView::resizeEvent(event);
    // The list fills the view.
    if (m_list == nullptr) {
        return;
    }
    const QRect area(0, 0, viewport()->width(), viewport()->height());
    // The list's position is relative to its parent, so a form between viewport and list gets the
    // same area first, or it would clip the list.
    if (QWidget* form = m_list->parentWidget(); form != nullptr && form != viewport()) {
        form->setGeometry(area);
    }
    m_list->setGeometry(area);
}
