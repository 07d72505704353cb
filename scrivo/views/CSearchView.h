#pragma once

#include "platform/ui/framework/View.h"

class CQVListCtrl;

// The search frame's only view: a form (template 102) holding the result
// list, control 1021. It asks its frame for everything through the
// controller the frame leaves in the view's user data; without one it does
// nothing.
class CSearchView : public zoq::platform::ui::FormView {
    ZOQ_UI_DECLARE_CLASS(CSearchView)

public:
    static constexpr int IDD = 102;
    static constexpr int kList = 1021;

    class ISearchController {
    public:
        virtual void OnInitList(CSearchView* view) = 0;
        virtual void OnUpdateList(zoq::platform::ui::View* sender, long hint,
                                  zoq::platform::ui::Object* hintObject) = 0;
        virtual void OnGetItem(int row) = 0;
        virtual void OnSelectionChanged() = 0;

    protected:
        ~ISearchController() = default;
    };

    CSearchView();
    ~CSearchView() override;

    // Loads the template and puts the report list in place of control 1021.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void onInitialUpdate() override;
    void onUpdate(zoq::platform::ui::View* sender, long hint,
                  zoq::platform::ui::Object* hintObject) override;

    CQVListCtrl* GetList() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ISearchController* Controller() const;

    CQVListCtrl* m_list = nullptr;  // a child of the form
};
