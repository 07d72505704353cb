/*
 * Checks pads through CPadInfo: visibility, values read together, hiding and moving ink, page
 * events, and appends and edits running at once. A test first calls threePads(), which seeds three
 * registry entries and starts the application, then reaches pads through pad(n), which needs
 * archive_ to be set. Editing is checked both against PageModelEditor, which counts scribbles in
 * memory, and against a real pad file filled by AppendUploadToPad. The fixture's broadcasts_
 * counter shows which changes are announced; two tests that append an upload set it back to 0
 * before they count.
 */
#include "quenby/archive/PadInfo.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <tuple>

#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/testing/Watched.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/tests/ArchiveFixture.h"

using namespace zoq::platform::com;
using namespace quenby::test;
using Lumora::test::Upload;

namespace {

// Pages as runs of scribbles: a page event moves the run that starts at the
// cut to its page; one for the page itself only cuts the run there.
struct PageModelEditor : PadFileEditor {
    // A page is only a scribble count and the positions where new runs start. With count 10 and
    // cuts {2, 5} the runs are 0-1, 2-4 and 5-9.
    struct Page {
        std::int32_t count = 0;
        std::set<std::int32_t> cuts;
    };
    bool insertPageEvent(const std::filesystem::path&, std::int32_t page, std::int32_t scribble,
                         std::int32_t newPage, bool propagate) override {
        // Recorded before the arguments are checked, so refused calls are in the list too;
        // InsertPageEventPropagatesOnlyOnOne counts on that.
        calls.push_back({page, scribble, newPage, propagate});
        if (page < 0 || static_cast<std::size_t>(page) >= pages.size() || scribble < 0 ||
            scribble >= pages[page].count || newPage < 0) {
            return false;
        }
        if (newPage == page) {
            pages[page].cuts.insert(scribble);
            return true;
        }
        // Growing the vector may move its elements, so this has to happen before the reference
        // below is taken.
        if (static_cast<std::size_t>(newPage) >= pages.size()) {
            pages.resize(newPage + 1);
        }
        Page& from = pages[page];
        // upper_bound skips a cut at scribble itself, so the run ends at the next cut after it, or
        // at the end of the page. With count 10 and cuts {2, 5, 8}, a move from 2 gets end 5 and
        // moved 3.
        const auto next = from.cuts.upper_bound(scribble);
        const std::int32_t end = next == from.cuts.end() ? from.count : *next;
        const std::int32_t moved = end - scribble;
        // Cuts before the run stay, the one at its start goes, and those from end on slide down by
        // moved: {2, 5, 8} becomes {2, 5} in that example. One that would land on 0 is dropped,
        // since the first run starts there anyway.
        std::set<std::int32_t> cuts;
        for (std::int32_t cut : from.cuts) {
            if (cut < scribble) {
                cuts.insert(cut);
            } else if (cut >= end && cut - moved > 0) {
                cuts.insert(cut - moved);
            }
        }
        from.cuts = cuts;
        from.count -= moved;
        pages[newPage].count += moved;
        return true;
    }
    // A page outside the model answers 0 rather than failing.
    std::int32_t scribbleCount(const std::filesystem::path&, std::int32_t page) override {
        return page >= 0 && static_cast<std::size_t>(page) < pages.size() ? pages[page].count : 0;
    }
    std::vector<std::int32_t> counts() const {
        std::vector<std::int32_t> out;
        for (const Page& p : pages) {
            out.push_back(p.count);
        }
        return out;
    }
    struct Call {
        std::int32_t page, scribble, newPage;
        bool propagate;
        bool operator==(const Call&) const = default;
    };
    std::vector<Page> pages;
    std::vector<Call> calls;
};

class PadInfoTest : public ArchiveFixture {
protected:
    // Three pads, the third active.
    std::shared_ptr<CPadArchive> threePads() {
        // Writes registry entries only, so pad 1 has no file behind it; HideInkOnARealPad uses
        // that for its E_FAIL case.
        archiveKey("Archive").setDword("Pad Count", 3);
        for (int n = 1; n <= 3; ++n) {
            seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 10);
        }
        archiveKey("Archive").setDword("Active Pad", 3);
        app_ = start();
        // Stays null if the start or get_Archive fails, so the tests check archive_ before they
        // call pad().
        std::shared_ptr<CPadArchive> archive;
        if (app_) {
            app_->get_Archive(&archive);
        }
        return archive;
    }
    // Item numbers start at 1. The pad is looked up anew on each call, and the tests rely on a
    // change made through one pointer being seen through the next.
    std::shared_ptr<CPadInfo> pad(int n) {
        std::shared_ptr<CPadInfo> p;
        archive_->get_Item(Variant::fromI4(n), &p);
        return p;
    }

