/*
 * Tests the document that stands between the views and the lists of pages. It answers from the
 * list whose number the UI model gives as active, turns read failures into messages, and passes
 * changes of the pad list on to its views. The fixture hands scripted lists over to the document
 * and keeps plain pointers to drive them, while a shared log records the order in which they go.
 * The upload tests put a scripted device behind the document through a factory. Two further groups
 * use the program's own UI model and the server item's fixed extent.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/glyphon/tests/FakeGlyphon.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/CScrivoSrvrItem.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/uimodel/UIEntity.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;

namespace {

class FakeUIModel : public ActiveListSource {
public:
    std::optional<std::int32_t> activeListNumber() const override { return active; }
    // Empty means that no entity is active; a number need not belong to a registered list.
    std::optional<std::int32_t> active;
};

// A list with scripted pages; notes its destruction in `deleted`.
class FakeList : public DataModelType {
public:
    // `deleted` may be null, and then the destruction goes unrecorded. Otherwise the log must
    // outlive the list, since the destructor writes to it.
    FakeList(std::string name, std::vector<std::string>* deleted)
        : name_(std::move(name)), deleted_(deleted) {}
    ~FakeList() override {
        if (deleted_ != nullptr) {
            deleted_->push_back(name_);
        }
    }
    // `fail` is expected to throw, so the exception leaves through the same call as a real read
    // failure. If it returns normally, the pages are still given.
    Lumora::PageSet getPageSet() const override {
        if (fail) {
            fail();
        }
        return pages;
    }
    PageLocator getPageLocator() const override { return {}; }
    Lumora::ScribbleAttributeIndex getIndex() const override { return {}; }
    std::int32_t getCurrentPage() const override { return current; }
    // Takes an index without a range check, which lets tests put the list on a page that does not
    // exist.
    void setCurrentPage(std::int32_t page) override { current = page; }

    Lumora::PageSet pages;
    std::int32_t current = 0;
    std::function<void()> fail;

private:
    std::string name_;
    std::vector<std::string>* deleted_;
};

// Stands in for the pad list: counts archive reads, keeps its listeners and
// notes in the deletion log when one stops listening.
class FakePadList : public FakeList, public ArchiveMirror {
public:
    // The log goes both to the base, for the destruction, and to this class, for the end of
    // listening. Unlike the base, removeListener does not test it for null, so a pad list needs a
    // log.
    FakePadList(std::string name, std::vector<std::string>* deleted)
        : FakeList(std::move(name), deleted), log_(deleted) {}
    void updateFromArchive() override { ++archiveReads; }
    void addListener(PadListListener* listener) override { listeners.push_back(listener); }
    // Writes "unheard" even if the listener was not registered, so the entry proves the call and
    // not a successful removal.
    void removeListener(PadListListener* listener) override {
        std::erase(listeners, listener);
        log_->push_back("unheard");
    }
    // Every kind of change once.
    void changeEverything() {
        // Makes five calls to each listener, which is where the five updates expected of each view
        // come from. A listener must not add or remove listeners meanwhile, as that would
        // invalidate the loop's iterators.
        for (PadListListener* listener : listeners) {
            listener->padAdded({});
            listener->livePadChanged({});
            listener->activePadChanged({});
            listener->padChanged({});
            listener->padRemoved({});
        }
    }

    int archiveReads = 0;
    std::vector<PadListListener*> listeners;

private:
    std::vector<std::string>* log_;
};

class CountingView : public ui::View {
public:
    // Stores whether the update was a plain redraw, so one vector comparison checks both the
    // number of updates and their arguments.
    void onUpdate(ui::View* sender, long hint, ui::Object* object) override {
        updates.push_back(sender == nullptr && hint == 0 && object == nullptr);
    }
    std::vector<bool> updates;  // true for an update with no sender and no hint
};

class CInkAppDocTest : public ::testing::Test {
protected:
    CInkAppDocTest() {
        auto folders = std::make_unique<FakeList>("folders", &deleted);
        auto pads = std::make_unique<FakePadList>("pads", &deleted);
        auto search = std::make_unique<FakeList>("search", &deleted);
        // The plain pointers are taken before the moves below, which leave the unique_ptrs empty.
        padList = pads.get();
        searchList = search.get();
        document->RegisterList(CInkAppDoc::kFolderList, std::move(folders));
        document->RegisterList(CInkAppDoc::kPadList, std::move(pads));
        document->RegisterList(CInkAppDoc::kSearchList, std::move(search));
        document->SetUIModel(&model);
        document->SetGlyphonFactory(nullptr);
    }

    ui::UiScript script;
    FakeUIModel model;
    std::vector<std::string> deleted;
    // Declared after `model` and `deleted` and therefore destroyed before them: the document holds
    // a pointer to the model, and its lists write to the log as they go.
    std::unique_ptr<CInkAppDoc> document = std::make_unique<CInkAppDoc>();
    // Borrowed from the document: invalid once the document is reset or another pad list is
    // registered under the same number.
    FakePadList* padList = nullptr;
    FakeList* searchList = nullptr;
};

TEST_F(CInkAppDocTest, NoActiveEntityGivesTheFallbacks) {
    EXPECT_EQ(document->GetPageSet().pageCount(), 0);
    EXPECT_EQ(document->GetCurrentPageIndex(), -1);
    EXPECT_FALSE(document->GetActiveItem());
    document->SetCurrentPageIndex(4);
    // The index 4 went nowhere: without an active entity, setting a page does not fall back on the
    // pad list.
    EXPECT_EQ(padList->current, 0);
    EXPECT_EQ(document->GetCurrentPage().getPageSize(), Lumora::PageSize::_letterSize);

    model.active = 7;  // no list under that number
    EXPECT_EQ(document->GetCurrentPageIndex(), -1);
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(CInkAppDocTest, AnswersFromTheActiveEntitysList) {
    searchList->pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1234));
    searchList->pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 5678));
    model.active = CInkAppDoc::kSearchList;
    searchList->current = 1;
    EXPECT_EQ(document->GetPageSet().pageCount(), 2);
    EXPECT_EQ(document->GetCurrentPage().getCreateDate(), 5678);
    document->SetCurrentPageIndex(0);
    EXPECT_EQ(searchList->current, 0);
    EXPECT_EQ(padList->current, 0);
}

TEST_F(CInkAppDocTest, IndexOutsideThePagesGivesANewLetterPage) {
    searchList->pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1234));
    model.active = CInkAppDoc::kSearchList;
    // The set has one page, so its sole valid index is 0: 1 lies just past the end and -1 before
    // the start.
    for (const std::int32_t index : {1, -1}) {
        searchList->current = index;
        // A new page (time 0 stands for now), not one of the set.
        const Lumora::Page page = document->GetCurrentPage();
        EXPECT_NE(page.getCreateDate(), 1234) << index;
        // For a page it does not hold, indexOf gives the page count, here 1.
        EXPECT_EQ(searchList->pages.indexOf(page), 1) << index;
        EXPECT_EQ(page.getPageSize(), Lumora::PageSize::_letterSize) << index;
    }
}

TEST_F(CInkAppDocTest, ReadFailuresShowTheirMessageAndGiveAnEmptySet) {
    // The message is followed by the reason.
    const struct {
        std::function<void()> fail;
        const char* expected;
    } cases[] = {
        {[] { throw Lumora::IOException("disk"); }, "Pages could not be read.\n\ndisk"},
        {[] { throw Lumora::InkException("ink"); }, "Pages are damaged.\n\nink"},
        {[] { throw Lumora::FileFormatException("format"); }, "Pages are damaged.\n\nformat"},
    };
    ASSERT_TRUE(zoq::platform::currentResources() != nullptr);
    model.active = CInkAppDoc::kPadList;
    // With a page in the list, a count of 0 can come from the failed read alone and not from an
    // empty list.
    padList->pages.addPage(Lumora::Page());
    for (const auto& c : cases) {
        padList->fail = c.fail;
        EXPECT_EQ(document->GetPageSet().pageCount(), 0);
        ASSERT_FALSE(script.messages().empty());
        EXPECT_EQ(script.messages().back(), c.expected);
    }
    // One message for each of the three failing reads, with none added by the checks between them.
    EXPECT_EQ(script.messages().size(), 3u);
}

TEST_F(CInkAppDocTest, ListsAreDeletedSearchFirstThenPadsThenFolders) {
    // Makes the document a listener of the pad list, so that there is something to stop when it
    // goes.
    ASSERT_TRUE(document->onNewDocument());
    document.reset();
    // The pad list stops being heard before any list goes.
    EXPECT_EQ(deleted, (std::vector<std::string>{"unheard", "search", "pads", "folders"}));
}

TEST_F(CInkAppDocTest, NewDocumentHearsThePadListAndRedrawsEveryView) {
    CountingView first;
    CountingView second;
    document->addView(&first);
    document->addView(&second);
    padList->changeEverything();
    // Registering the list is not enough: changes reach the views after the data model has been
    // initialised.
    EXPECT_TRUE(first.updates.empty());

    ASSERT_TRUE(document->onNewDocument());
    document->InitDataModel();  // a second call does not hear twice
    ASSERT_EQ(padList->listeners.size(), 1u);
    padList->changeEverything();
    // Parentheses matter here: this is five elements of value true, one for each kind of change,
    // where braces would make a list of two.
    EXPECT_EQ(first.updates, std::vector<bool>(5, true));
    EXPECT_EQ(second.updates, std::vector<bool>(5, true));
    // The views are locals and die before the fixture's document, so they must leave it first.
    document->removeView(&first);
    document->removeView(&second);
}

TEST_F(CInkAppDocTest, ReplacedPadListIsHeardInsteadOfTheOld) {
    ASSERT_TRUE(document->onNewDocument());
    // The new list logs where the fixture does: it goes with the document,
    // after the test's own locals.
    auto replacement = std::make_unique<FakePadList>("new pads", &deleted);
    FakePadList* newPads = replacement.get();
    document->RegisterList(CInkAppDoc::kPadList, std::move(replacement));
    // Registering under a number already in use deletes the old list, and the document stops
    // listening to it beforehand.
    EXPECT_EQ(deleted, (std::vector<std::string>{"unheard", "pads"}));
    // The new list is heard at once, without another call to InitDataModel.
    EXPECT_EQ(newPads->listeners.size(), 1u);
    EXPECT_EQ(document->GetArchiveMirror(), newPads);
    EXPECT_EQ(document->GetPadList(), nullptr);  // not the library's pad list
}

// The notebook library's own pad list, over an archive that cannot be
// reached: it says so each time it reads it.
TEST_F(CInkAppDocTest, LibraryPadListIsHeardAndReadAgainOnUpload) {
    // Must be installed before the list is built, because the constructor already reads the
    // archive and reports its failure.
    zoq::platform::ScriptedPrompter prompter;
    zoq::platform::ScopedPrompter installed(prompter);
    auto library = std::make_unique<PadList>(PadCreator::defaultInstance());
    PadList* pads = library.get();
    // This one request comes from the constructor's read; the upload below adds the second.
    ASSERT_EQ(prompter.requests().size(), 1u);
    document->RegisterList(CInkAppDoc::kPadList, std::move(library));
    EXPECT_EQ(document->GetPadList(), pads);
    ASSERT_NE(document->GetArchiveMirror(), nullptr);

    CountingView view;
    document->addView(&view);
    ASSERT_TRUE(document->onNewDocument());
    pads->setActivePad({});
    pads->notifyPadChanged({});
    // One update for setActivePad and one for notifyPadChanged.
    EXPECT_EQ(view.updates, std::vector<bool>(2, true));

    document->OnDeviceUpload();
    EXPECT_EQ(prompter.requests().size(), 2u);
    document->removeView(&view);
    document.reset();  // the list goes with the document, unheard first
}

TEST_F(CInkAppDocTest, UploadFailingAnywhereIsSilentAndReadsTheArchiveOnce) {
    using glyphon::testing::FakeScript;
    // Lets each step of the device call chain fail in turn, which relies on the step values being
    // consecutive. A failure before kUpload ends the chain, so the upload itself is counted in the
    // last pass alone, where it is reached and then fails.
    for (int step = glyphon::testing::kManager; step <= glyphon::testing::kUpload; ++step) {
        auto fake = std::make_shared<FakeScript>();
        fake->results[step] = glyphon::E_FAIL;
        document->SetGlyphonFactory(
            [fake] { return std::make_shared<glyphon::testing::FakeApplication>(fake); });
        // Set back in each pass, so that the count belongs to one upload.
        padList->archiveReads = 0;
        // Goes through the command number, which checks that the command leads to the handler as
        // well.
        EXPECT_TRUE(ui::executeCommand(*document, CInkAppDoc::kDeviceUploadCommand));
        EXPECT_EQ(padList->archiveReads, 1) << step;
        EXPECT_EQ(fake->uploads, step == glyphon::testing::kUpload ? 1 : 0) << step;
    }
    // Objects missing although the calls succeed, and no server at all.
    auto hollow = std::make_shared<FakeScript>();
    hollow->nullObjects = true;
    document->SetGlyphonFactory(
        [hollow] { return std::make_shared<glyphon::testing::FakeApplication>(hollow); });
    document->OnDeviceUpload();
    document->SetGlyphonFactory([] { return nullptr; });
    document->OnDeviceUpload();
    // The last pass of the loop left 1, the missing objects add 1 and the missing server adds 1.
    // The archive is read again even when no device could be reached.
    EXPECT_EQ(padList->archiveReads, 3);
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(CInkAppDocTest, UploadReachesTheNotepad) {
    auto fake = std::make_shared<glyphon::testing::FakeScript>();
    document->SetGlyphonFactory(
        [fake] { return std::make_shared<glyphon::testing::FakeApplication>(fake); });
    padList->archiveReads = 0;
    document->OnDeviceUpload();
    EXPECT_EQ(fake->uploads, 1);
    EXPECT_EQ(padList->archiveReads, 1);
}

// Without a stand-in the document follows the program's own UI model.
TEST(CInkAppDocProgramModelTest, AnswersFromTheListOfTheActiveEntityAndClearsTheModelAtTheEnd) {
    ui::UiScript script;
    // One instance serves the whole process, so what this test adds must be gone at its end; the
    // document's destruction sees to that.
    UIModel& model = UIModel::instance();
    auto document = std::make_unique<CInkAppDoc>();
    for (std::int32_t number :
         {CInkAppDoc::kFolderList, CInkAppDoc::kPadList, CInkAppDoc::kSearchList}) {
        auto list = std::make_unique<FakeList>("list", nullptr);
        // Gives each list a page index of its own, so the answer tells which list was asked.
        list->current = 10 + number;
        document->RegisterList(number, std::move(list));
    }
    EXPECT_EQ(document->GetCurrentPageIndex(), -1);  // no entity is active yet

    // These numbers come from UIEntity, while the lists were registered under those of CInkAppDoc.
    // The two sets must keep equal values, or an entity would find no list and the document would
    // answer -1.
    for (const int number : {UIEntity::kFolderList, UIEntity::kPadList, UIEntity::kSearchList}) {
        const Lumora::Handle<UIEntity> entity(new UIEntity(300 + number, number));
        model.addEntity(entity);
        ASSERT_TRUE(model.setActiveEntity(entity));
        EXPECT_EQ(document->GetCurrentPageIndex(), 10 + number);
    }
    // The second argument chooses the list, and none is registered under 7.
    const Lumora::Handle<UIEntity> unknown(new UIEntity(310, 7));
    ASSERT_TRUE(model.setActiveEntity(unknown));
    EXPECT_EQ(document->GetCurrentPageIndex(), -1);

    // The entities may read the lists: they go first.
    document.reset();
    EXPECT_FALSE(model.getActiveEntity());
    EXPECT_TRUE(model.getEntities().empty());
}

TEST(CScrivoSrvrItemTest, ContentAspectHasTheFixedExtentOnly) {
    const CScrivoSrvrItem item(false);
    EXPECT_EQ(item.OnGetExtent(CScrivoSrvrItem::Aspect::Content), QSize(3000, 3000));
    // The extent is optional: an aspect other than Content gives an empty value, not a size of
    // zero.
    EXPECT_FALSE(item.OnGetExtent(CScrivoSrvrItem::Aspect::Thumbnail));
    EXPECT_FALSE(item.OnGetExtent(CScrivoSrvrItem::Aspect::Icon));
    EXPECT_FALSE(item.ShouldSerialize());
    EXPECT_TRUE(CScrivoSrvrItem(true).ShouldSerialize());

    // Drawing maps the extent and leaves the target as it was.
    QImage target(16, 16, QImage::Format_RGB32);
    target.fill(Qt::white);
    // QImage copies share their pixels until one is written to, so painting on `target` would
    // leave this copy unchanged.
    const QImage before = target;
    {
        // The inner block ends the drawing context before the image is compared.
        ui::DC dc(target);
        EXPECT_TRUE(item.OnDraw(dc));
        EXPECT_EQ(dc.mapMode(), ui::MM_ANISOTROPIC);
        EXPECT_EQ(dc.windowOrg(), QPoint(0, 0));
        EXPECT_EQ(dc.windowExt(), QSize(3000, 3000));
    }
    EXPECT_EQ(target, before);
}

}  // namespace
