// The full-page editor over the main document: what a pad page allows,
// writing, the clipboard, labels, page commands, exports, the hand-over to
// Clipslate and how the editor looks.
#include "scrivo/views/CFullPageFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPrinter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/PageSize.h"
#include "platform/fs/TempFolders.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/tests/DrawingFixtures.h"
#include "scrivo/views/tests/SearchDocFixture.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

using F = CFullPageFrame;

class FullPageFrameTest : public viewstest::SearchDocFixture {
protected:
    void SetUp() override {
        SearchDocFixture::SetUp();
        RegisterFullPageFrameClass();
        work_ = doc_->GetFolderList()->find("Work").get();
        ASSERT_TRUE(work_);
        Lumora::Page page = work_->getPageSet().pageAt(0);
        page.addScribble(drawing::Line({{2.54f, 2.54f}, {5.08f, 2.54f}}));
        page.addScribble(drawing::Line({{2.54f, 5.08f}, {5.08f, 7.62f}}));
        frame_ = makeFrame(true);
        ASSERT_NE(frame_, nullptr);
        view_ = frame_->GetPageView();
        ASSERT_NE(view_, nullptr);
        showFolder("Work");
    }
    void TearDown() override {
        frame_.reset();
        QApplication::clipboard()->clear();
        SearchDocFixture::TearDown();
    }

    std::unique_ptr<CFullPageFrame> makeFrame(bool withView) {
        auto frame = std::make_unique<CFullPageFrame>();
        frame->resize(900, 700);
        ui::CreateContext context;
        context.newViewClass = withView ? &CInkPageView::classObject : nullptr;
        context.currentDoc = doc_.get();
        if (!frame->create(nullptr, 1, &context)) {
            return nullptr;
        }
        frame->initialUpdateFrame(false);
        return frame;
    }
    void showFolder(const char* name) {
        active_.number = 0;
        doc_->GetFolderList()->setActiveItem(name);  // false when active already
        ASSERT_EQ(doc_->GetActiveItem()->getName(), name);
        doc_->SetCurrentPageIndex(0);
        frame_->PageSetChanged(nullptr, 0, nullptr);
    }
    void showPad(int number) {
        active_.number = 1;
        PadList& pads = *doc_->GetPadList();
        pads.setActivePad(pads.findPadByLocation("Pad " + std::to_string(number)));
        ASSERT_TRUE(pads.getActivePad());
        doc_->SetCurrentPageIndex(0);
        frame_->PageSetChanged(nullptr, 0, nullptr);
    }
    bool enabled(unsigned id) {
        ui::CmdUI cmd(id);
        ui::updateCommandUI(*frame_, cmd);
        return cmd.enabled();
    }
    int checked(unsigned id) {
        ui::CmdUI cmd(id);
        ui::updateCommandUI(*frame_, cmd);
        return cmd.check();
    }
    void run(unsigned id) { ui::executeCommand(*frame_, id); }
    Lumora::Page page() { return frame_->GetCurrentPage(); }
    bool editButtonsShown() {
        return frame_->GetToolBar()->buttonAction(F::kSelectMode)->isVisible();
    }

    Lumora::Handle<ScrivelloFolder> work_;
    std::unique_ptr<CFullPageFrame> frame_;
    CInkPageView* view_ = nullptr;
};

}  // namespace

TEST_F(FullPageFrameTest, RegisteredByNameAndStartsSelecting) {
    EXPECT_EQ(ui::RuntimeClass::find("CFullPageFrame"), &CFullPageFrame::classObject);
    EXPECT_EQ(frame_->GetMode(), F::kSelecting);
    EXPECT_EQ(checked(F::kSelectMode), 1);
    EXPECT_NE(dynamic_cast<CQVAntiAliasPageDrawer*>(view_->GetPageDrawer()), nullptr);
    EXPECT_NE(dynamic_cast<F::CQVInkEnable*>(view_->GetInkEnable()), nullptr);
    EXPECT_EQ(page().scribbleCount(), 2);
    EXPECT_TRUE(frame_->IsEditable());
    EXPECT_TRUE(editButtonsShown());
}

