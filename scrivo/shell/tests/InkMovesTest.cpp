// Moving ink from the current page: notebooks as one undo step, pads through
// the transfer program (a fake one, and the archive served on the test's bus).
#include "scrivo/shell/InkMoves.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Stroke.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/ShellSeams.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;
namespace com = zoq::platform::com;
using quenby::test::archiveKey;
using quenby::test::seedPad;

namespace {

constexpr unsigned kMoveFailed = 2567;

Lumora::Scribble line(float y, std::int64_t time) {
    const float xs[] = {1.0f, 3.0f};
    const float ys[] = {y, y};
    return Lumora::Scribble(time, Lumora::Stroke(xs, ys, 2));
}

// A page of `count` scribbles written one second apart.
Lumora::Page pageOf(int count) {
    Lumora::Page page;
    for (int i = 0; i < count; ++i) {
        page.addScribble(line(1.0f + static_cast<float>(i), std::int64_t{1000} * (i + 1)));
    }
    return page;
}

// A notebook in memory with an undo history.
class MovesNotebook : public DataModelItem {
public:
    explicit MovesNotebook(const std::vector<int>& counts) {
        for (const int count : counts) {
            pages_.addPage(pageOf(count));
        }
    }
    std::string getName() const override { return "Work"; }
    std::string getLocation() const override { return "Work"; }
    Lumora::PageSet getPageSet() override { return pages_; }
    Lumora::ScribbleAttributeIndex getIndex() override {
        return Lumora::ScribbleAttributeIndex(pages_);
    }
    bool save() override { return false; }
    CommandHistory* getHistory() override { return &history; }

    std::vector<int> counts() const {
        std::vector<int> counts;
        counts.reserve(static_cast<std::size_t>(pages_.pageCount()));
        for (std::int32_t i = 0; i < pages_.pageCount(); ++i) {
            counts.push_back(pages_.pageAt(i).scribbleCount());
        }
        return counts;
    }

