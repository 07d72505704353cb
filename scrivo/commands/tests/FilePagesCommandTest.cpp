/*
 * Submits page-filing commands through a history and checks three effects: the pad's change count,
 * the filed mark of its pages, and the notices the pad list sends. A listener collects the number
 * of the pad in each change notice, so its length gives the number of notices. One test files no
 * pages, the other files two from a pad file built on the spot.
 */
#include "scrivo/commands/FilePagesCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFileBuilder.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

// Records change notices alone; the other overrides are empty because the interface asks for them.
class PadEvents : public PadListListener {
public:
    void padAdded(const Lumora::Handle<ArchivePad>&) override {}
    void livePadChanged(const Lumora::Handle<ArchivePad>&) override {}
    void activePadChanged(const Lumora::Handle<ArchivePad>&) override {}
    void padChanged(const Lumora::Handle<ArchivePad>& pad) override {
        changed.push_back(pad->getPadNumber());
    }
    void padRemoved(const Lumora::Handle<ArchivePad>&) override {}
    std::vector<int> changed;
};

// A pad file of two pages, each with one stroke.
std::string writePad(const std::filesystem::path& path) {
    using Lumora::test::PadFileBuilder;
    using Lumora::test::Upload;
    Upload upload;
    upload.start3();
    const auto size = [&upload] { return static_cast<std::int32_t>(upload.bytes().size()); };
    // Collects the upload's length before the first page and after each page. Block k then begins
    // at starts[k] and is starts[k + 1] - starts[k] bytes long, so the offsets follow the strokes
    // if those change.
    std::vector<std::int32_t> starts{size()};
    upload.page(1, 100).stroke(100);
    starts.push_back(size());
    upload.page(2, 200).stroke(200);
    starts.push_back(size());
    PadFileBuilder builder(upload.bytes());
    builder.headers({0, -1, -1, -1});
    builder.block({0, 1, 100, starts[0], starts[1] - starts[0], 100, 'A'});
    builder.block({1, 2, 200, starts[1], starts[2] - starts[1], 200, 'B'});
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a pad is opened on the returned path.
    std::ofstream(path, std::ios::binary) << builder.bytes();
    return path.string();
}

}  // namespace

// The page array is empty, yet the command still succeeds with 0, raises the change count and
// sends a notice. The three sevens are the pad's number from submit, undo and redo.
TEST(FilePagesCommandTest, EveryStepTellsThePadListOnce) {
    // Declared first, the temporary home outlives the list, pad and history, which are destroyed
    // in reverse order.
    zoq::test::TempHome home;
    PadList list(PadCreator::defaultInstance());
    PadEvents events;
    list.addListener(&events);
    auto pad = Lumora::makeHandle<ScrivelloPad>((home.path() / "7.pad").string(),
                                                (home.path() / "7.ppi").string(), 7, 1, 2, 10);
    CommandHistory history(10);

    ASSERT_EQ(history.submit(
                  std::make_unique<FilePagesCommand>(&list, pad, Lumora::InkArray<Lumora::Page>())),
              0);
    EXPECT_EQ(pad->getChangeCount(), 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(pad->getChangeCount(), 0);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(events.changed, (std::vector<int>{7, 7, 7}));
}

TEST(FilePagesCommandTest, FilingMarksPagesAndUndoRestoresEachMark) {
    zoq::test::TempHome home;
    PadList list(PadCreator::defaultInstance());
    PadEvents events;
    list.addListener(&events);
    auto pad = Lumora::makeHandle<ScrivelloPad>(writePad(home.path() / "3.pad"),
                                                (home.path() / "3.ppi").string(), 3, 1, 2, 10);
    Lumora::PadPageSet pages = pad->getPadPageSet();
    ASSERT_EQ(pages.pageCount(), 2);
    // Page 1 is filed before the command runs, so an undo that simply cleared the marks of both
    // pages would fail below.
    pad->setPageFiled(1, true);
    Lumora::InkArray<Lumora::Page> filed;
    filed.add(pages.pageAt(0));
    filed.add(pages.pageAt(1));
    CommandHistory history(10);

    ASSERT_EQ(history.submit(std::make_unique<FilePagesCommand>(&list, pad, filed)), 0);
    EXPECT_TRUE(pad->isPageFiled(0));
    EXPECT_TRUE(pad->isPageFiled(1));
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(pad->isPageFiled(0));
    EXPECT_TRUE(pad->isPageFiled(1));  // it was filed before
    ASSERT_TRUE(history.redo());
    EXPECT_TRUE(pad->isPageFiled(0));
    // Two pages are filed but each step sends one notice. The direct setPageFiled() call above
    // adds none, although the listener was already registered.
    EXPECT_EQ(events.changed, (std::vector<int>{3, 3, 3}));
}
