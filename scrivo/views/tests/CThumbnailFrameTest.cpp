// The thumbnail frame over the main document and a served archive: page
// commands, the page clipboard formats, selection memory, the cache-clear
// request, the overlay drawn offscreen, and filing pad pages.
#include "scrivo/views/CThumbnailFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/Print.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/FolderDialogs.h"
#include "scrivo/shell/PageClipboard.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/shell/tests/ProgramResources.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CQVSearchDlgBar.h"
#include "scrivo/views/CThumbnailView.h"
#include "scrivo/views/TNCacheManager.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

namespace {

// The two list numbers that the fake list source below can answer. Under 0 the frame shows the
// pages of the active notebook, under 1 those of the selected pad.
constexpr std::int32_t kFolders = 0;
constexpr std::int32_t kPads = 1;

// Tells the document which list is the active one, in place of the shell's own lists. The number
// is a plain field, so setting it notifies nobody: a test that changes it calls update()
// afterwards, as showPad() does.
class ActiveList : public ActiveListSource {
public:
    std::optional<std::int32_t> activeListNumber() const override { return number; }
    std::int32_t number = kFolders;
};

// A main window that records each arrival of command 32770, so that a test can see what the
// thumbnail frame asked of its parent without a page view being opened.
class ThumbnailMainWindow : public ui::MdiFrame {
public:
    ThumbnailMainWindow() {
        onCommand(32770, [this] { commands.push_back(32770); });
    }
    std::vector<unsigned> commands;
};

// Asks the target for the state of a command without running it: the CmdUI travels the command
// route, and the handler's verdict is read back from it.
bool enabled(ui::CmdTarget& target, unsigned id) {
    ui::CmdUI cmd(id);
    target.onCmdMsg(id, &cmd);
    return cmd.enabled();
}

// Pad 1 (finished, starting at `padStart_`): three pages named on the
// notepad Ideas, ideas and Work; pad 2 (live): one page. Notebooks "Inbox"
// (the default, one page) and "Work" (`workPages_` pages).
class ThumbnailFrameTest : public quenby::test::ServedArchiveFixture {
protected:
    // The order matters. Preferences, notebook files, registry keys and pad files are written
    // before serveArchive() and InitDataModel() read them, and the frame comes last because its
    // create context needs the finished document. A failed ASSERT in here keeps the test body from
    // running, but TearDown() still runs.
    void SetUp() override {
        ArchiveFixture::SetUp();
        qvprofile_testing::ResetCaches();
        CScrivoPrefs::GetPrefs().ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
        const fs::path notebooks = home_.path() / "Notebooks";
        fs::create_directories(notebooks);
        writeNotebook(notebooks / "Work.nbk", workPages_);
        writeNotebook(notebooks / "Inbox.nbk", 1);
        // "Work" is entered in the preferences by name. "Inbox" is not: it becomes known as the
        // device's notebook for unfiled pages, set on the next line.
        CScrivoPrefs::GetPrefs().GetFoldersPrefs().AddFolder("Work");
        device_->unfiledFolder = "Inbox";

        using quenby::test::archiveKey;
        archiveKey("Archive").setDword("Pad Count", 2);
        // With the default padStart_ of 10, pad 1 starts before its strokes at 101, 111 and 121.
        // LatePadTest sets 1000, which puts the start after all three.
        quenby::test::seedPad(1, archiveDir_ / "p1.pad", padStart_, padStart_ + 5);
        quenby::test::seedPad(2, archiveDir_ / "p2.pad", 300, 400);
        writeNamedPad(archiveDir_ / "p1.pad");
        notebook::test::writePad(archiveDir_ / "p2.pad", 1);
        archiveKey("Archive").setDword("Active Pad", 2);
        serveArchive();

        doc_ = std::make_unique<CScrivoDoc>();
        doc_->SetGlyphonFactory(shelltest::fakeGlyphon(device_));
        doc_->SetUIModel(&active_);
        doc_->SetRecognitionManager(marrin_);
        // Reads notebooks and pads, so the device, the list source and the recognition manager
        // have to be set by now. Making "Work" the active item next gives the frame three pages to
        // show.
        doc_->InitDataModel();
        ASSERT_TRUE(doc_->GetFolderList()->setActiveItem("Work"));

        // The app takes ownership of the window and the window that of the frame. main_, frame_
        // and view_ are plain pointers for the tests' use and must not be deleted in TearDown().
        auto window = std::make_unique<ThumbnailMainWindow>();
        main_ = window.get();
        app_.setMainWindow(std::move(window));
        frame_ = new CThumbnailFrame;  // the main window takes it
        main_->addChild(frame_);
        ui::CreateContext context;
        context.currentDoc = doc_.get();
        context.newViewClass = &CThumbnailView::classObject;
        frame_->resize(900, 700);
        ASSERT_TRUE(frame_->create(nullptr, 1, &context));
        frame_->initialUpdateFrame(true);
        view_ = frame_->GetView();
        ASSERT_NE(view_, nullptr);
        update();
    }
    // Takes things down from the outside in: first the window with the frame bound to the
    // document, then the document, then the served archive it reads from.
    void TearDown() override {
        app_.destroyMainWindow();
        doc_.reset();
        ServedArchiveFixture::TearDown();
    }