    std::shared_ptr<CApplication> app_;
    std::shared_ptr<CPadArchive> archive_;
};

TEST_F(PadInfoTest, Visibility) {
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    // The same value: nothing.
    EXPECT_EQ(pad(1)->put_Visible(1), S_OK);
    EXPECT_EQ(broadcasts_, 0);
    EXPECT_FALSE(archiveKey("Archive\\Pad1").queryDword("Hidden") == 1u);
    // The active pad stays shown.
    EXPECT_EQ(pad(3)->put_Visible(0), S_FALSE);
    std::int32_t visible = 0;
    pad(3)->get_Visible(&visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(broadcasts_, 0);
    // Another pad: stored, "Hidden" 1, broadcast; 2 counts as hidden too.
    EXPECT_EQ(pad(1)->put_Visible(0), S_OK);
    EXPECT_EQ(archiveKey("Archive\\Pad1").queryDword("Hidden"), 1u);
    EXPECT_EQ(broadcasts_, 1);
    EXPECT_EQ(pad(2)->put_Visible(2), S_OK);
    // The getter gives back the 2 as it was put, while "Hidden" is 1 for 0 and 2 alike.
    pad(2)->get_Visible(&visible);
    EXPECT_EQ(visible, 2);
    EXPECT_EQ(archiveKey("Archive\\Pad2").queryDword("Hidden"), 1u);
    EXPECT_EQ(pad(1)->put_Visible(1), S_OK);
    EXPECT_EQ(archiveKey("Archive\\Pad1").queryDword("Hidden"), 0u);
}

// The values read at once are those the getters answer one by one, as
// they change.
TEST_F(PadInfoTest, ValuesAreWhatTheGettersAnswer) {
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    // A failed ASSERT returns from this lambda only, not from the test, so the steps after the
    // call still run.
    auto expectSame = [this](const char* when) {
        for (int n = 1; n <= 3; ++n) {
            const CPadInfo::Values values = pad(n)->values();
            CPadInfo::Values each;
            ASSERT_EQ(pad(n)->get_FileName(&each.fileName), S_OK);
            ASSERT_EQ(pad(n)->get_StartTime(&each.startTime), S_OK);
            ASSERT_EQ(pad(n)->get_EndTime(&each.endTime), S_OK);
            ASSERT_EQ(pad(n)->get_PadNo(&each.padNo), S_OK);
            ASSERT_EQ(pad(n)->get_Visible(&each.visible), S_OK);
            ASSERT_EQ(pad(n)->IsEmpty(&each.isEmpty), S_OK);
            EXPECT_EQ(std::tie(values.fileName, values.startTime, values.endTime, values.padNo,
                               values.visible, values.isEmpty),
                      std::tie(each.fileName, each.startTime, each.endTime, each.padNo,
                               each.visible, each.isEmpty))
                << when << ", pad " << n;
        }
    };
    expectSame("seeded");
    // Seeded with 10 and 10, the pad counts as empty; an end time of 70 makes isEmpty 0.
    EXPECT_EQ(pad(2)->values().isEmpty, 1);
    pad(2)->SetEndTime(70);
    ASSERT_EQ(pad(1)->put_Visible(0), S_OK);
    expectSame("changed");
    EXPECT_EQ(pad(2)->values().isEmpty, 0);
    EXPECT_EQ(pad(2)->values().endTime, 70);
    EXPECT_EQ(pad(1)->values().visible, 0);
}

TEST_F(PadInfoTest, HideInkOnARealPad) {
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    Upload u = Lumora::test::standardHead();
    // Page indexes count from 0, so index 1 in the HideInk calls below is the upload's second
    // page, with its three strokes.
    u.page(1, 100).stroke(101, 100, 100).page(2, 110);
    u.stroke(111, 100, 100).stroke(112, 400, 400).stroke(113, 700, 700);
    ASSERT_EQ(archive_->AppendUploadToPad(writeFile(home_.path() / "u.qbu", u.bytes())), 0);
    broadcasts_ = 0;

    auto active = pad(3);
    // A single number is refused even though scribble 0 exists: the argument has to be an array,
    // of I4 or I2 values.
    EXPECT_EQ(active->HideInk(1, Variant::fromI4(0)), E_INVALIDARG);
    EXPECT_EQ(active->HideInk(1, Variant::other(VT_BSTR)), E_INVALIDARG);
    EXPECT_EQ(broadcasts_, 0);
    // Hides the first and third of three scribbles with one broadcast for the whole call.
    EXPECT_EQ(active->HideInk(1, Variant::fromI4Array({0, 2})), S_OK);
    EXPECT_EQ(broadcasts_, 1);
    // Hidden scribbles no longer count: what is left of page 1 is one scribble.
    EXPECT_EQ(active->HideInk(1, Variant::fromI2Array({1})), E_INVALIDARG);
    EXPECT_EQ(active->HideInk(1, Variant::fromI2Array({0})), S_OK);
    // A pad file that does not exist cannot be edited.
    EXPECT_EQ(pad(1)->HideInk(0, Variant::fromI4Array({0})), E_FAIL);
}

TEST_F(PadInfoTest, InsertPageEventPropagatesOnlyOnOne) {
    auto editor = std::make_shared<PageModelEditor>();
    editor->pages = {{4, {}}};
    services_->editor = editor;
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    // Only 1 turns propagation on; this 2 reaches the editor as false. The call moves scribbles 1
    // to 3 of the four to page 2, which leaves scribble 0 for the next call.
    EXPECT_EQ(pad(1)->InsertPageEvent(0, 1, 2, 2), S_OK);
    EXPECT_EQ(pad(1)->InsertPageEvent(0, 0, 2, 1), S_OK);
    // The model has no page 7, so the editor returns false; that comes back as E_INVALIDARG and
    // without a broadcast.
    EXPECT_EQ(pad(1)->InsertPageEvent(7, 0, 2, 1), E_INVALIDARG);
    ASSERT_EQ(editor->calls.size(), 3u);
    EXPECT_FALSE(editor->calls[0].propagate);
    EXPECT_TRUE(editor->calls[1].propagate);
    EXPECT_EQ(broadcasts_, 2);
}

TEST_F(PadInfoTest, MoveInk) {
    // A count of 3 from scribble 2 takes 2 to 4: in the model, a cut at 5 ends the run there and
    // the move leaves 7 and 3. A count of 0 takes everything from 2 to the end, just as 8 does
    // with 10 scribbles.
    struct Case {
        std::int32_t page, scribble, count, target;
        HRESULT result;
        std::vector<std::int32_t> pages;  // after, from 10 scribbles on page 0
    } cases[] = {
        {0, 2, 3, 1, S_OK, {7, 3}},       {0, 2, 0, 1, S_OK, {2, 8}},
        {0, 2, 8, 1, S_OK, {2, 8}},        // the run reaches the end: no cut
        {0, 2, 3, 0, E_INVALIDARG, {10}},  // the target is the page itself: ends
        {5, 0, 1, 1, E_INVALIDARG, {10}},  // past the last page
    };
    for (const Case& c : cases) {
        auto editor = std::make_shared<PageModelEditor>();
        editor->pages = {{10, {}}};
        // The editor is put into the services before threePads() starts the application with them.
        services_->editor = editor;
        archive_ = threePads();
        ASSERT_TRUE(archive_);
        EXPECT_EQ(pad(1)->MoveInk(c.page, c.scribble, c.count, c.target), c.result)
            << c.page << "," << c.scribble << "," << c.count << "," << c.target;
        std::vector<std::int32_t> expected = c.pages;
        // Pages the editor added beyond the expected ones must be empty to match. The list is
        // never shortened, so a page that was not created still shows as a difference.
        expected.resize(std::max(expected.size(), editor->pages.size()));
        EXPECT_EQ(editor->counts(), expected);
        CApplication::ClearCurrent();
    }
    // Moving ink announces nothing, even when it succeeds, unlike InsertPageEvent.
    EXPECT_EQ(broadcasts_, 0);
}

TEST_F(PadInfoTest, MoveInkOnARealPad) {
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    Upload u = Lumora::test::standardHead();
    u.page(1, 100);
    for (int i = 0; i < 10; ++i) {
        u.stroke(101 + i, 100 + 50 * i, 100 + 50 * i);
    }
    ASSERT_EQ(archive_->AppendUploadToPad(writeFile(home_.path() / "u.qbu", u.bytes())), 0);
    broadcasts_ = 0;
    auto active = pad(3);
    const std::string file = active->fileName();
    // A separate editor reads the file itself, so the counts are what the moves really wrote.
    PadFileEditor editor;
    ASSERT_EQ(editor.scribbleCount(file, 0), 10);

    EXPECT_EQ(active->MoveInk(0, 2, 3, 1), S_OK);
    EXPECT_EQ(editor.scribbleCount(file, 0), 7);
    EXPECT_EQ(editor.scribbleCount(file, 1), 3);
    // Page 0 has 7 left; count 0 moves the 5 from index 2 on and leaves 2.
    EXPECT_EQ(active->MoveInk(0, 2, 0, 2), S_OK);
    EXPECT_EQ(editor.scribbleCount(file, 0), 2);
    EXPECT_EQ(editor.scribbleCount(file, 2), 5);
    // The page itself as the target ends instead of looping.
    EXPECT_EQ(active->MoveInk(0, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(active->MoveInk(9, 0, 1, 1), E_INVALIDARG);
    EXPECT_EQ(broadcasts_, 0);
    EXPECT_EQ(active->InsertPageEvent(1, 0, 3, 2), S_OK);
    EXPECT_EQ(editor.scribbleCount(file, 3), 3);
    EXPECT_EQ(broadcasts_, 1);
}

// Appends, hiding and visibility changes on one pad at once: none may block
// another for good, and the pad file must read back whole.
TEST_F(PadInfoTest, ConcurrentAppendsEditsAndVisibility) {
    archive_ = threePads();
    ASSERT_TRUE(archive_);
    Upload u = Lumora::test::standardHead();
    u.page(1, 100).stroke(101, 100, 100).stroke(102, 300, 300).stroke(103, 500, 500);
    const auto file = writeFile(home_.path() / "u.qbu", u.bytes());
    // Gives page 0 three scribbles before the threads start, so the first edits have something to
    // work on.
    ASSERT_EQ(archive_->AppendUploadToPad(file), 0);

    // Each thread goes round a number of times while the others run, however
    // fast or slow the machine is; each keeps going until all are through.
    constexpr int kRounds = 6;
    std::atomic<bool> stop{false};
    zoq::test::Watched<int> through{0};  // threads that went round kRounds times
    std::vector<std::thread> threads;
    const auto rounds = [&](auto step) {
        // step is copied because the parameter is gone once this call returns, while the thread
        // runs on. stop and through are locals of the test and outlive the joins.
        return [&, step] {
            for (int round = 1; !stop; ++round) {
                step(round);
                // Equality, not "at least", so a thread is counted once however many more rounds
                // it makes.
                if (round == kRounds) {
                    ++through;
                }
            }
        };
    };
    threads.emplace_back(rounds([&](int) { archive_->AppendUploadToPad(file); }));
    threads.emplace_back(rounds([&](int) {
        // The results are not checked: whether these scribbles still exist depends on how many
        // appends have run by then.
        pad(3)->HideInk(0, Variant::fromI4Array({0}));
        pad(3)->MoveInk(0, 1, 1, 1);
    }));
    threads.emplace_back(rounds([&](int round) {
        pad(2)->put_Visible(round & 1);
        pad(3)->put_Visible(round & 1);
    }));
    EXPECT_TRUE(through.waitFor(3, std::chrono::seconds(30)));
    // The loops end only on this flag, so it has to be set before the joins.
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    // Opened after the joins, when no thread writes any more; without trunc the content is kept.
    std::fstream stream(pad(3)->fileName(), std::ios::in | std::ios::out | std::ios::binary);
    Lumora::IndexedDeviceFileWriter reread(stream, 0, 0, 0, 0);
    EXPECT_GE(reread.pageRecords().size(), 1u);
    EXPECT_EQ(archive_->AppendUploadToPad(file), 0);
}

}  // namespace
