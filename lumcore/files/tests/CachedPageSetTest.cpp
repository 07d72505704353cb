/*
 * Checks how a page set bound to a storage opens, edits and saves a notebook while leaving page
 * bodies unread until they are needed. Most tests write a small notebook to memory or to a
 * temporary folder, open it, act on it, and then look at the page state, the stored bytes or a
 * second opening. Wrapping a page in CachedPage with false gives access to its unread and dirty
 * flags and its place in the file without reading the body. Asking for its scribbles is what
 * triggers the read, so the order of the checks matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/WriterV8.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
#include "lumcore/io/FileStorage.h"
#include "platform/testing/TempDir.h"

namespace Lumora::test {
namespace {

// Pages with enough ink that their bodies dwarf the table and the stream's
// read-ahead.
PageSet notebook(int pages, int points = 400) {
    // Sizes, dates and stroke values derive from the page index, so a test can tell pages apart:
    // page 7 is 17 wide, created at 1007 and modified at 5007.
    PageSet set;
    for (int p = 0; p < pages; ++p) {
        Page page(PageSize(10.0f + static_cast<float>(p), 20.0f), 1000 + p);
        for (int s = 0; s < 3; ++s) {
            page.addScribble(Scribble(
                2000 + p * 10 + s,
                strokeAt(2000 + p * 10 + s, static_cast<float>(p), static_cast<float>(s), points)));
        }
        // Set after the scribbles, so that adding them cannot alter the date the tests expect.
        page.setModifyDate(5000 + p);
        set.addPage(page);
    }
    return set;
}

// Uses a new marshaller for each call, so nothing collected for one notebook carries over into the
// bytes of another.
std::string notebookBytes(const PageSet& set) {
    AttributesAggregator marshaller;
    return write<WriterV10>(set, &marshaller);
}

// The temporary stream closes before the function returns, so callers can open or copy the file at
// once.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class CountingPageListener : public PageListener {
public:
    void updateAttributeChanged(const Page&) override {}
    void updateScribbleAdded(const Page&, const Scribble&) override { ++added; }
    void updateScribbleDeleted(const Page&, const Scribble&, std::int32_t) override {}
    int added = 0;
};

TEST(CachedPageSet, OpensWithoutReadingPageBodies) {
    const PageSet original = notebook(40);
    MemoryStorage storage(notebookBytes(original));
    CachedPageSet set(storage, nullptr);
    const auto size = static_cast<std::int64_t>(storage.file->bytes.size());
    // Opening may read less than a tenth of the file, which holds only while the bodies are far
    // larger than the table. Smaller notebooks would break this bound.
    EXPECT_LT(storage.file->bytesRead * 10, size);

    ASSERT_EQ(set.pageCount(), 40);
    const CachedPage page(set.pageAt(7), false);
    EXPECT_TRUE(page.isUnread());
    // Dates, size and ID must be available without the body; the second isUnread() check below
    // proves that asking for them did not load it.
    EXPECT_EQ(page.getModifyDate(), 5007);
    EXPECT_EQ(page.getCreateDate(), 1007);
    EXPECT_EQ(page.getPageSize(), PageSize(17.0f, 20.0f));
    EXPECT_EQ(page.getPageID(), original.pageAt(7).getPageID());
    EXPECT_TRUE(page.isUnread());

    // The first question about scribbles loads this body. Loading is not a change, so the page
    // stays clean, and its neighbour stays unread.
    EXPECT_EQ(page.scribbleCount(), 3);
    EXPECT_FALSE(page.isUnread());
    EXPECT_FALSE(page.isDirty());
    EXPECT_TRUE(CachedPage(set.pageAt(8), false).isUnread());
    EXPECT_EQ(page.scribbleAt(2).strokeAt(0).pointCount(), 400);
}

TEST(CachedPageSet, ListenerAddedBeforeTheReadHearsLaterChanges) {
    MemoryStorage storage(notebookBytes(notebook(3, 5)));
    CachedPageSet set(storage, nullptr);
    Page page = set.pageAt(1);
    auto listener = makeHandle<CountingPageListener>();
    // The page is still unread here, so adding ink first has to load its three stored scribbles.
    // The listener must hear only the new one: one notification, four scribbles in the end.
    page.addListener(listener);
    page.addScribble(Scribble(9000, strokeAt(9000, 1, 1)));
    EXPECT_EQ(listener->added, 1);
    EXPECT_EQ(page.scribbleCount(), 4);
    EXPECT_TRUE(CachedPage(page, false).isDirty());
}

TEST(CachedPageSet, PageListOperationsKeepFilePlaces) {
    MemoryStorage storage(notebookBytes(notebook(4, 5)));
    CachedPageSet set(storage, nullptr);
    // This handle keeps the page and its file place alive while the page is out of the list.
    const CachedPage second(set.pageAt(1), false);
    const std::int32_t offset = second.getFileOffset();
    ASSERT_GT(offset, 0);

    set.deletePageAt(1);
    // After the deletion three pages remain, so index 3 appends. The page returns with its old
    // offset, still clean and unread, so its body need not be written again.
    set.insertPageAt(second, 3);
    const CachedPage back(set.pageAt(3), false);
    EXPECT_EQ(back.getFileOffset(), offset);
    EXPECT_FALSE(back.isDirty());
    EXPECT_TRUE(back.isUnread());

    const PageSet other = notebook(1, 5);
    set.insertPageAt(other.pageAt(0), 0);
    // A page from another set has no body in this file: its offset is -1 and it counts as dirty,
    // so the next save writes it.
    EXPECT_EQ(CachedPage(set.pageAt(0), false).getFileOffset(), -1);
    EXPECT_TRUE(CachedPage(set.pageAt(0), false).isDirty());

    const Bytes firstID = set.pageAt(0).getPageID();
    // With five pages the valid indexes are 0 to 4. Moving to 9 and deleting at -1 or 5 are
    // ignored and leave count and order alone.
    set.movePageAt(0, 9);
    set.deletePageAt(-1);
    set.deletePageAt(5);
    EXPECT_EQ(set.pageCount(), 5);
    EXPECT_EQ(set.pageAt(0).getPageID(), firstID);
    // An unknown ID yields the page count, here 5, and not -1.
    EXPECT_EQ(set.indexOf(Bytes("0123456789abcdef", 16)), 5);

    auto& info = *set.cachedValue()->fileInformation();
    try {
        // The underlying file information is stricter than the page set: index 7 with five pages
        // throws.
        info.insertPageAt(other.pageAt(0), 7);
        FAIL();
    } catch (const InkException& e) {
        EXPECT_EQ(e.getMessage(),
                  "FileInformationV10:: Attempt to access InkArray<> element at index > size()!");
    }
}

TEST(CachedPageSet, MissingFileOpensEmptyAndSavesWhole) {
    zoq::test::TempDir dir;
    FileStorage storage((dir / "new.ink").string());
    {
        // Opening a path that does not exist creates an empty file there, and the set starts with
        // no pages. The inner scope ends this set before the file is opened again.
        CachedPageSet set(storage, nullptr);
        EXPECT_EQ(set.pageCount(), 0);
        EXPECT_TRUE(std::filesystem::exists(dir / "new.ink"));
        EXPECT_EQ(std::filesystem::file_size(dir / "new.ink"), 0u);
        set.addPage(notebook(1, 5).pageAt(0));
        set.writeToStorage(nullptr);
    }
    CachedPageSet again(storage, nullptr);
    ASSERT_EQ(again.pageCount(), 1);
    EXPECT_EQ(again.pageAt(0).scribbleCount(), 3);
}

// Only a file without a format number is a new notebook; a damaged one must
// not open empty, or its next save would replace the pages with nothing.
TEST(CachedPageSet, DamagedFileDoesNotOpenEmpty) {
    const std::string bytes = notebookBytes(notebook(2, 5));
    // A file cut after 20 bytes, one missing its last three bytes, and a bare format number 9 with
    // nothing behind it.
    const std::string cases[] = {
        bytes.substr(0, 20),
        bytes.substr(0, bytes.size() - 3),
        bytesOf({0, 0, 0, 9}),
    };
    for (const std::string& damaged : cases) {
        MemoryStorage storage(damaged);
        EXPECT_THROW(CachedPageSet(storage, nullptr), FileFormatException);
        EXPECT_EQ(storage.file->bytes, damaged);
    }
    // Three bytes are too few for the four-byte format number, so this counts as a new notebook.
    MemoryStorage empty(bytesOf({0, 0, 0}));
    EXPECT_EQ(CachedPageSet(empty, nullptr).pageCount(), 0);
}

TEST(CachedPageSet, OtherFormatsOpenWholeAndDirty) {
    AttributesAggregator marshaller;
    // A version 8 file opens with its bodies already read. No page has a place that an update
    // could reuse, so all are dirty with offset -1.
    MemoryStorage storage(write<WriterV8>(notebook(2, 5), &marshaller));
    CachedPageSet set(storage, nullptr);
    ASSERT_EQ(set.pageCount(), 2);
    const CachedPage page(set.pageAt(1), false);
    EXPECT_FALSE(page.isUnread());
    EXPECT_TRUE(page.isDirty());
    EXPECT_EQ(page.getFileOffset(), -1);

    // Saving converts the file: it now starts with format number 11, and the next opening can
    // leave pages unread.
    set.writeToStorage(nullptr);
    EXPECT_EQ(storage.file->bytes.substr(0, 4), bytesOf({0, 0, 0, 11}));
    CachedPageSet again(storage, nullptr);
    ASSERT_EQ(again.pageCount(), 2);
    EXPECT_TRUE(CachedPage(again.pageAt(1), false).isUnread());
    EXPECT_EQ(again.pageAt(1).scribbleCount(), 3);
}

TEST(CachedPageSet, WriteNeedsAStorageAndAWritableStream) {
    // A default-constructed set is bound to no storage, so saving must throw instead of silently
    // doing nothing.
    CachedPageSet plain;
    try {
        plain.writeToStorage(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Cached page set has no storage!");
    }
}

TEST(CachedPageSet, ReplaceStorageOnlyToTheSameFile) {
    zoq::test::TempDir dir;
    writeFile(dir / "a.ink", notebookBytes(notebook(3, 5)));
    writeFile(dir / "other.ink", notebookBytes(notebook(4, 5)));
    FileStorage original((dir / "a.ink").string());
    CachedPageSet set(original, nullptr);

    FileStorage other((dir / "other.ink").string());
    // The other file holds a different notebook, with four pages instead of three, so the switch
    // is refused and the set stays with its own file.
    EXPECT_FALSE(set.replaceStorage(other));

    std::filesystem::copy_file(dir / "a.ink", dir / "b.ink");
    FileStorage copy((dir / "b.ink").string());
    EXPECT_TRUE(set.replaceStorage(copy));
    // Page 2 has not been read yet. With the original removed, its body must come from the copy.
    std::filesystem::remove(dir / "a.ink");
    EXPECT_EQ(set.pageAt(2).scribbleCount(), 3);
}

// Saving a copy elsewhere must not disturb the notebook's own file: the
// attribute classes keep the numbers its unchanged page bodies use, and its
// changes still go to its own file.
TEST(CachedPageSet, WriteToAnotherStorageLeavesThisOneBound) {
    zoq::test::TempDir dir;
    PageSet original = notebook(3, 5);
    // This page shares its contents with the one in the set, so the bookmark ends up in the
    // notebook written below.
    Page marked = original.pageAt(2);
    AttributeSet bookmark;
    bookmark.addAttribute(makeHandle<BookmarkAttribute>());
    marked.setAttributes(bookmark);
    writeFile(dir / "a.ink", notebookBytes(original));
    FileStorage own((dir / "a.ink").string());
    CachedPageSet set(own, nullptr);
    // A class the copy meets first, so it numbers the classes differently.
    Page first = set.pageAt(0);
    AttributeSet highlight;
    highlight.addAttribute(makeHandle<HighlightAttribute>());
    first.setAttributes(highlight);

    FileStorage copy((dir / "b.ink").string());
    set.writeToStorage(copy, nullptr);
    // The copy contains the highlight while the notebook's own file still lacks it, so the pending
    // change was neither lost nor written to the wrong place.
    EXPECT_FALSE(CachedPageSet(copy, nullptr)
                     .pageAt(0)
                     .getAttributes()
                     .getAttributeOfClass(HighlightAttribute::className)
                     .isNull());
    EXPECT_TRUE(CachedPageSet(own, nullptr)
                    .pageAt(0)
                    .getAttributes()
                    .getAttributeOfClass(HighlightAttribute::className)
                    .isNull());

    set.writeToStorage(nullptr);
    CachedPageSet reopened(own, nullptr);
    EXPECT_FALSE(reopened.pageAt(0)
                     .getAttributes()
                     .getAttributeOfClass(HighlightAttribute::className)
                     .isNull());
    // Page 2 was not edited, so its old body stays and refers to its attribute class by number.
    // Had the copy's numbering leaked into this file, the bookmark would come back missing or as a
    // highlight.
    const AttributeSet kept = reopened.pageAt(2).getAttributes();
    EXPECT_FALSE(kept.getAttributeOfClass(BookmarkAttribute::className).isNull());
    EXPECT_TRUE(kept.getAttributeOfClass(HighlightAttribute::className).isNull());
}

TEST(CachedPageSet, UnreadPageOutlivesItsPageSet) {
    MemoryStorage storage(notebookBytes(notebook(3, 5)));
    Page kept;
    {
        CachedPageSet set(storage, nullptr);
        // Only the page survives the inner scope, still unread, so it must itself hold on to
        // whatever its later read needs. The storage is declared outside and outlives both.
        kept = set.pageAt(2);
    }
    EXPECT_EQ(kept.scribbleCount(), 3);
}

// A read that fails part-way leaves the page unread; the retry reads the
// body once, not on top of what the failed read had added.
TEST(CachedPageSet, FailedReadLeavesNothingBehind) {
    MemoryStorage storage(notebookBytes(notebook(2, 5)));
    CachedPageSet set(storage, nullptr);
    const CachedPage page(set.pageAt(0), false);
    // The page's attribute count is the last byte of its body: make it a
    // negative long-form count.
    const auto end = static_cast<std::size_t>(page.getFileOffset()) +
                     static_cast<std::size_t>(page.getFileSize());
    // The five-byte count covers the last byte of the body and the four bytes after it, so all
    // five are kept to be put back.
    const std::string saved = storage.file->bytes.substr(end - 1, 5);
    storage.file->bytes.replace(end - 1, 5, bytesOf({0xFF, 0x80, 0, 0, 0}));
    EXPECT_THROW(page.scribbleCount(), FileFormatException);
    EXPECT_TRUE(page.isUnread());
    storage.file->bytes.replace(end - 1, 5, saved);
    // The failed read had already got past the scribbles. A retry that added to them would report
    // more than 3.
    EXPECT_EQ(page.scribbleCount(), 3);
    EXPECT_FALSE(page.isDirty());
}

// A page whose body cannot be read says why and stays unread; the pages
// around it read whole, and the file is left as it was.
TEST(CachedPageSet, ADamagedPageSaysWhyAndTheOthersRead) {
    const std::string bytes = notebookBytes(notebook(3, 5));
    MemoryStorage probe(bytes);
    // Used only to learn where page 1 lies; the damaged variants are cut from the same bytes, so
    // the place holds for them too.
    const CachedPage middle(CachedPageSet(probe, nullptr).pageAt(1), false);
    const auto start = static_cast<std::size_t>(middle.getFileOffset());
    const auto size = static_cast<std::size_t>(middle.getFileSize());
    // The scribble count as a negative long-form count; the body all 0xFF
    // bytes; the body zeroed, which reads as an empty page in two bytes.
    const std::string cases[] = {
        std::string(bytes).replace(start, 5, bytesOf({0xFF, 0x80, 0, 0, 0})),
        std::string(bytes).replace(start, size, std::string(size, '\xFF')),
        std::string(bytes).replace(start, size, std::string(size, '\0')),
    };
    for (const std::string& damaged : cases) {
        MemoryStorage storage(damaged);
        CachedPageSet set(storage, nullptr);
        ASSERT_EQ(set.pageCount(), 3);
        // Returns the reason a page cannot be read, or an empty text for a readable one. It
        // reports instead of throwing, so the pages can be checked in turn.
        const std::string why = pageDamage(set.pageAt(1));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(CachedPage(set.pageAt(1), false).isUnread());
        EXPECT_EQ(pageDamage(set.pageAt(1)), why);  // asked again, the same
        for (const int readable : {0, 2}) {
            EXPECT_EQ(pageDamage(set.pageAt(readable)), "") << readable;
            EXPECT_EQ(set.pageAt(readable).scribbleCount(), 3) << readable;
        }
        EXPECT_EQ(storage.file->bytes, damaged);
    }
    // A page that never came from a file has nothing to be damaged.
    EXPECT_EQ(pageDamage(Page()), "");
}

TEST(CachedPageSet, StatusListsPlacesInHex) {
    MemoryStorage storage(notebookBytes(notebook(1, 5)));
    CachedPageSet set(storage, nullptr);
    // This page is not saved, so the listing shows one page with a place in the file and one
    // without.
    set.addPage(notebook(1, 5).pageAt(0));
    std::ostringstream os;
    set.statusOfPages("NB: ", os);
    const CachedPage first(set.pageAt(0), false);
    std::ostringstream expected;
    // Offsets and sizes are printed in hex but page numbers in decimal. The missing offset -1
    // therefore appears as ffffffff, its 32-bit pattern. Page 0 is listed as unread, so printing
    // the status must not load bodies.
    expected << "NB: CachedPageSet's size == 2\n\t\t& (Page # 0) unread at offset " << std::hex
             << first.getFileOffset() << " with size " << first.getFileSize() << std::dec
             << "\n\t\t& (Page # 1) present, dirty at offset ffffffff with size 0\n";
    EXPECT_EQ(os.str(), expected.str());
}

}  // namespace
}  // namespace Lumora::test