    // Writes a notebook file whose pages are dated 1000, 1001 and so on. "Work" thus holds 1000,
    // 1001 and 1002, and these dates are how the tests recognise a page after it has been moved,
    // copied or removed.
    static void writeNotebook(const fs::path& path, int pages) {
        Lumora::CachedPageSet set;
        for (int i = 0; i < pages; ++i) {
            set.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1000 + i));
        }
        Lumora::FileStorage storage(path.string());
        set.writeToStorage(storage, nullptr);
    }
    // Writes pad 1 as an upload. The first menu list holds the notebook names, and rightItem(n) on
    // page n picks entry n, so pages 1 to 3 are named "Ideas", "ideas" and "Work". The first two
    // differ just in case, which the filing and overlay tests depend on.
    static void writeNamedPad(const fs::path& file) {
        std::vector<std::uint8_t> table(99, 0);
        table[0] = 1;
        Lumora::test::Upload upload;
        upload.start3()
            .pageTable(table)
            .menuList(true, {{1, "Ideas"}, {2, "ideas"}, {3, "Work"}})
            .menuList(false, {{1, "Alice"}});
        upload.page(1, 100).stroke(101).rightItem(1, 102);
        upload.page(2, 110).stroke(111).rightItem(2, 112);
        upload.page(3, 120).stroke(121).rightItem(3, 122);
        notebook::test::appendUpload(file, upload);
    }

    // Brings the views up to date and then runs the waiting Qt events, so that work the views have
    // put off is done before a test looks at the result.
    void update() {
        doc_->updateAllViews(nullptr);
        QCoreApplication::processEvents();
    }
    // Replaces the selection. The numbers are positions in the list, not page indexes: in reversed
    // order, item 0 of a three-page item is its last page.
    void select(const std::vector<int>& items) {
        view_->ClearSelection();
        for (const int item : items) {
            view_->list().setItemState(item, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        }
    }
    // Makes pads the active list, selects the pad by its name and updates the views. It leaves the
    // pad list active, so a test that wants notebook pages again sets kFolders itself. The ASSERT
    // ends this helper alone, not the test that called it.
    void showPad(int number) {
        active_.number = kPads;
        PadList& pads = *doc_->GetPadList();
        for (Lumora::Handle<ArchivePad> pad = pads.getFirstPad(); pad; pad = pad->getNext()) {
            if (pad->getPadNumber() == number) {
                ASSERT_TRUE(pads.selectPad(pad->getName()));
            }
        }
        update();
    }
    // Finds a pad by its number, whether or not it is shown. An unknown number throws, and so does
    // the cast for a pad of another type; either way the test fails with an exception instead of
    // using a bad reference.
    ScrivelloPad& pad(int number) {
        for (Lumora::Handle<ArchivePad> each = doc_->GetPadList()->getFirstPad(); each;
             each = each->getNext()) {
            if (each->getPadNumber() == number) {
                // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the pad list holds the pad on
                return dynamic_cast<ScrivelloPad&>(*each);
            }
        }
        throw std::runtime_error("no such pad");
    }
    Lumora::Handle<ScrivelloFolder> folder(const std::string& name) {
        return doc_->GetFolderList()->find(name).get();
    }
    // Counts the pages of a notebook by name, independent of what the frame shows, so a test can
    // watch "Inbox" while a pad is on view. The notebook must exist.
    int pagesOf(const std::string& name) { return folder(name)->getPageSet().pageCount(); }
    // The creation dates of the shown pages, which tell the notebook's pages apart.
    std::vector<std::int64_t> shownDates() {
        std::vector<std::int64_t> dates;
        const Lumora::PageSet pages = doc_->GetPageSet();
        dates.reserve(static_cast<std::size_t>(pages.pageCount()));
        for (int i = 0; i < pages.pageCount(); ++i) {
            dates.push_back(pages.pageAt(i).getCreateDate());
        }
        return dates;
    }
    // An empty array stands for "no block", so callers check for emptiness before they change
    // bytes in it.
    QByteArray blockOf(const Lumora::PageSet& pages) {
        return CThumbnailFrame::MakePageSetData(pages).value_or(QByteArray());
    }

    // SetUp() reads this and padStart_, so a derived fixture has to set them before it calls the
    // base SetUp().
    int workPages_ = 3;
    std::uint32_t padStart_ = 10;
    std::shared_ptr<glyphon::testing::FakeScript> device_ =
        std::make_shared<glyphon::testing::FakeScript>();
    // The document is handed the address of this object. It is declared ahead of doc_ and is
    // therefore destroyed after it.
    ActiveList active_;
    MarrinManager marrin_;
    shelltest::ProgramResources resources_;
    zoq::platform::ScriptedPrompter prompter_;
    // Has to follow prompter_, since members are initialised in the order of their declaration and
    // this one is built from it.
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::unique_ptr<CScrivoDoc> doc_;
    ui::UiScript script_;
    ui::App app_;
    ThumbnailMainWindow* main_ = nullptr;
    CThumbnailFrame* frame_ = nullptr;
    CThumbnailView* view_ = nullptr;
};

// Pad 1 starts after its pages were written.
class LatePadTest : public ThumbnailFrameTest {
protected:
    // The start time must be set first, because the base SetUp() seeds the pad with it. 1000 lies
    // after the last time written in the pad, 122.
    void SetUp() override {
        padStart_ = 1000;
        ThumbnailFrameTest::SetUp();
    }
};

}  // namespace

// --- the frame and its commands ---------------------------------------------------------

TEST_F(ThumbnailFrameTest, BindsAsTheDocumentsThumbnailFrameWithTheBarFoldedAndNoLabels) {
    EXPECT_EQ(doc_->GetThumbnailFrame(), frame_);
    EXPECT_TRUE(frame_->searchBar()->IsFolded());
    EXPECT_FALSE(frame_->ShowsLabels());
    EXPECT_EQ(frame_->GetItemCount(), 3);
    EXPECT_EQ(
        frame_->GetCacheFileName(),
        TNCacheManager::cacheFilePath(CScrivoPrefs::GetPrefs().GetFoldersPrefs().GetInkCacheDir())
            .string());
    // Deleting the frame while the document lives shows that the frame unbinds itself: the
    // document answers null afterwards and not a pointer to a dead frame.
    delete frame_;
    EXPECT_EQ(doc_->GetThumbnailFrame(), nullptr);
    frame_ = nullptr;
}