TEST_F(FullPageFrameTest, APadPageIsReadOnlyButCopiesAndSelects) {
    run(F::ID_EDIT_SELECT_ALL);
    run(F::ID_EDIT_COPY);  // something to paste on a notebook page
    ASSERT_TRUE(enabled(F::ID_EDIT_PASTE));
    showPad(1);
    ASSERT_TRUE(frame_->IsPad());
    ASSERT_GT(page().scribbleCount(), 0);
    EXPECT_FALSE(editButtonsShown());
    // Where the pen was, the tool bar says why there is none.
    ASSERT_NE(frame_->GetReadOnlyHint(), nullptr);
    EXPECT_TRUE(frame_->GetReadOnlyHint()->isVisible());
    EXPECT_TRUE(enabled(F::ID_EDIT_SELECT_ALL));
    run(F::ID_EDIT_SELECT_ALL);
    ASSERT_FALSE(frame_->GetSelection().IsEmpty());
    for (const unsigned id : {F::kWriteMode, F::ID_EDIT_CUT, F::ID_EDIT_PASTE, F::ID_EDIT_CLEAR,
                              F::kInkColor, F::kInkWidth, F::kHighlight, F::kFirstNewPage,
                              F::kLastNewPage, F::kFirstRotate, F::kDeletePage}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (const unsigned id : {F::ID_EDIT_COPY, F::kSelectNone, F::kAllPagesMode}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    // Without the label the ink carries, the pad's label box offers nothing to run.
    ASSERT_NE(frame_->GetLabelCombo(), nullptr);
    EXPECT_EQ(frame_->GetLabelCombo()->count(), 1);
    EXPECT_EQ(frame_->GetLabelCombo()->itemData(0).toUInt(), F::kNoLabel);
    EXPECT_FALSE(enabled(F::kLabelCombo));
    EXPECT_FALSE(enabled(F::kNoLabel));
    run(F::kSelectNone);
    EXPECT_TRUE(frame_->GetSelection().IsEmpty());

    showFolder("Work");
    EXPECT_TRUE(editButtonsShown());
    EXPECT_TRUE(enabled(F::kWriteMode));
    EXPECT_FALSE(frame_->GetReadOnlyHint()->isVisible());
}

// A new page comes without the old page's selection; an empty notebook says
// how to add a page, and no stroke is taken where no page is.
TEST_F(FullPageFrameTest, ANewPageStartsCleanAndAnEmptyNotebookSaysHowToAddOne) {
    run(F::ID_EDIT_SELECT_ALL);
    ASSERT_FALSE(frame_->GetSelection().IsEmpty());
    run(F::kFirstNewPage);
    EXPECT_TRUE(frame_->GetSelection().IsEmpty());
    EXPECT_TRUE(frame_->GetSelectionRect().isEmpty());

    writeNotebook(home_.path() / "Notebooks" / "Empty.nbk", 0);
    ASSERT_TRUE(doc_->GetFolderList()->addFolder("Empty"));
    showFolder("Empty");
    run(F::kWriteMode);
    EXPECT_NE(frame_->GetNoPageNotice().find("New Page"), std::string::npos);
    EXPECT_FALSE(frame_->IsWriteMode());
    EXPECT_FALSE(enabled(F::kWriteMode));
    EXPECT_FALSE(frame_->AddStroke({{100, 100}, {200, 300}}));
    run(F::kFirstNewPage);
    EXPECT_TRUE(frame_->HasPages());
    EXPECT_TRUE(frame_->IsWriteMode());
}

TEST_F(FullPageFrameTest, ADragWritesOneUndoableScribbleAndModesClearTheSelection) {
    EXPECT_TRUE(frame_->AddStroke({{100, 100}, {200, 300}}));  // in selecting mode too
    ASSERT_EQ(page().scribbleCount(), 3);
    const Lumora::BoundingBox box = page().scribbleAt(2).bound();
    EXPECT_FLOAT_EQ(box.lx(), 2.54f);
    EXPECT_FLOAT_EQ(box.uy(), 7.62f);
    ASSERT_TRUE(work_->getHistory()->undo());
    EXPECT_EQ(page().scribbleCount(), 2);

    run(F::ID_EDIT_SELECT_ALL);
    ASSERT_FALSE(frame_->GetSelection().IsEmpty());
    run(F::kWriteMode);
    EXPECT_EQ(frame_->GetMode(), F::kWriting);
    EXPECT_TRUE(frame_->GetSelection().IsEmpty());
    EXPECT_EQ(checked(F::kWriteMode), 1);

    // A drag in the view is one stroke, one command, one undo step.
    frame_->show();
    QApplication::processEvents();
    view_->OnLButtonDown({40, 40});
    view_->OnMouseMove({60, 50}, true);
    view_->OnMouseMove({80, 70}, true);
    view_->OnLButtonUp({90, 80});
    EXPECT_EQ(page().scribbleCount(), 3);
    ASSERT_TRUE(work_->getHistory()->undo());
    EXPECT_EQ(page().scribbleCount(), 2);

    frame_->GetSelection().SelectInBox(page(), work_, {-100, -100, 100, 100});
    run(F::kSelectMode);
    EXPECT_TRUE(frame_->GetSelection().IsEmpty());
    EXPECT_EQ(frame_->GetMode(), F::kSelecting);
}

TEST_F(FullPageFrameTest, CopyAndPasteRoundTripAtTheSameCoordinates) {
    ASSERT_TRUE(frame_->SelectInRect({90, 90, 210, 110}));  // the first line
    ASSERT_EQ(frame_->GetSelection().GetCount(), 1);
    const Lumora::BoundingBox copied = frame_->GetSelection().GetBounds();
    run(F::ID_EDIT_COPY);
    EXPECT_TRUE(ui::clipboardImage().has_value());  // the page view draws a bitmap
    run(F::kWriteMode);

    run(F::ID_EDIT_PASTE);
    EXPECT_EQ(frame_->GetMode(), F::kSelecting);
    ASSERT_EQ(page().scribbleCount(), 3);
    ASSERT_EQ(frame_->GetSelection().GetCount(), 1);
    EXPECT_EQ(frame_->GetSelection().GetItems().front()->index, 2);
    for (const Lumora::BoundingBox& box :
         {frame_->GetSelection().GetBounds(), page().scribbleAt(2).bound()}) {
        EXPECT_NEAR(box.lx(), copied.lx(), 1e-4);
        EXPECT_NEAR(box.ly(), copied.ly(), 1e-4);
        EXPECT_NEAR(box.ux(), copied.ux(), 1e-4);
        EXPECT_NEAR(box.uy(), copied.uy(), 1e-4);
    }
    ASSERT_TRUE(work_->getHistory()->undo());
    EXPECT_EQ(page().scribbleCount(), 2);

    // Without a page view the copy has no picture.
    QApplication::clipboard()->clear();
    std::unique_ptr<CFullPageFrame> bare = makeFrame(false);
    ASSERT_NE(bare, nullptr);
    Lumora::Page shown = page();
    bare->GetSelection().SelectScribbles(shown, Lumora::Handle<DataModelItem>(work_), shown);
    bare->OnEditCopy();
    EXPECT_TRUE(ui::isClipboardFormatAvailable(CSelectionSet::kScribblesFormat));
    EXPECT_FALSE(ui::clipboardImage().has_value());
}

TEST_F(FullPageFrameTest, UnreadableClipboardInkShowsTheMessageAndChangesNothing) {
    const QByteArray good = [&] {
        Lumora::Page shown = page();
        CSelectionSet selection;
        selection.SelectScribbles(shown, shown);
        return selection.CreateScribblesClipboardData();
    }();
    const QByteArray cases[] = {
        QByteArray("not ink at all"),
        good.left(good.size() / 2),                       // cut short
        QByteArray::fromHex("0000000bffffffff7fffffff"),  // a huge count
    };
    ui::UiScript script;
    std::size_t shown = 0;
    for (const QByteArray& bytes : cases) {
        ui::DataSource source;
        source.cacheData(CSelectionSet::kScribblesFormat, bytes);
        ui::setClipboard(source);
        run(F::kWriteMode);
        run(F::ID_EDIT_PASTE);
        ASSERT_EQ(script.messages().size(), ++shown) << bytes.toHex().toStdString();
        EXPECT_EQ(script.messages().back(), zoq::platform::resourceString(F::kBadClipboardString));
        EXPECT_EQ(page().scribbleCount(), 2);
        EXPECT_FALSE(work_->getHistory()->canUndo());
        EXPECT_EQ(frame_->GetMode(), F::kSelecting);
    }
    EXPECT_FALSE(ReadPastedInk(cases[0]).readable);
    EXPECT_TRUE(ReadPastedInk(good).readable);
}

TEST_F(FullPageFrameTest, TheNoLabelCommandWithTwoScribblesOnlyReselects) {
    ASSERT_NE(frame_->GetLabelCombo(), nullptr);
    // A notebook's box offers no label and every label type.
    EXPECT_EQ(frame_->GetLabelCombo()->itemData(0).toUInt(), F::kNoLabel);
    EXPECT_GT(frame_->GetLabelCombo()->count(), 1);
    Lumora::Page shown = page();
    Lumora::Scribble first = shown.scribbleAt(0);
    drawing::AddAttribute(first, Lumora::makeHandle<Lumora::ToDoAttribute>("milk", 0));
    run(F::ID_EDIT_SELECT_ALL);
    ASSERT_EQ(frame_->GetSelection().GetCount(), 2);
    run(F::kNoLabel);
    EXPECT_FALSE(work_->getHistory()->canUndo());
    EXPECT_EQ(frame_->GetSelection().GetCount(), 2);
    EXPECT_TRUE(frame_->GetSelection().FindLabel(nullptr));
}

TEST_F(FullPageFrameTest, RecognitionAlternativesNeedBothLabelSettings) {
    CScrivoPrefs::CLabelsPrefs& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    labels.SetMarrinAltCount(3);
    struct Case {
        int marrinText;
        int recognize;
        int alternatives;
    } cases[] = {{1, 1, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        labels.SetLabelType(CScrivoPrefs::CLabelsPrefs::LabelType(
            "To Do", "lumora.util.ToDoAttribute", 0, 1, c.marrinText, c.recognize));
        EXPECT_EQ(CFullPageFrame::RecognitionAlternatives("lumora.util.ToDoAttribute"),
                  c.alternatives)
            << c.marrinText << c.recognize;
    }
    EXPECT_EQ(CFullPageFrame::RecognitionAlternatives("lumora.util.Nothing"), 0);
}

TEST_F(FullPageFrameTest, PageCommandsAreOneUndoStepEach) {
    const int pages = work_->getPageSet().pageCount();
    run(F::kFirstNewPage + 1);  // a letter page at the current index
    ASSERT_EQ(work_->getPageSet().pageCount(), pages + 1);
    EXPECT_EQ(work_->getPageSet().pageAt(0).getPageSize(), Lumora::PageSize::_letterSize);
    EXPECT_EQ(work_->getPageSet().pageAt(0).scribbleCount(), 0);
    run(F::kDeletePage);
    EXPECT_EQ(work_->getPageSet().pageCount(), pages);
    run(F::kFirstRotate);
    EXPECT_TRUE(work_->getHistory()->canUndo());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(work_->getHistory()->undo());
    }
    EXPECT_EQ(work_->getPageSet().pageCount(), pages);
    EXPECT_EQ(work_->getPageSet().pageAt(0).scribbleCount(), 2);
}

// A stroke written at one point of the view lands at one page position,
// however the page being written came to be shown: the view's mapping follows
// the page, not the notebook the view showed before.
TEST_F(FullPageFrameTest, AStrokeLandsAtTheSamePagePositionOnEveryNewPage) {
    for (const char* name : {"Empty", "Blank"}) {
        writeNotebook(home_.path() / "Notebooks" / (std::string(name) + ".nbk"), 0);
        ASSERT_TRUE(doc_->GetFolderList()->addFolder(name));
    }
    frame_->show();
    QApplication::processEvents();
    run(F::kWriteMode);
    const auto strokeAt = [this](QPoint from, QPoint to) {
        view_->OnLButtonDown(from);
        view_->OnMouseMove(to, true);
        view_->OnLButtonUp(to);
        const int count = page().scribbleCount();
        return count > 0 ? page().scribbleAt(count - 1).bound() : Lumora::BoundingBox();
    };
    const QPoint from(60, 80);
    const QPoint to(240, 200);
    run(F::kFirstNewPage + 1);  // a letter page in a notebook that has pages
    const Lumora::BoundingBox expected = strokeAt(from, to);
    ASSERT_GT(expected.width(), 1.0f);

    struct Way {
        const char* name;
        const char* notebook;
        std::function<void()> reach;
    };
    const std::vector<Way> ways = {
        {"an empty notebook shown in this page view", "Empty",
         [&] {
             showFolder("Empty");
             run(F::kFirstNewPage + 1);
         }},
        {"an empty notebook shown in a new page view", "Blank",
         [&] {
             showFolder("Blank");
             frame_ = makeFrame(true);
             view_ = frame_->GetPageView();
             frame_->show();
             QApplication::processEvents();
             run(F::kWriteMode);
             run(F::kFirstNewPage + 1);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.reach();
        ASSERT_EQ(doc_->GetActiveItem()->getName(), way.notebook);
        ASSERT_EQ(doc_->GetPageSet().pageCount(), 1);
        const Lumora::BoundingBox landed = strokeAt(from, to);
        EXPECT_NEAR(landed.lx(), expected.lx(), 0.05f);
        EXPECT_NEAR(landed.ly(), expected.ly(), 0.05f);
        EXPECT_NEAR(landed.width(), expected.width(), 0.05f);
        EXPECT_NEAR(landed.height(), expected.height(), 0.05f);
        showFolder("Work");
    }
}

// A page the notebook file holds but that cannot be read is shown as damaged,
// saying which notebook, which page and what is wrong, and takes no ink; the
// pages around it stay usable, and a save keeps the damaged page's bytes.
TEST_F(FullPageFrameTest, ADamagedPageSaysSoAndTakesNoInk) {
    const fs::path path = home_.path() / "Notebooks" / "Torn.nbk";
    {
        Lumora::CachedPageSet set;
        for (int i = 0; i < 3; ++i) {
            Lumora::Page page;
            page.addScribble(drawing::Line({{2.54f, 2.54f}, {5.08f, 2.54f + float(i)}}));
            set.addPage(page);
        }
        Lumora::FileStorage storage(path.string());
        set.writeToStorage(storage, nullptr);
    }
    const auto middleOffset = [&] {
        Lumora::FileStorage storage(path.string());
        const Lumora::CachedPageSet set(storage, nullptr);
        return Lumora::CachedPage(set.pageAt(1), false).getFileOffset();
    };
    const std::int32_t offset = middleOffset();
    ASSERT_GT(offset, 0);
    {
        // The middle page's scribble count becomes a negative long-form count.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write("\xFF\x80\x00\x00\x00", 5);
    }
    const auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string damaged = bytes();
    ASSERT_TRUE(doc_->GetFolderList()->addFolder("Torn"));
    showFolder("Torn");
    frame_->show();
    QApplication::processEvents();
    run(F::kWriteMode);

    frame_->GoToIndex(1);
    const std::string said = frame_->GetPageDamage();
    EXPECT_NE(said.find("Torn"), std::string::npos) << said;
    EXPECT_NE(said.find('2'), std::string::npos) << said;
    EXPECT_NE(said.find("Negative number of scribbles"), std::string::npos) << said;
    EXPECT_FALSE(frame_->IsWriteMode());
    EXPECT_FALSE(frame_->AddStroke({{100, 100}, {200, 300}}));
    for (const unsigned id : {F::kWriteMode, F::ID_EDIT_PASTE, F::kFirstRotate}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    view_->OnLButtonDown({40, 40});
    view_->OnMouseMove({80, 70}, true);
    view_->OnLButtonUp({90, 80});
    view_->grab();  // paints the damaged page
    EXPECT_EQ(bytes(), damaged);

    for (const int readable : {0, 2}) {
        frame_->GoToIndex(readable);
        EXPECT_EQ(frame_->GetPageDamage(), "") << readable;
        EXPECT_TRUE(frame_->IsWriteMode()) << readable;
        EXPECT_TRUE(frame_->AddStroke({{100, 100}, {200, 300}})) << readable;
        EXPECT_EQ(page().scribbleCount(), 2) << readable;
    }
    ASSERT_TRUE(doc_->GetFolderList()->find("Torn").get()->save());
    Lumora::FileStorage storage(path.string());
    const Lumora::CachedPageSet saved(storage, nullptr);
    ASSERT_EQ(saved.pageCount(), 3);
    EXPECT_NE(Lumora::pageDamage(saved.pageAt(1)), "");
    EXPECT_EQ(saved.pageAt(0).scribbleCount(), 2);
    EXPECT_EQ(saved.pageAt(2).scribbleCount(), 2);
}

// File > Print and File > Print Preview reach the page view's printing:
// the current page, or in the preview every page, through Qt's printer.
TEST_F(FullPageFrameTest, PrintAndPrintPreviewWriteThePagesToPdf) {
    struct Case {
        unsigned command;
        int pages;
    };
    const int count = work_->getPageSet().pageCount();
    // Print offers the current page; the preview shows them all.
    for (const Case& c : {Case{57607, 1}, Case{57609, count}}) {
        SCOPED_TRACE(c.command);
        const std::string pdf =
            (home_.path() / ("page-" + std::to_string(c.command) + ".pdf")).string();
        ui::UiScript script;
        script.answerPrint([&](ui::PrintDialog& dialog) {
            dialog.printer().setOutputFormat(QPrinter::PdfFormat);
            dialog.printer().setOutputFileName(QString::fromStdString(pdf));
            return ui::IDOK;
        });
        ASSERT_TRUE(enabled(c.command));
        run(c.command);
        EXPECT_EQ(drawing::PdfPageCount(pdf), c.pages);
    }
}

TEST_F(FullPageFrameTest, ExportingThePageSuggestsTheNotebookAndPageNumber) {
    ui::UiScript script;
    ASSERT_TRUE(enabled(F::kExportPage));
    run(F::kExportPage);
    ASSERT_EQ(script.fileDialogs().size(), 1u);
    EXPECT_EQ(fs::path(script.fileDialogs()[0].fileName).filename(), "Work_1");
}

TEST_F(FullPageFrameTest, ClipslateGetsTheTemplatesArgumentsAndAHandedOverFile) {
    const zoq::test::TempDir root;
    fs::create_directories(root / "bin");
    fs::copy_file(RECORD_ARGS, root / "bin" / "Clipslate");
    const zoq::test::ScopedEnv install("ZOQ_INSTALL_ROOT", root.path().string());
    const fs::path record = root / "args.txt";
    const zoq::test::ScopedEnv out("RECORD_ARGS_OUT", record.string());
    auto readArgs = [&] {
        std::string line = zoq::test::waitForFileText(record, std::chrono::seconds(5));
        line = line.substr(0, line.find('\n'));
        fs::remove(record);
        std::vector<std::string> args;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t bar = line.find('|', at);
            args.push_back(
                line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            at = bar == std::string::npos ? line.size() + 1 : bar + 1;
        }
        return args;
    };
    ui::UiScript script;
    run(F::ID_EDIT_SELECT_ALL);
    ASSERT_TRUE(enabled(F::kSendToClipslate));

    // No launch-list value: "Clipslate.exe /file" names the installed program.
    run(F::kSendToClipslate);
    std::vector<std::string> args = readArgs();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], (root / "bin" / "Clipslate").string());
    EXPECT_EQ(args[1], "/file");
    const fs::path file = args[2];
    EXPECT_EQ(file.parent_path(), zoq::platform::handOffFolder());
    EXPECT_EQ(file.filename().string().rfind("INK", 0), 0u);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const PastedInk ink = ReadPastedInk(QByteArray(bytes.data(), qsizetype(bytes.size())));
    ASSERT_TRUE(ink.page);
    EXPECT_EQ(ink.page->scribbleCount(), 2);

    // A value is split by the Windows rules and never reaches a shell.
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, F::kLaunchListKey);
    key.setString(F::kClipslateValue, "Clipslate.exe /file \"a b\" ; rm -rf x $(true)");
    run(F::kSendToClipslate);
    args = readArgs();
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end() - 1),
              (std::vector<std::string>{"/file", "a b", ";", "rm", "-rf", "x", "$(true)"}));
    EXPECT_TRUE(script.messages().empty());

    // A program that cannot start is reported.
    key.setString(F::kClipslateValue, "NoSuchViewer.exe /file");
    run(F::kSendToClipslate);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], zoq::platform::resourceString(F::kClipslateFailedString));
}

