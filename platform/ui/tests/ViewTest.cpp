#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <stdexcept>

#include "platform/ui/App.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/View.h"

namespace ui = zoq::platform::ui;

namespace {

// Draws a black square at logical (100, 100) on a page scrolled by the view.
class PageView : public ui::ScrollView {
public:
    void onDraw(ui::DC& dc) override {
        if (fail) {
            throw std::runtime_error("page unreadable");
        }
        dc.fillSolidRect({100, 100, 110, 110}, Qt::black);
    }
    bool fail = false;
};

TEST(ViewTest, ScrollPositionBecomesTheViewportOrigin) {
    PageView view;
    view.resize(200, 200);
    view.setScrollSizes(ui::MM_TEXT, QSize(1000, 1000));
    QImage image = view.renderToImage();
    const int w = image.width();
    ASSERT_GT(w, 110);
    EXPECT_EQ(image.pixelColor(105, 105), QColor(Qt::black));
    view.scrollToPosition({50, 20});
    EXPECT_EQ(view.scrollPosition(), QPoint(50, 20));
    image = view.renderToImage();
    EXPECT_EQ(image.pixelColor(55, 85), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(105, 105), QColor(Qt::white));
}

TEST(ViewTest, PaintFailureIsReportedOnceFromTheEventLoop) {
    ui::UiScript script;
    PageView view;
    view.resize(50, 50);
    view.fail = true;
    view.renderToImage();
    EXPECT_TRUE(script.messages().empty());  // never inside the paint itself
    QCoreApplication::processEvents();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("page unreadable"), std::string::npos);
}

TEST(ViewTest, ViewsKeepUserDataAndRouteToTheirDocument) {
    ui::Document document;
    document.m_bAutoDelete = false;
    PageView view;
    ui::CreateContext context;
    context.currentDoc = &document;
    ASSERT_TRUE(view.create(nullptr, 0xE900, &context));
    EXPECT_EQ(view.document(), &document);
    int controller = 7;
    view.setUserData(&controller);
    EXPECT_EQ(view.userData(), &controller);
    int taken = 0;
    document.onCommand(57634, [&] { ++taken; });
    EXPECT_TRUE(ui::executeCommand(view, 57634));
    EXPECT_EQ(taken, 1);
}

class SearchForm : public ui::FormView {
public:
    SearchForm() : ui::FormView(200) {}
    void doDataExchange(ui::DataExchange& dx) override { dx.text(1001, text); }
    std::string text = "keyword";
};

TEST(ViewTest, FormViewFillsItselfFromItsTemplate) {
    ui::UiScript script;
    ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s"));
    SearchForm form;
    ASSERT_TRUE(form.create(nullptr, 0xE900, nullptr));
    form.onInitialUpdate();
    auto* edit = static_cast<QLineEdit*>(form.control(1001));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "keyword");
    edit->setText("to-do");
    EXPECT_TRUE(form.updateData(true));
    EXPECT_EQ(form.text, "to-do");

    class Missing : public ui::FormView {
    public:
        Missing() : ui::FormView(4711) {}
    } missing;
    EXPECT_FALSE(missing.create(nullptr, 0xE900, nullptr));
}

}  // namespace