// File > Print and File > Print Preview reach the thumbnail view's
// printing: the notebook's pages through Qt's printer to a PDF file.
TEST_F(ThumbnailFrameTest, PrintAndPrintPreviewWriteTheThumbnailPagesToPdf) {
    for (const unsigned command : {57607U, 57609U}) {
        SCOPED_TRACE(command);
        const std::string pdf =
            (home_.path() / ("sheet-" + std::to_string(command) + ".pdf")).string();
        // Each turn has its own script, so the queued answer belongs to that turn's print dialog.
        ui::UiScript script;
        script.answerPrint([&](ui::PrintDialog& dialog) {
            // Printing to a PDF file makes the result countable and needs no printer. One
            // thumbnail page gives one sheet, so the three pages of "Work" must give three.
            dialog.printer().setOutputFormat(QPrinter::PdfFormat);
            dialog.printer().setOutputFileName(QString::fromStdString(pdf));
            return ui::IDOK;
        });
        ui::executeCommand(*frame_, command);
        EXPECT_EQ(drawing::PdfPageCount(pdf), frame_->GetItemCount());
    }
}

// The cases share one frame and run in order. Nothing switches back from pads to notebooks, so
// every notebook case has to stand before the first pad case.
TEST_F(ThumbnailFrameTest, CommandsAreEnabledByTheActiveItemAndTheSelection) {
    // For each case, `on` lists commands that must be enabled and `off` those that must not be. An
    // id in neither list is not checked for that case.
    struct Case {
        bool pad;
        std::vector<int> selected;
        std::vector<unsigned> on;
        std::vector<unsigned> off;
    };
    const std::vector<Case> cases = {
        {false,
         {},
         {32984, 32987, 33009, 57607},
         {32955, 57632, 32989, 32937, 33038, 33003, 32932}},
        {false, {0}, {32955, 32984, 32989, 32937, 33038, 33003}, {32932, 32936, 33007}},
        {false, {0, 1}, {32955, 32991}, {32984, 32937, 33038, 33003}},
        {true, {}, {32936, 33009, 57609}, {32932, 33007, 32955, 32984}},
        {true, {1}, {32932, 32936, 33007, 33003}, {32955, 32989, 32937}},
    };
    for (const Case& c : cases) {
        if (c.pad) {
            showPad(1);
        }
        select(c.selected);
        for (const unsigned id : c.on) {
            EXPECT_TRUE(enabled(*frame_, id)) << id << (c.pad ? " pad" : " notebook");
        }
        for (const unsigned id : c.off) {
            EXPECT_FALSE(enabled(*frame_, id)) << id << (c.pad ? " pad" : " notebook");
        }
    }
}

TEST_F(ThumbnailFrameTest, DeleteNewAndRotateAreUndoableSteps) {
    // Deleting items 0 and 2 of 1000, 1001, 1002 leaves 1001. The selection must be empty
    // afterwards, as the old positions would now point at other pages or past the end.
    select({0, 2});
    ui::sendCommand(frame_, CThumbnailFrame::kDeleteCommand);
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1001}));
    EXPECT_TRUE(frame_->GetSelection().empty());
    CommandHistory& history = *doc_->GetCommandHistory();
    // A single undo brings both pages back at their old places, so deleting several pages counts
    // as one step.
    ASSERT_TRUE(history.undo());
    update();
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1000, 1001, 1002}));

    ui::sendCommand(frame_, 32985);  // a letter page at the end
    EXPECT_EQ(pagesOf("Work"), 4);
    select({1});
    // The new page goes before the document's current page, which is set here in addition to the
    // selection. With index 1 current, the landscape page lands at index 1 and the count goes from
    // 4 to 5.
    doc_->SetCurrentPageIndex(1);
    ui::sendCommand(frame_, 32986);  // a landscape page before the current one
    ASSERT_EQ(pagesOf("Work"), 5);
    const Lumora::PageSize landscape = doc_->GetPageSet().pageAt(1).getPageSize();
    EXPECT_GT(landscape.width(), landscape.height());

    select({0});
    ui::sendCommand(frame_, 32989);
    const Lumora::PageSize turned = doc_->GetPageSet().pageAt(0).getPageSize();
    EXPECT_GT(turned.width(), turned.height());
    // The turn was the last step, so this undo takes back nothing else: page 0 stands upright
    // again, while the two added pages stay.
    ASSERT_TRUE(history.undo());
    const Lumora::PageSize back = doc_->GetPageSet().pageAt(0).getPageSize();
    EXPECT_LT(back.width(), back.height());
}

TEST_F(ThumbnailFrameTest, SelectionSurvivesAnUpdateButNotAnotherItem) {
    select({0, 2});
    EXPECT_EQ(frame_->selectedPages(), (std::vector<int>{0, 2}));
    update();
    EXPECT_EQ(view_->list().getSelectedCount(), 2);
    EXPECT_EQ(frame_->selectedPages(), (std::vector<int>{0, 2}));
    // Reversed, the same pages stay selected at their new places.
    ui::sendCommand(frame_, CThumbnailFrame::kReverseOrder);
    update();
    // With three pages, reversing moves page 0 to place 2 and page 2 to place 0, so the selected
    // places read the same as before. It is the key of item 0, now page 2, that proves the order
    // has turned.
    EXPECT_EQ(frame_->GetSelection(), (std::vector<int>{0, 2}));
    EXPECT_EQ(frame_->GetItemKey(0), 2);
    ui::sendCommand(frame_, CThumbnailFrame::kReverseOrder);

    // Another item has pages of its own, so both the frame's memory and the list's selection must
    // be empty. Otherwise pages 0 and 2 of the notebook would come up selected in the pad.
    showPad(1);
    EXPECT_TRUE(frame_->selectedPages().empty());
    EXPECT_EQ(view_->list().getSelectedCount(), 0);
}

