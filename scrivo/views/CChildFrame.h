#pragma once

#include "platform/ui/framework/Frame.h"

class QKeyEvent;

// The base of every document window: a borderless child of the main window
// that is always maximised and holds one view. Two keys are settled here:
// Ctrl+F4 never closes a document window, and Delete in an edit box edits the
// text instead of reaching a menu accelerator. Shared with the notebook
// viewer, so it includes nothing of the main program.
class CChildFrame : public zoq::platform::ui::ChildFrame {
    ZOQ_UI_DECLARE_CLASS(CChildFrame)

public:
    CChildFrame();
    ~CChildFrame() override;

    // Shows the frame maximised and active, whatever show state is asked for.
    virtual void ActivateFrame(int nCmdShow = -1);
    void initialUpdateFrame(bool makeVisible) override;

    // No view without a context naming a view class; otherwise the view is
    // the frame's only view, and its creation decides the frame's.
    bool onCreateClient(zoq::platform::ui::CreateContext* context) override;

    bool preTranslateKey(QKeyEvent& event) override;
    // Delete pressed in an edit box goes straight to the box, so that no outer
    // window takes it as a command; answers whether it did.
    static bool SendDeleteToEditBox(QKeyEvent& event);

    QWidget* GetView() const { return m_pView; }

private:
    QWidget* m_pView = nullptr;
};
