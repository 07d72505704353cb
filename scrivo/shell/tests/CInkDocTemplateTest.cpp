/*
 * Exercises a document template that keeps a single document, reuses it for later opens and
 * replaces the child window shown before when a file is opened. The fixture builds an application
 * with a main frame and hands it the template; the test document refuses chosen paths, and a hook
 * lets a test look at the windows in the middle of an open. Child windows are deleted through Qt's
 * deferred deletes, which the tests flush by hand, so a QPointer tells whether a child is still
 * waiting or really gone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CInkAppFrame.h"
#include "scrivo/shell/CInkDocTemplate.h"

namespace ui = zoq::platform::ui;

namespace {

// Runs while a document opens a path, when set.
std::function<void()> g_duringOpen;

// Stands in for a real document: the path alone decides whether an open succeeds.
class TemplateDoc : public ui::Document {
    ZOQ_UI_DECLARE_CLASS(TemplateDoc)

public:
    bool onOpenDocument(const std::string& path) override {
        // The hook runs before the path is judged, so it also sees the opens that then fail.
        if (g_duringOpen) {
            g_duringOpen();
        }
        return path.find("bad") == std::string::npos && Document::onOpenDocument(path);
    }
};
ZOQ_UI_IMPLEMENT_CREATABLE(TemplateDoc, ui::Document)

class InkDoc : public CInkAppDoc {
    ZOQ_UI_DECLARE_CLASS(InkDoc)
};
ZOQ_UI_IMPLEMENT_CREATABLE(InkDoc, CInkAppDoc)

class PageView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(PageView)
};
ZOQ_UI_IMPLEMENT_CREATABLE(PageView, ui::View)

class ListView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(ListView)
};
ZOQ_UI_IMPLEMENT_CREATABLE(ListView, ui::View)

void flushDeletes() {
    // A null receiver delivers the deferred deletes of all objects. Without this call, objects
    // given to deleteLater() would stay alive, since no event loop runs in these tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class CInkDocTemplateTest : public ::testing::Test {
protected:
    CInkDocTemplateTest() {
        // The main frame has to be there before a visible open; without one the open fails with a
        // message, as the last test shows.
        app.setMainWindow(std::make_unique<CInkAppFrame>());
        auto made = std::make_unique<CInkDocTemplate>(
            129, TemplateDoc::classObject, ui::ChildFrame::classObject, PageView::classObject);
        // Taken before the move, because the application owns the template from then on.
        docTemplate = made.get();
        app.addDocTemplate(std::move(made));
    }
    ~CInkDocTemplateTest() override {
        // The hook can refer to locals of a test. Clearing it here covers a test that an ASSERT
        // ended early.
        g_duringOpen = nullptr;
        // The members are destroyed after this body, so the pending windows go while the
        // application still exists.
        flushDeletes();
    }

    ui::MdiFrame* main() const { return static_cast<ui::MdiFrame*>(app.mainWindow()); }

    // Declared ahead of the application, so that the home directory and the script are there when
    // it starts and outlive it.
    zoq::test::TempHome home;
    ui::UiScript script;
    ui::App app;
    CInkDocTemplate* docTemplate = nullptr;
};

TEST_F(CInkDocTemplateTest, HoldsOneDocumentAtPositionMinusOne) {
    // Position 0 means that there is no document.
    EXPECT_EQ(docTemplate->GetFirstDocPosition(), 0);
    ui::Document* document = docTemplate->openDocumentFile(std::nullopt, false);
    ASSERT_NE(document, nullptr);
    long position = docTemplate->GetFirstDocPosition();
    EXPECT_EQ(position, CInkDocTemplate::kDocPosition);
    // The position is passed by reference and moves on to 0, the end. Asking again from there
    // gives null.
    EXPECT_EQ(docTemplate->GetNextDoc(position), document);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(docTemplate->GetNextDoc(position), nullptr);

    // A second open reuses it.
    EXPECT_EQ(docTemplate->openDocumentFile(std::nullopt, true), document);
    EXPECT_EQ(docTemplate->documents().size(), 1u);
    // Opening without a path adds a window and replaces none: one view from the unseen open, one
    // from the visible one.
    EXPECT_EQ(document->views().size(), 2u);
}

TEST_F(CInkDocTemplateTest, ClassesMustBeAFrameAndAView) {
    // The first argument must be a frame class and the second a view class. This call breaks the
    // first rule, the next one the second.
    EXPECT_FALSE(docTemplate->SetFrameAndViewClass(&ListView::classObject, &ListView::classObject));
    EXPECT_FALSE(docTemplate->SetFrameAndViewClass(&ui::ChildFrame::classObject,
                                                   &ui::ChildFrame::classObject));
    // A refused call changes neither class, not even the one that would have been acceptable.
    EXPECT_EQ(docTemplate->GetFrameClass(), &ui::ChildFrame::classObject);
    EXPECT_EQ(docTemplate->GetViewClass(), &PageView::classObject);

    // Changed before the document exists, the first window is of the new kind.
    ASSERT_TRUE(
        docTemplate->SetFrameAndViewClass(&ui::ChildFrame::classObject, &ListView::classObject));
    ui::Document* document = docTemplate->openDocumentFile(std::nullopt, true);
    ASSERT_NE(document, nullptr);
    EXPECT_NE(dynamic_cast<ListView*>(document->views().front()), nullptr);
    EXPECT_EQ(docTemplate->CreateFrame(&PageView::classObject, &PageView::classObject, nullptr),
              nullptr);
}

TEST_F(CInkDocTemplateTest, OpeningAFileReplacesTheChildShownBefore) {
    ui::Document* document = docTemplate->openDocumentFile(std::nullopt, true);
    ASSERT_NE(document, nullptr);
    // A QPointer turns null when its object is deleted, so it can be asked later whether the child
    // is gone.
    QPointer<ui::ChildFrame> first = main()->activeChild();
    ASSERT_NE(first, nullptr);

    // The same document comes back; only its window is new.
    ASSERT_EQ(docTemplate->openDocumentFile(std::string("/notes/a.nbk"), true), document);
    flushDeletes();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(document->views().size(), 1u);
    ASSERT_FALSE(app.recentFiles().empty());
    EXPECT_EQ(app.recentFiles().front(), "/notes/a.nbk");
    EXPECT_EQ(docTemplate->documents().size(), 1u);

    // A path too long for the list opens but is not listed cut short.
    const std::string deep = "/notes/" + std::string(260, 'n') + ".nbk";
    // The path has 7 + 260 + 4 = 271 characters. The open itself must still succeed, while the
    // list of recent files keeps just the earlier entry.
    ASSERT_EQ(docTemplate->openDocumentFile(deep, true), document);
    EXPECT_EQ(app.recentFiles(), std::vector<std::string>{"/notes/a.nbk"});
}

TEST_F(CInkDocTemplateTest, ChildShownBeforeLivesUntilTheOpenIsOver) {
    // The failing open comes first: its child survives, and the next round adds a fresh one to be
    // replaced.
    for (const bool opens : {false, true}) {
        ASSERT_NE(docTemplate->openDocumentFile(std::nullopt, true), nullptr);
        QPointer<ui::ChildFrame> shown = main()->activeChild();
        ASSERT_EQ(shown, docTemplate->lastFrame());
        // Starts as true, so that a hook that did not run would fail the check below.
        bool autoDeleteWhileOpening = true;
        // While the open runs, the shown child must not delete itself, since a failed open still
        // needs it. The lambda refers to locals of this round and is therefore cleared at the end
        // of it.
        g_duringOpen = [&] { autoDeleteWhileOpening = shown->m_bAutoDelete; };
        const bool opened = docTemplate->openDocumentFile(opens ? "/notes/a.nbk" : "/notes/bad.nbk",
                                                          true) != nullptr;
        EXPECT_EQ(opened, opens);
        EXPECT_FALSE(autoDeleteWhileOpening) << opens;
        ASSERT_NE(shown, nullptr) << opens;
        EXPECT_TRUE(shown->m_bAutoDelete) << opens;  // given back
        // A replaced child goes once the open is over.
        EXPECT_EQ(shown->isDestroyed(), opens);
        // Up to here a replaced child is destroyed as a window but still exists as an object,
        // which is why the checks above may read its members.
        flushDeletes();
        EXPECT_EQ(shown == nullptr, opens);
        g_duringOpen = nullptr;
    }
}

TEST_F(CInkDocTemplateTest, DocumentMadeUnseenIsMarkedEmbedded) {
    ASSERT_TRUE(
        docTemplate->SetFrameAndViewClass(&ui::ChildFrame::classObject, &PageView::classObject));
    // These templates are used directly and not added to the application. There are two because a
    // template reuses its document, and the second open would otherwise return the one already
    // marked.
    CInkDocTemplate inkTemplate(129, InkDoc::classObject, ui::ChildFrame::classObject,
                                PageView::classObject);
    auto* unseen = dynamic_cast<CInkAppDoc*>(inkTemplate.openDocumentFile(std::nullopt, false));
    ASSERT_NE(unseen, nullptr);
    EXPECT_TRUE(unseen->m_bEmbedded);

    CInkDocTemplate shownTemplate(129, InkDoc::classObject, ui::ChildFrame::classObject,
                                  PageView::classObject);
    auto* shown = dynamic_cast<CInkAppDoc*>(shownTemplate.openDocumentFile(std::nullopt, true));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->m_bEmbedded);
}

TEST_F(CInkDocTemplateTest, FailedOpenKeepsTheOldChild) {
    ui::Document* document = docTemplate->openDocumentFile(std::nullopt, true);
    ASSERT_NE(document, nullptr);
    QPointer<ui::ChildFrame> first = main()->activeChild();

    // Null reports the failed open, although the template still holds its document.
    EXPECT_EQ(docTemplate->openDocumentFile(std::string("/notes/bad.nbk"), true), nullptr);
    flushDeletes();
    EXPECT_NE(first, nullptr);
    ASSERT_EQ(docTemplate->documents().size(), 1u);
    EXPECT_EQ(document->views().size(), 1u);
    EXPECT_TRUE(app.recentFiles().empty());
}

TEST_F(CInkDocTemplateTest, NoFrameShowsTheMessageAndDropsANewDocument) {
    app.destroyMainWindow();
    EXPECT_EQ(docTemplate->openDocumentFile(std::nullopt, true), nullptr);
    ASSERT_EQ(script.messages().size(), 1u);
    // A document made for this open is dropped when no frame can be created. One that existed
    // before a failed open is kept, as the test above shows.
    EXPECT_EQ(docTemplate->documents().size(), 0u);
}

}  // namespace