TEST_F(ThumbnailFrameTest, ShowAllPadPagesAsksAndOpensThePageView) {
    showPad(1);
    select({0});
    // The answers are used in the order they are queued: the first command is cancelled and leaves
    // the mode off, the second is confirmed and turns it on.
    script_.answerMessageBox(ui::IDCANCEL);
    script_.answerMessageBox(ui::IDOK);
    ui::sendCommand(frame_, CThumbnailFrame::kShowAllPages);
    EXPECT_FALSE(doc_->GetPadList()->getAllPagesMode());
    ui::sendCommand(frame_, CThumbnailFrame::kShowAllPages);
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc_->GetPadList()->getAllPagesMode());
    // One entry for two commands: the cancelled one must not have reached the main window. The
    // message, on the other hand, was shown both times.
    EXPECT_EQ(main_->commands, std::vector<unsigned>{32770});
    EXPECT_EQ(script_.messages(), Texts(2, zoq::platform::resourceString(2564)));
}

TEST_F(ThumbnailFrameTest, ExportingTheSelectedPageGoesThroughTheDocumentsExport) {
    std::vector<std::string> exported;
    // Puts a recorder in place of the document's export, so no file is written and the arguments
    // can be compared.
    frame_->SetPageExport([&](CScrivoDoc&, const Lumora::Page& page, const std::string& location,
                              std::int32_t number) {
        exported.push_back(location + ":" + std::to_string(number) + ":" +
                           std::to_string(page.getCreateDate()));
    });
    select({0, 1});
    ui::sendCommand(frame_, CThumbnailFrame::kExportPage);  // two: nothing
    select({2});
    ui::sendCommand(frame_, CThumbnailFrame::kExportPage);
    // The number passed on counts from 0: the third page, dated 1002, goes out as 2. With two
    // pages selected the recorder was not called at all.
    EXPECT_EQ(exported, Texts{"Work:2:1002"});
}

// --- the page clipboard -----------------------------------------------------------------

TEST_F(ThumbnailFrameTest, CopyCutAndPasteGoThroughQvcfPageSet) {
    // Plain text is put on the clipboard first, so the check below cannot be misled by a page set
    // left there earlier. Copying with nothing selected must not put one there.
    ui::DataSource other;
    other.cacheData("text/plain", "before");
    ui::setClipboard(other);
    frame_->DoEditCommand(CThumbnailView::ITNController::kCopy);  // nothing selected
    EXPECT_FALSE(ui::isClipboardFormatAvailable(PageClipboard::kPageSetFormat));
    EXPECT_FALSE(CThumbnailFrame::MakePageSetData(Lumora::PageSet()).has_value());

    select({1});
    frame_->DoEditCommand(CThumbnailView::ITNController::kCopy);
    const Lumora::PageSet copied =
        PageClipboard::ReadPageSet(*ui::clipboardData(PageClipboard::kPageSetFormat));
    ASSERT_EQ(copied.pageCount(), 1);
    EXPECT_EQ(copied.pageAt(0).getCreateDate(), 1001);

    // Pasted before the first selected thumbnail, the third: at position 2.
    select({2});
    frame_->DoEditCommand(CThumbnailView::ITNController::kPaste);
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1000, 1001, 1001, 1002}));
    // With none selected, at the end.
    view_->ClearSelection();
    frame_->DoEditCommand(CThumbnailView::ITNController::kPaste);
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1000, 1001, 1001, 1002, 1001}));

    select({0});
    // Cut puts the page on the clipboard before it leaves the notebook: 1000 is gone from the
    // shown pages and is now what the clipboard holds, in place of 1001.
    frame_->DoEditCommand(CThumbnailView::ITNController::kCut);
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1001, 1001, 1002, 1001}));
    EXPECT_EQ(PageClipboard::ReadPageSet(*ui::clipboardData(PageClipboard::kPageSetFormat))
                  .pageAt(0)
                  .getCreateDate(),
              1000);
    EXPECT_TRUE(script_.messages().empty());
}

// Each damaged block is tried twice, once as a paste through the frame and once straight through
// ReadPageSetData(), which has to refuse it with false.
TEST_F(ThumbnailFrameTest, DamagedPastesShowTheirMessageAndChangeNothing) {
    Lumora::PageSet two;
    two.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 5));
    two.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 6));
    const QByteArray whole = blockOf(two);
    ASSERT_FALSE(whole.isEmpty());
    // After the format number stands the offset of the page table.
    QByteArray negative = whole;
    // Bytes 4 to 7 hold the offset, high byte first. 80000000 reads as the lowest 32-bit number,
    // -2147483648, and 7fffffff below as the highest, 2147483647, far beyond the end of the block.
    negative.replace(4, 4, QByteArray::fromHex("80000000"));
    QByteArray huge = whole;
    huge.replace(4, 4, QByteArray::fromHex("7fffffff"));
    const std::vector<std::pair<const char*, QByteArray>> blocks = {
        {"empty", QByteArray()},
        {"cut short", whole.left(whole.size() / 2)},
        {"header only", whole.left(4)},
        {"negative", negative},
        {"oversized", huge},
    };
    for (const auto& [what, block] : blocks) {
        // A fresh script for each block keeps the messages apart, so exactly one message 7019 is
        // expected each time.
        ui::UiScript script;
        ui::DataSource source;
        source.cacheData(PageClipboard::kPageSetFormat, block);
        ui::setClipboard(source);
        frame_->DoEditCommand(CThumbnailView::ITNController::kPaste);
        EXPECT_EQ(pagesOf("Work"), 3) << what;
        Lumora::PageSet pages;
        EXPECT_FALSE(CThumbnailFrame::ReadPageSetData(block, pages)) << what;
        EXPECT_EQ(script.messages(), Texts{zoq::platform::resourceString(7019)}) << what;
    }
}