    CommandHistory history{20};

private:
    Lumora::PageSet pages_;
};

TEST(NotebookInkMoveTest, EachMoveIsOneUndoStep) {
    const struct {
        const char* name;
        InkMove move;
        std::vector<int> after;
    } cases[] = {
        {"tail from 0 to a new page after", {{0, 1, 2}, InkMove::kNewPage, true}, {1, 0, 3, 2}},
        {"tail to a new page before", {{1, 2}, InkMove::kNewPage, false}, {1, 2, 1, 2}},
        {"tail to an existing page", {{2}, 2, true}, {1, 2, 3}},
        {"listed scribbles to a page", {{0, 2}, 0, true}, {3, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto notebook = Lumora::makeHandle<MovesNotebook>(std::vector<int>{1, 3, 2});
        const Lumora::Page source = notebook->getPageSet().pageAt(1);
        const Lumora::Scribble first = source.scribbleAt(c.move.scribbles.front());
        MoveNotebookInk(Lumora::Handle<DataModelItem>(notebook), 1, c.move);
        EXPECT_EQ(notebook->counts(), c.after);
        EXPECT_EQ(notebook->history.getList().count(), 1u);
        EXPECT_EQ(CommandGroup::currentName().str(), zoq::platform::resourceString(2566));
        if (c.move.target == InkMove::kNewPage) {
            // The new page has the source's size and the first moved scribble's time.
            const Lumora::Page added = notebook->getPageSet().pageAt(c.move.after ? 2 : 1);
            EXPECT_EQ(added.scribbleAt(0).getTimestamp(), first.getTimestamp());
            EXPECT_EQ(added.getCreateDate(), first.getTimestamp());
        }
        ASSERT_TRUE(notebook->history.undo());
        EXPECT_EQ(notebook->counts(), (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(notebook->getPageSet().pageAt(1).scribbleAt(0), source.scribbleAt(0));
    }
}

TEST(NotebookInkMoveTest, NothingHappensWithoutInkOrTarget) {
    const InkMove moves[] = {
        {{}, InkMove::kNewPage, true},  // an empty tail
        {{0}, 3, true},                 // past the last page
        {{0}, -2, true},                // before the first
        {{5}, 0, true},                 // not on the page
    };
    for (const InkMove& move : moves) {
        auto notebook = Lumora::makeHandle<MovesNotebook>(std::vector<int>{1, 3, 2});
        MoveNotebookInk(Lumora::Handle<DataModelItem>(notebook), 1, move);
        EXPECT_EQ(notebook->counts(), (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(notebook->history.getList().count(), 0u);
    }
    EXPECT_EQ(TailOf(3, 1), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(TailOf(3, 3).empty());
}

// The pad list: the active pad, its pages, and how often the archive was read.
class PadListStandIn : public DataModelType, public ArchiveMirror {
public:
    Lumora::Handle<DataModelItem> getActiveItem() const override { return item; }
    Lumora::PageSet getPageSet() const override { return pages; }
    PageLocator getPageLocator() const override { return {}; }
    Lumora::ScribbleAttributeIndex getIndex() const override { return {}; }
    std::int32_t getCurrentPage() const override { return current; }
    void setCurrentPage(std::int32_t page) override { current = page; }
    void updateFromArchive() override {
        ++reads;
        if (failRead) {
            throw std::runtime_error("archive gone");
        }
    }
    void addListener(PadListListener*) override {}
    void removeListener(PadListListener*) override {}

    Lumora::Handle<DataModelItem> item;
    Lumora::PageSet pages;
    std::int32_t current = 0;
    int reads = 0;
    bool failRead = false;
};

class PadListModel : public ActiveListSource {
public:
    std::optional<std::int32_t> activeListNumber() const override { return CInkAppDoc::kPadList; }
};

class PadInkMoveTest : public quenby::test::ServedArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        padFile_ = archiveDir_ / "p1.pad";
        const std::int64_t end = notebook::test::writePad(padFile_, 1);
        archiveKey("Archive").setDword("Pad Count", 1);
        seedPad(1, padFile_, 100, static_cast<quenby::test::reg::DWORD>(end));
        archiveKey("Archive").setDword("Active Pad", 1);
        pad_ = Lumora::makeHandle<ScrivelloPad>(padFile_.string(),
                                                (archiveDir_ / "p1.ppi").string(), 1, 100, end, 10);
        auto list = std::make_unique<PadListStandIn>();
        list_ = list.get();
        list_->item = Lumora::Handle<DataModelItem>(pad_);
        list_->pages = pad_->getPageSet();
        document_.RegisterList(CInkAppDoc::kPadList, std::move(list));
        document_.SetUIModel(&model_);
        document_.SetPadInkMover([this](const PadInkRequest& request) {
            requests_.push_back(request);
            if (throws_) {
                throw std::runtime_error("no transfer program");
            }
            return answer_;
        });
    }
    void TearDown() override {
        document_.SetUIModel(nullptr);
        ServedArchiveFixture::TearDown();
    }

    std::filesystem::path padFile_;
    Lumora::Handle<ScrivelloPad> pad_;
    PadListModel model_;
    CInkAppDoc document_;
    PadListStandIn* list_ = nullptr;
    std::vector<PadInkRequest> requests_;
    std::optional<com::HRESULT> answer_ = com::S_OK;
    bool throws_ = false;
};

TEST_F(PadInkMoveTest, TheThreeMovesAskThePadAndReadTheArchiveAgain) {
    ui::UiScript script;
    document_.MoveTailToNewPage(2, false);  // before is not offered on pads
    document_.MoveTailToNewPage(2, true);
    document_.MoveTailToPage(1, 5);
    document_.MoveScribblesToPage({3, 4, 5}, 7);
    document_.MoveScribblesToPage({}, 7);  // nothing asked
    const std::vector<std::vector<std::int32_t>> expected = {
        {1, 0, 2, 0, 1}, {1, 0, 2, 0, 1}, {1, 0, 1, 0, 5}, {1, 0, 3, 3, 7}};
    ASSERT_EQ(requests_.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PadInkRequest& r = requests_[i];
        EXPECT_EQ(
            (std::vector<std::int32_t>{r.padNumber, r.pageIndex, r.first, r.count, r.newPageIndex}),
            expected[i])
            << i;
    }
    EXPECT_EQ(list_->reads, 4);
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(PadInkMoveTest, EveryFailureShowsTheMessageOnce) {
    const struct {
        const char* name;
        std::optional<com::HRESULT> answer;
        bool throws;
        bool failRead;
        int reads;
        std::size_t messages;
    } cases[] = {
        {"done", com::S_OK, false, false, 1, 0},
        {"done with a warning", com::S_FALSE, false, false, 1, 1},
        {"refused", com::E_INVALIDARG, false, false, 0, 1},
        {"no transfer program", com::S_OK, true, false, 0, 1},
        {"the archive cannot be read again", com::S_FALSE, false, true, 1, 1},
        {"no such pad in the archive", std::nullopt, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::UiScript script;
        answer_ = c.answer;
        throws_ = c.throws;
        list_->failRead = c.failRead;
        list_->reads = 0;
        document_.MoveTailToPage(0, 1);
        EXPECT_EQ(list_->reads, c.reads);
        ASSERT_EQ(script.messages().size(), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(script.messages()[0], zoq::platform::resourceString(kMoveFailed));
        }
    }
}

TEST_F(PadInkMoveTest, AListThatIsNotOneRunIsRefusedUnasked) {
    ui::UiScript script;
    document_.MoveScribblesToPage({1, 3}, 2);
    document_.MoveScribblesToPage({2, 1}, 2);
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(script.messages().size(), 2u);
}

TEST_F(PadInkMoveTest, AFailingMoveOnTheServedArchiveShowsTheMessageOnce) {
    serveArchive();
    document_.SetPadInkMover(MoveInkInTransferProgram);
    ui::UiScript script;
    document_.MoveTailToPage(0, 0);  // the page itself: refused by the pad
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], zoq::platform::resourceString(kMoveFailed));
    EXPECT_EQ(list_->reads, 0);
}

}  // namespace