// Renders the editor with a highlighted and a labelled scribble, in
// selecting and in writing mode, and probes the pixels; the pictures land in
// $ZOQ_SHOT_DIR when it is set.
TEST_F(FullPageFrameTest, RendersHighlightsLabelsAndTheSelection) {
    // To-do ink in red (a colour reference: red in the low byte).
    CScrivoPrefs::CLabelsPrefs& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    labels.SetLabelType(CScrivoPrefs::CLabelsPrefs::LabelType(
        "To Do", Lumora::ToDoAttribute::className, 0x0000FF, 1, 0, 0));
    frame_->InstallPageDrawer();
    Lumora::Page shown = page();
    Lumora::Scribble second = shown.scribbleAt(1);
    drawing::AddAttribute(second, Lumora::makeHandle<Lumora::ToDoAttribute>("milk", 0));
    drawing::AddHighlight(shown, {2.0f, 2.0f, 6.0f, 3.2f}, Lumora::Color(255, 255, 0));
    frame_->show();
    frame_->GetZoomBox()->setCurrentIndex(5);  // 100%, no fitting
    view_->SetZoom(1.0f);
    static_cast<CQVAntiAliasPageDrawer*>(view_->GetPageDrawer())->SetAntiAliasing(false);
    QApplication::processEvents();
    const char* shots = std::getenv("ZOQ_SHOT_DIR");
    auto save = [&](const char* name) {
        if (shots != nullptr) {
            frame_->grab().save(QDir(shots).filePath(name));
        }
    };
    QImage image = view_->renderToImage();
    // 1 cm is 37.8 pixels at 96 dpi: the highlight around the first line.
    EXPECT_EQ(image.pixelColor(80, 85), QColor(255, 255, 0));
    EXPECT_EQ(image.pixelColor(150, 96), QColor(Qt::black));
    // The labelled line takes its label type's colour: (2.54, 5.08) to (5.08, 7.62) cm.
    EXPECT_EQ(image.pixelColor(145, 241), QColor(255, 0, 0));
    save("editor-selecting.png");

    run(F::ID_EDIT_SELECT_ALL);
    QApplication::processEvents();
    save("editor-selected.png");
    run(F::kWriteMode);
    QApplication::processEvents();
    save("editor-writing.png");
    image = view_->renderToImage();
    EXPECT_EQ(image.pixelColor(150, 96), QColor(Qt::black));
}