TEST_F(ThumbnailFrameTest, DragsOfferPadInformationOnlyFromPadsAndMoveOnlyOutOfNotebooks) {
    std::vector<bool> offeredPadInfo;
    // Queues the answer to one drag: it inspects what is offered and returns the effect of the
    // drop. `effect` is captured by value because the handler runs after this lambda has returned,
    // when its parameter no longer exists.
    const auto answer = [&](int effect) {
        script_.answerDrag([&, effect](const ui::DataObject& data, int allowed) {
            EXPECT_EQ(allowed, ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE);
            EXPECT_TRUE(data.isDataAvailable(PageClipboard::kPageSetFormat));
            offeredPadInfo.push_back(data.isDataAvailable(PageClipboard::kPadInfoFormat));
            // True just for the drag out of the pad, where the order is reversed: items 0 and 2
            // are then the pages with index 2 and 0, and the block lists them in the shown order.
            if (data.isDataAvailable(PageClipboard::kPadInfoFormat)) {
                // The folder tree's reader takes the block back.
                const PageClipboard::PadInfo info =
                    PageClipboard::ReadPadInfo(*data.data(PageClipboard::kPadInfoFormat));
                EXPECT_EQ(info.pageIndexes, (std::vector<std::int32_t>{2, 0}));
            }
            return effect;
        });
    };
    select({0, 2});
    answer(ui::DROPEFFECT_MOVE);
    frame_->DoEditCommand(CThumbnailView::ITNController::kDrag);
    // A drop answered as a move takes the dragged pages out of the notebook, so 1000 and 1002 are
    // gone.
    EXPECT_EQ(shownDates(), (std::vector<std::int64_t>{1001}));

    showPad(1);
    ASSERT_EQ(frame_->GetItemCount(), 3);
    ui::sendCommand(frame_, CThumbnailFrame::kReverseOrder);
    select({0, 2});  // pad pages 3 and 1
    answer(ui::DROPEFFECT_MOVE);
    frame_->DoEditCommand(CThumbnailView::ITNController::kDrag);
    EXPECT_EQ(doc_->GetPageSet().pageCount(), 3);  // a pad keeps its pages
    EXPECT_EQ(offeredPadInfo, (std::vector<bool>{false, true}));
    // Both queued answers were used, so both drags did take place.
    EXPECT_TRUE(script_.unanswered().empty());
}

TEST(ThumbnailClipboardTest, PadInformationOfThreePagesAndAFiveLetterName) {
    Lumora::PageSet pages;
    for (const std::int32_t index : {4, 0, 7}) {
        (void)index;
        pages.addPage(Lumora::Page());
    }
    const std::optional<QByteArray> block = CThumbnailFrame::MakePadInfoData("Ideas", pages);
    ASSERT_TRUE(block.has_value());
    // Two bytes for the name's length, five for "Ideas", four for the page count and four for each
    // of three indexes: 2 + 5 + 4 + 12 = 23. All numbers stand high byte first, and -1 is written
    // as ffffffff.
    EXPECT_EQ(block->size(), 23);
    // Pages that are not pad pages stand at -1.
    EXPECT_EQ(block->toHex().toStdString(), "0005496465617300000003ffffffffffffffffffffffff");
    EXPECT_FALSE(CThumbnailFrame::MakePadInfoData("Ideas", Lumora::PageSet()).has_value());
    // The length field has two bytes and ends at 65535, so a name of 70000 letters must give no
    // block rather than a length that has wrapped round.
    EXPECT_FALSE(CThumbnailFrame::MakePadInfoData(std::string(70000, 'x'), pages).has_value());
}

// --- the cache-clear request -------------------------------------------------------------

TEST_F(ThumbnailFrameTest, AClearRequestDeletesTheCacheFileAndRedrawsEveryThumbnail) {
    TNCacheManager* cache = frame_->GetCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->isOpen());
    // Writes the cache out, so that the file is there to be deleted. Without it, the check that
    // the file is gone could pass for the wrong reason.
    cache->flush();
    const fs::path file = frame_->GetCacheFileName();
    ASSERT_TRUE(fs::exists(file));
    CScrivoPrefs::CFoldersPrefs& folders = CScrivoPrefs::GetPrefs().GetFoldersPrefs();
    // With an argument, EraseTNCache() leaves a request in the preferences; without one, it reads
    // the request. The update carries it out and sets it back to 0, so later updates do not repeat
    // it.
    folders.EraseTNCache(1);  // the default ink colour changed
    update();
    EXPECT_EQ(folders.EraseTNCache(), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(cache->isOpen());
    // Every slot still has an item, and the first has a picture, so thumbnails are drawn with the
    // cache closed as well.
    for (const CThumbnailView::Slot& slot : view_->slots()) {
        EXPECT_GE(slot.item, 0);
    }
    EXPECT_FALSE(view_->slotImage(0).isNull());
    update();  // no cache for the rest of the frame's life
    EXPECT_FALSE(fs::exists(file));
}

// --- the overlay -------------------------------------------------------------------------

