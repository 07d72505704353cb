/*
 * Feeds hand-built device uploads through Reader and checks the format number, page count and
 * scribble counts that come out. It also pins the exact message of each refusal. Those cases call
 * the three handlers directly, without setup() and without a Reader, while the last one gives
 * Reader an in-memory InkInputStream instead of a standard stream. Throughout, page sets are
 * requested with a null demarshaller.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/device/tests/EventBytes.h"
#include "lumcore/files/DeviceFormatHandlers.h"
#include "lumcore/files/Reader.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora::test {
namespace {

// An upload read without attribute handlers goes through the default ones.
TEST(DeviceFormatHandlers, Format0UploadReadsWithDefaultHandler) {
    const EventBytes upload =
        EventBytes(false).page(1, 1).stroke(2, pointData(100, 100), 1).page(3, 2);
    std::istringstream in(upload.str());
    Reader reader(in, nullptr);
    const PageSet pages = reader.readPageSet(static_cast<AttributeDemarshaller*>(nullptr));
    EXPECT_EQ(reader.lastReadFormatNumber(), 0);
    // ASSERT rather than EXPECT, because pageAt(0) on the next line needs a page to exist.
    ASSERT_GE(pages.pageCount(), 1);
    EXPECT_EQ(pages.pageAt(0).scribbleCount(), 1);
}

// A format-2 upload starts with its own 00 00 00 02, which the reader gives
// back to the device 2.0 reader.
TEST(DeviceFormatHandlers, Format2UploadReadsWithDefaultHandler) {
    std::string upload = EventBytes(false)
                             .pageTable({5, 6})
                             .page(10, 1)
                             .stroke(11, pointData(100, 100), 1)
                             .page(20, 2)
                             .stroke(21, pointData(100, 100), 1)
                             .stroke(22, pointData(110, 100), 1)
                             .str();
    // Index 3 is the last of the four leading bytes, so overwriting it changes the format number
    // to 2 without moving any later byte.
    upload[3] = 2;
    std::istringstream in(upload);
    Reader reader(in, nullptr);
    const PageSet pages = reader.readPageSet(static_cast<AttributeDemarshaller*>(nullptr));
    EXPECT_EQ(reader.lastReadFormatNumber(), 2);
    ASSERT_EQ(pages.pageCount(), 2);
    // Strokes 21 and 22 both follow page 20, so the second page holds two scribbles, one per
    // stroke.
    EXPECT_EQ(pages.pageAt(1).scribbleCount(), 2);
}

TEST(DeviceFormatHandlers, UnsetAndSinglePageReadsAreRefused) {
    struct Case {
        FileFormatHandler* handler;
        const char* notSetUp;
        const char* notPage;
    };
    // The handlers are only constructed here, never set up, and that state is what the first
    // message of each case depends on.
    ReaderV0 v0;
    ReaderV2 v2;
    ReaderV3 v3;
    const Case cases[] = {
        {&v0, "setup() not called on ReaderV0", "ReaderV0 only handles PageSet, not Page"},
        {&v2, "setup() not called on ReaderV2", "ReaderV2 only handles PageSet, not Page"},
        {&v3, "setup() not called on ReaderV3", "ReaderV3 only handles PageSet, not Page"},
    };
    for (const Case& c : cases) {
        // ADD_FAILURE records a missing exception without leaving the loop, so the remaining
        // handlers are still checked.
        try {
            c.handler->interpretPageSet(static_cast<AttributeDemarshaller*>(nullptr));
            ADD_FAILURE() << c.notSetUp;
        } catch (const FileFormatException& e) {
            EXPECT_EQ(e.getMessage(), c.notSetUp);
        }
        try {
            c.handler->interpretPage(nullptr);
            ADD_FAILURE() << c.notPage;
        } catch (const FileFormatException& e) {
            EXPECT_EQ(e.getMessage(), c.notPage);
        }
    }
}

TEST(DeviceFormatHandlers, InMemoryReadingIsRefused) {
    // The explicit length keeps all four zero bytes; a length measured up to the first zero would
    // give an empty array.
    const Bytes data("\0\0\0\0", 4);
    InkInputStream in(data, 0);
    Reader reader(in, nullptr);
    try {
        reader.readPageSet(static_cast<AttributeDemarshaller*>(nullptr));
        ADD_FAILURE();
    } catch (const UnsupportedAccessException& e) {
        EXPECT_EQ(e.getMessage(), "File format does not support BytesStream reading");
    }
}

}  // namespace
}  // namespace Lumora::test
