#include "scrivo/views/CChildFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

namespace {

class PlainView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(PlainView)

public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class BrokenView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(BrokenView)

public:
    bool create(QWidget*, int, ui::CreateContext*) override { return false; }
};

// Stands for the main window: it would take Delete and Ctrl+F4 as commands.
class AcceleratorWindow : public QWidget, public ui::Window {
public:
    QWidget* widget() override { return this; }
    bool preTranslateKey(QKeyEvent&) override {
        ++seen;
        return true;
    }
    int seen = 0;
};

}  // namespace

ZOQ_UI_IMPLEMENT_CREATABLE(PlainView, zoq::platform::ui::View)
ZOQ_UI_IMPLEMENT_CREATABLE(BrokenView, zoq::platform::ui::View)

TEST(CChildFrameTest, MakesItsOneViewFromTheContext) {
    {
        CChildFrame frame;
        EXPECT_TRUE(frame.create(nullptr, 1, nullptr));
        EXPECT_EQ(frame.GetView(), nullptr);
        ui::CreateContext noClass;
        EXPECT_TRUE(frame.onCreateClient(&noClass));
        EXPECT_EQ(frame.GetView(), nullptr);
    }
    {
        CChildFrame frame;
        ui::CreateContext context;
        context.newViewClass = &PlainView::classObject;
        ASSERT_TRUE(frame.create(nullptr, 1, &context));
        ASSERT_NE(frame.GetView(), nullptr);
        EXPECT_EQ(frame.GetView(), frame.activeView());
        EXPECT_EQ(frame.views().size(), 1u);
    }
    {
        CChildFrame frame;
        ui::CreateContext context;
        context.newViewClass = &BrokenView::classObject;
        EXPECT_FALSE(frame.create(nullptr, 1, &context));
        EXPECT_EQ(frame.GetView(), nullptr);
    }
}

TEST(CChildFrameTest, IsBorderlessAndStaysMaximised) {
    QMdiArea area;
    area.resize(400, 300);
    auto* frame = new CChildFrame;  // owned by the area
    area.addSubWindow(frame);
    area.show();
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(frame->systemMenu(), nullptr);
    frame->showNormal();
    frame->ActivateFrame(1);  // a "normal" show command is ignored
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(area.activeSubWindow(), frame);
}

TEST(CChildFrameTest, AFrameTheTemplateMakesFillsTheMainFrame) {
    ui::App app;
    app.setMainWindow(std::make_unique<ui::MdiFrame>());
    auto* main = dynamic_cast<ui::MdiFrame*>(app.mainWindow());
    ASSERT_NE(main, nullptr);
    main->resize(400, 300);
    main->show();
    ui::Document document;
    document.m_bAutoDelete = false;  // it lives on the stack
    ui::DocTemplate docTemplate(1, ui::Document::classObject, CChildFrame::classObject,
                                PlainView::classObject);
    ui::ChildFrame* frame =
        docTemplate.createFrame(&document, CChildFrame::classObject, PlainView::classObject);
    ASSERT_NE(frame, nullptr);
    docTemplate.initialUpdateFrame(frame, &document, true);

    QWidget* area = main->mdiArea()->viewport();
    EXPECT_EQ(frame->parentWidget(), area);
    EXPECT_EQ(main->mdiArea()->subWindowList().count(frame), 1);
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), area->rect());
    app.destroyMainWindow();
}

TEST(CChildFrameTest, CtrlF4IsSwallowedAndDeleteEditsTheBox) {
    AcceleratorWindow main;
    auto* frame = new CChildFrame;  // owned by the main window
    frame->setParent(&main);
    ui::CreateContext context;
    context.newViewClass = &PlainView::classObject;
    ASSERT_TRUE(frame->create(nullptr, 1, &context));
    auto* edit = new QLineEdit("abc");  // owned by the frame
    frame->addTopBar(edit);
    main.show();
    QApplication::setActiveWindow(&main);
    edit->setFocus();
    edit->setCursorPosition(0);
    ASSERT_EQ(QApplication::focusWidget(), edit);

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &del);
    EXPECT_EQ(edit->text(), "bc");
    EXPECT_EQ(main.seen, 0);

    auto* view = static_cast<PlainView*>(frame->GetView());
    QKeyEvent ctrlF4(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &ctrlF4);
    EXPECT_EQ(view->keys, 0);
    EXPECT_EQ(main.seen, 0);
    EXPECT_TRUE(frame->isVisible());

    // Other keys, Delete outside an edit box included, go on outwards.
    view->setFocus();
    QKeyEvent delInView(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &delInView);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &f4);
    EXPECT_EQ(main.seen, 2);
}