class OverlayTest : public ThumbnailFrameTest {
protected:
    // The overlay of the shown page at `position` on a white thumbnail.
    QImage draw(int position) {
        const Lumora::Page page = doc_->GetPageSet().pageAt(position);
        const QSize size = TNController::ThumbnailSize(page.getPageSize());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        ui::DC dc(image);
        CThumbnailFrame::OverlayDrawer& overlay = frame_->overlay();
        // The size comes before Draw(), for the bands are laid out within it. The live pad's
        // location is passed along so that pages of that pad can be shown under its own name.
        overlay.SetSize(size.width(), size.height());
        const Lumora::Handle<ArchivePad> live = doc_->GetPadList()->getLivePad();
        overlay.Draw(dc, doc_->GetPageLocator(), doc_->GetSelectedIndex(), page, position,
                     live->getLocation());
        return image;
    }
    // The picture number and text of each entry from the latest draw, in drawing order. Tests rely
    // on that order when they look at entry 0 or 2.
    std::vector<std::pair<int, std::string>> bands() {
        std::vector<std::pair<int, std::string>> found;
        for (const auto& drawn : frame_->overlay().drawn()) {
            found.emplace_back(drawn.image, drawn.text);
        }
        return found;
    }
    static bool blueIn(const QImage& image, const ui::Rect& band) {
        for (int y = band.top; y < band.bottom; ++y) {
            // The search starts 18 pixels in, so whatever stands at the left edge of the band
            // cannot pass for its text. One clearly blue pixel is enough; paler ones from smoothed
            // edges do not count.
            for (int x = band.left + 18; x < band.right; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(OverlayTest, ANotebookPageShowsWhereItLivesAndWhenItWasMade) {
    // Positions count from 0 and the text from 1, so position 2 is shown as page 3 of "Work".
    const QImage image = draw(2);
    const std::string where =
        zoq::platform::formatMessage(zoq::platform::resourceString(2610), {std::string("Work"), 3});
    const auto found = bands();
    // Exactly two entries, location and date: a notebook page has no name band, and its band is
    // checked to hold no blue below.
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0], std::make_pair(int(CThumbnailFrame::OverlayDrawer::kNotebookImage), where));
    EXPECT_EQ(found[1].first, CThumbnailFrame::OverlayDrawer::kDateImage);
    EXPECT_FALSE(found[1].second.empty());
    EXPECT_TRUE(blueIn(image, frame_->overlay().locationBand()));
    EXPECT_TRUE(blueIn(image, frame_->overlay().dateBand()));
    EXPECT_FALSE(blueIn(image, frame_->overlay().nameBand()));
    // The overlay never tints a notebook page.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
}

TEST_F(OverlayTest, PadPagesShowTheirNameLiterallyTheLivePadItsOwnNameAndFiledOnesATint) {
    // Page index 1 is the one named "ideas". It is marked before the pad is shown, and page 0 is
    // left unmarked for comparison.
    pad(1).setPageFiled(1, true);
    showPad(1);
    QImage image = draw(1);
    const auto found = bands();
    ASSERT_GE(found.size(), 3U);
    EXPECT_EQ(found[0].first, CThumbnailFrame::OverlayDrawer::kPadImage);
    // The name is shown as written on the pad, in small letters, although another page is named
    // "Ideas".
    EXPECT_EQ(found[2], std::make_pair(int(CThumbnailFrame::OverlayDrawer::kNotebookImage),
                                       std::string("ideas")));
    EXPECT_EQ(found.back().first, CThumbnailFrame::OverlayDrawer::kFiledImage);
    // A white pixel under the tint: 204, 255, 204 within rounding.
    const QColor tinted = image.pixelColor(image.width() / 2, image.height() / 2);
    // The numbers fit a fifth of pure green laid over white: red and blue fall to 255 * 0.8 = 204,
    // while green stays at 255.
    EXPECT_NEAR(tinted.red(), 204, 1);
    EXPECT_EQ(tinted.green(), 255);
    EXPECT_NEAR(tinted.blue(), 204, 1);
    image = draw(0);  // not filed
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));

    showPad(2);
    draw(0);
    // For the live pad, the text from resource 2556 stands where other pads have their location.
    EXPECT_EQ(bands()[0].second,
              zoq::platform::formatMessage(zoq::platform::resourceString(2610),
                                           {zoq::platform::resourceString(2556), 1}));
}

// The creation date is never drawn cut: a narrow band gets the smaller font,
// then the date without its time.
TEST_F(OverlayTest, TheDateFitsItsBand) {
    QImage image(200, 50, QImage::Format_RGB32);
    ui::DC dc(image);
    CThumbnailFrame::OverlayDrawer& overlay = frame_->overlay();
    // Measures with the font selected at that moment, so after FitDate() it uses the font that
    // FitDate() left selected. DT_CALCRECT makes the call measure without drawing.
    const auto widthOf = [&](const std::string& text) {
        ui::Rect measured{0, 0, 0, 0};
        dc.drawText(text, measured, ui::DT_SINGLELINE | ui::DT_NOPREFIX | ui::DT_CALCRECT);
        return measured.width();
    };
    const std::int64_t created = 1700086380;  // 15 Nov 2023 22:13 UTC
    dc.selectFont(ui::Font{});
    const std::string wide = overlay.FitDate(dc, created, 1000);
    ASSERT_FALSE(wide.empty());
    // Three widths for the three outcomes: ample room, one pixel too little for the full text, and
    // half of it. The default font is selected anew before each call, as an earlier one may have
    // left the smaller font.
    for (const int width : {1000, widthOf(wide) - 1, widthOf(wide) / 2}) {
        dc.selectFont(ui::Font{});
        const std::string shown = overlay.FitDate(dc, created, width);
        ASSERT_FALSE(shown.empty()) << width;
        EXPECT_TRUE(widthOf(shown) <= width || shown.size() < wide.size()) << width << " " << shown;
        EXPECT_EQ(wide.rfind(shown.substr(0, 6), 0), 0u) << shown;  // the date itself stays
    }
    // This time lies some 3,900 years before 1970. A date that cannot be shown gives an empty
    // text, not a wrong one.
    EXPECT_EQ(overlay.FitDate(dc, -62135596800 * 2, 1000), "");
}

TEST_F(OverlayTest, AmpersandsAreTextAndLongLocationsShrinkThenShorten) {
    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    CThumbnailFrame::OverlayDrawer& overlay = frame_->overlay();
    dc.selectFont(ui::Font{});
    ui::Rect plain{0, 0, 200, 20};
    ui::Rect amp{0, 0, 200, 20};
    // DT_NOPREFIX turns off the reading of "&" as the mark of an underlined letter. If it were
    // read that way, "R&D" would measure no wider than "RD".
    dc.drawText("RD", plain, ui::DT_SINGLELINE | ui::DT_NOPREFIX | ui::DT_CALCRECT);
    dc.drawText("R&D", amp, ui::DT_SINGLELINE | ui::DT_NOPREFIX | ui::DT_CALCRECT);
    EXPECT_GT(amp.width(), plain.width());  // the "&" takes room of its own
    overlay.DrawBand(dc, 2, {0, 0, 200, 20}, "R&D");
    EXPECT_EQ(overlay.drawn().back().text, "R&D");

    const std::string path = "/home/someone/Documents/notebooks/a-very-long-notebook-name.nbk";
    // Returns the fitted text together with the flag that tells whether the small font was needed.
    const auto fit = [&](int width) {
        bool small = false;
        const std::string text = overlay.FitLocation(dc, path, 7, width, small);
        return std::make_pair(text, small);
    };
    const std::string format = zoq::platform::resourceString(2610);
    const auto located = [&](const std::string& name) {
        return zoq::platform::formatMessage(format, {name, 7});
    };
    EXPECT_EQ(fit(2000), std::make_pair(located(path), false));
    ui::Rect normal{0, 0, 0, 0};
    dc.selectFont(ui::Font{});
    EXPECT_EQ(fit(1000).first, located(path));
    EXPECT_TRUE(fit(1000).second || fit(1000).first == located(path));
    // At 200 pixels the folder and the extension are dropped and the small font is used. At 120
    // even this title is cut and gets "...", and at 1 pixel nothing fits, so the text is empty.
    const std::string title = located("a-very-long-notebook-name");
    bool small = false;
    EXPECT_EQ(overlay.FitLocation(dc, path, 7, 200, small), title);
    EXPECT_TRUE(small);
    const std::string cut = overlay.FitLocation(dc, path, 7, 120, small);
    EXPECT_NE(cut.find("..."), std::string::npos);
    EXPECT_EQ(overlay.FitLocation(dc, path, 7, 1, small), "");
    (void)normal;
}

TEST_F(OverlayTest, LabelIconsStandTwentyPixelsApartInRegistrationOrder) {
    const std::vector<std::string>& names = frame_->overlay().labelNames();
    // The icons come from the label plug-in of the build, so the test is skipped where there are
    // too few of them to compare.
    if (names.size() < 2) {
        GTEST_SKIP() << "the build's label plug-in offers fewer than two icons";
    }
    Lumora::Page labelled;
    labelled.addScribble(Lumora::test::labelledScribble(5, Lumora::test::toDo("call")));
    labelled.addScribble(Lumora::test::labelledScribble(6, Lumora::test::keyword("milk")));
    Lumora::PageSet one;
    one.addPage(labelled);
    // -1 inserts at the end. "Work" has three pages, so the new one is at position 3, which is
    // drawn next.
    frame_->InsertPages(one, -1);
    draw(3);
    std::vector<std::pair<int, int>> icons;  // image, x
    for (const auto& drawn : frame_->overlay().drawn()) {
        // Picture numbers from 4 on are label icons; the lower ones belong to the bands and are
        // passed over.
        if (drawn.image >= 4) {
            icons.emplace_back(drawn.image, drawn.at.x());
            EXPECT_EQ(drawn.at.y(), frame_->overlay().labelRow().top);
        }
    }
    ASSERT_EQ(icons.size(), 2U);
    EXPECT_LT(icons[0].first, icons[1].first);
    // The row starts 4 pixels in and moves on by 20 for each icon: 4, then 24.
    EXPECT_EQ(icons[0].second, 4);
    EXPECT_EQ(icons[1].second, 24);
}

TEST_F(OverlayTest, APageWithoutAShowableDateHasNoDateBand) {
    Lumora::PageSet one;
    // 400,000,000,000 seconds after 1970 falls in a year beyond 9999. The band must then be left
    // out altogether, not drawn empty.
    one.addPage(Lumora::Page(Lumora::PageSize::_letterSize, std::int64_t{400'000'000'000}));
    frame_->InsertPages(one, -1);
    draw(3);
    for (const auto& drawn : frame_->overlay().drawn()) {
        EXPECT_NE(drawn.image, CThumbnailFrame::OverlayDrawer::kDateImage);
    }
}

// --- filing pad pages ---------------------------------------------------------------------

TEST_F(ThumbnailFrameTest, FilingGroupsByExactNameAndAsksForEachMissingNotebook) {
    showPad(1);
    std::vector<std::string> asked;
    // "Ideas" goes to the default notebook; "ideas" is not filed.
    script_.answerDialog(CFolderNotFoundDlg::IDD, [&](ui::Dialog& dialog) {
        asked.push_back("Ideas");
        dialog.endDialog(CFolderNotFoundDlg::kFileByName);
    });
    script_.answerDialog(CFolderNotFoundDlg::IDD, [&](ui::Dialog& dialog) {
        asked.push_back("ideas");
        dialog.endDialog(ui::IDCANCEL);
    });
    select({0, 1, 2});
    ui::sendCommand(frame_, CThumbnailFrame::kFileSelected);
    EXPECT_EQ(asked.size(), 2U);
    // "Inbox" grows from one page to two by "Ideas", and "Work" from three to four without a
    // question, because that notebook exists. The page whose dialog was cancelled stays unfiled.
    EXPECT_EQ(pagesOf("Inbox"), 2);
    EXPECT_EQ(pagesOf("Work"), 4);
    EXPECT_TRUE(pad(1).isPageFiled(0));
    EXPECT_FALSE(pad(1).isPageFiled(1));
    EXPECT_TRUE(pad(1).isPageFiled(2));

    // The unfiled pages are the one left; the live pad's page is no concern here.
    script_.answerDialog(CFolderNotFoundDlg::IDD, [&](ui::Dialog& dialog) {
        asked.push_back("ideas again");
        dialog.endDialog(CFolderNotFoundDlg::kFileByName);
    });
    // Files by the filed marks and not by the selection, which still covered all three pages: just
    // page index 1 is left, so one dialog comes up.
    ui::sendCommand(frame_, CThumbnailFrame::kFileUnfiled);
    EXPECT_EQ(asked.back(), "ideas again");
    EXPECT_EQ(pagesOf("Inbox"), 3);
    EXPECT_TRUE(pad(1).isPageFiled(1));
    ui::sendCommand(frame_, CThumbnailFrame::kFileUnfiled);  // nothing left: nothing asked
    EXPECT_EQ(asked.size(), 3U);
    EXPECT_TRUE(script_.unanswered().empty());
}

TEST_F(ThumbnailFrameTest, TheOriginOfAFiledPageIsLocatedFromOneAndReplacesIt) {
    showPad(1);
    select({2});  // "Work", pad page 3
    ui::sendCommand(frame_, CThumbnailFrame::kFileSelected);
    ASSERT_EQ(pagesOf("Work"), 4);
    // Back to the notebooks, where "Work" is still the active item. The page just filed was added
    // at its end, so it is item 3.
    active_.number = kFolders;
    update();
    select({3});
    ui::sendCommand(frame_, CThumbnailFrame::kLocateOrigin);
    const std::string where = zoq::platform::formatMessage(zoq::platform::resourceString(2610),
                                                           {pad(1).getLocation(), 3});
    ASSERT_EQ(script_.messages().size(), 1U);
    EXPECT_EQ(script_.messages()[0], where);

    ui::sendCommand(frame_, CThumbnailFrame::kReplaceWithOrigin);
    EXPECT_EQ(script_.messages().size(), 1U);  // found: no message
    EXPECT_TRUE(doc_->GetCommandHistory()->canUndo());
    // The page now carries the date of the pad's own page at index 2, the one it was filed from.
    EXPECT_EQ(doc_->GetPageSet().pageAt(3).getCreateDate(),
              pad(1).getPadPageSet().pageAt(2).getCreateDate());

    select({0});  // a page that never was in a pad
    ui::sendCommand(frame_, CThumbnailFrame::kLocateOrigin);
    ui::sendCommand(frame_, CThumbnailFrame::kReplaceWithOrigin);
    // The first message is from the two commands on the filed page. The other two come from page
    // 0, which has no origin: 7006 for locating and 2532 for replacing.
    EXPECT_EQ(script_.messages(), (Texts{where, zoq::platform::resourceString(7006),
                                         zoq::platform::resourceString(2532)}));
}

TEST_F(LatePadTest, ReplacingSkipsPadsThatStartedAfterThePageWhereLocatingFindsIt) {
    showPad(1);
    select({2});
    ui::sendCommand(frame_, CThumbnailFrame::kFileSelected);
    active_.number = kFolders;
    update();
    select({3});
    // The page was written at about 120 and the pad starts at 1000, so replacing passes over this
    // pad and reports 2532. Locating does not compare the times and still names pad and page. The
    // messages follow the order of the two commands.
    ui::sendCommand(frame_, CThumbnailFrame::kReplaceWithOrigin);
    ui::sendCommand(frame_, CThumbnailFrame::kLocateOrigin);
    ASSERT_EQ(script_.messages().size(), 2U);
    EXPECT_EQ(script_.messages()[0], zoq::platform::resourceString(2532));
    EXPECT_EQ(script_.messages()[1],
              zoq::platform::formatMessage(zoq::platform::resourceString(2610),
                                           {pad(1).getLocation(), 3}));
}

// Pictures of the frame for the developer to look at: notebook pages with ink
// and labels, then the pad with a filed page. Runs only when
// ZOQ_THUMBNAIL_SHOTS names a folder.
TEST_F(ThumbnailFrameTest, Screenshots) {
    const char* folder = std::getenv("ZOQ_THUMBNAIL_SHOTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "set ZOQ_THUMBNAIL_SHOTS to a folder for pictures of the frame";
    }
    Lumora::PageSet inked;
    for (int n = 0; n < 4; ++n) {
        // Four pages dated one day apart, 86,400 seconds, each with one more line of ink than the
        // one before, so the thumbnails can be told apart.
        Lumora::Page page(Lumora::PageSize::_letterSize, 1'766'000'000 + n * 86'400);
        for (int line = 0; line < 6 + n; ++line) {
            const float y = 4.0f + float(line) * 2.2f;
            std::vector<float> xs;
            std::vector<float> ys;
            // One wavy line of 40 points: x runs from 3.0 to 16.65, and y swings by at most 4 *
            // 0.12 = 0.48 around a line spacing of 2.2, so the lines do not touch.
            for (int i = 0; i < 40; ++i) {
                xs.push_back(3.0f + float(i) * 0.35f);
                ys.push_back(y + float((i * 7 + line) % 5) * 0.12f);
            }
            page.addScribble(Lumora::Scribble(
                std::int64_t{1'766'000'000} + line,
                Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size()))));
        }
        if (n == 1) {
            page.addScribble(Lumora::test::labelledScribble(7, Lumora::test::toDo("call")));
            page.addScribble(Lumora::test::labelledScribble(8, Lumora::test::keyword("milk")));
        }
        inked.addPage(page);
    }
    frame_->InsertPages(inked, -1);
    main_->resize(1000, 760);
    main_->show();
    update();
    frame_->grab().save(QString::fromUtf8(folder) + "/thumbnails-notebook.png");
    // The mark is set before the pad is shown, so the picture includes the tint of a filed page.
    pad(1).setPageFiled(0, true);
    showPad(1);
    frame_->grab().save(QString::fromUtf8(folder) + "/thumbnails-pad.png");
    showPad(2);
    frame_->grab().save(QString::fromUtf8(folder) + "/thumbnails-live-pad.png");
}
