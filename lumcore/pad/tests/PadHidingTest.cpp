#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/tests/PadFixtures.h"

namespace Lumora {
namespace {

using test::intAt;
using test::standardHead;
using test::Upload;

// A pad with one page of strokes at three places, the first two joined.
class PadHidingTest : public ::testing::Test {
protected:
    void SetUp() override {
        upload_ = standardHead();
        upload_.page(1, 100)
            .joiningItem(1, 101)
            .stroke(102, 100, 100)
            .stroke(103, 100, 100)
            .stroke(104, 300, 300)
            .stroke(105, 500, 500);
        std::istringstream in(upload_.bytes());
        IndexedDeviceFileWriter writer(pad_, 20.0f, 27.0f, 0, 0);
        writer.append(in, nullptr);
        const auto& id = writer.pageRecords().at(0)->pageID;
        const Bytes pageID(reinterpret_cast<const char*>(id.data()), 16);
        page_ = Page(makeHandle<SimplePageValue>(PageSize::_letterSize, 1, pageID, pageID));
    }

    // The type byte of the n-th stroke event of the upload.
    char typeOf(std::size_t n) const { return pad_.str()[8 + upload_.strokes()[n] + 4]; }
    std::int32_t indexLength() const {
        return static_cast<std::int32_t>(pad_.str().size()) - intAt(pad_.str(), 4);
    }

    Upload upload_;
    std::stringstream pad_{std::ios::in | std::ios::out | std::ios::binary};
    Page page_;
};

TEST_F(PadHidingTest, HidingAJoinedScribbleByIndexHidesBothStrokes) {
    const std::int32_t before = indexLength();
    IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
    const BoundingBox box = writer.hideInk(0, {0});
    ASSERT_FALSE(!box);
    EXPECT_EQ(typeOf(0), 1);
    EXPECT_EQ(typeOf(1), 1);
    EXPECT_EQ(typeOf(2), 2);
    EXPECT_EQ(indexLength(), before + 16);

    // Hidden strokes no longer count, so the joining item now pairs the
    // strokes at 300 and 500: scribble 0 hides both, and the repeated index
    // and the one past the page find nothing more.
    IndexedDeviceFileWriter again(pad_, 1, 1, 0, 0);
    ASSERT_EQ(again.pageRecords().at(0)->hiddenRegions.size(), 1u);
    EXPECT_FALSE(!again.hideInk(0, {7, 0, 0}));
    EXPECT_EQ(typeOf(2), 1);
    EXPECT_EQ(typeOf(3), 1);
    EXPECT_EQ(indexLength(), before + 32);
    EXPECT_THROW(again.hideInk(5, {0}), Exception);
}

TEST_F(PadHidingTest, AStoredRegionWithSwappedCornersIsADamagedIndex) {
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        ASSERT_FALSE(!writer.hideInk(0, {0}));
    }
    // The page's only region ends the index: store lx 1 and ux 0.
    std::string bytes = pad_.str();
    bytes.replace(bytes.size() - 16, 4, std::string("\x3f\x80\0\0", 4));
    bytes.replace(bytes.size() - 8, 4, std::string(4, '\0'));
    std::stringstream damaged(bytes, std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_THROW(IndexedDeviceFileWriter(damaged, 1, 1, 0, 0), IOException);
}

TEST_F(PadHidingTest, ClearingOneOfTwoOverlappingRegionsShowsOnlyItsOwnStrokes) {
    IndexedDeviceFileWriter probe(pad_, 1, 1, 0, 0);
    // Find each stroke's bounds by hiding it alone, then show everything again.
    BoundingBox boxes[3];
    for (int i = 0; i < 3; ++i) {
        std::stringstream copy(pad_.str(), std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(copy, 1, 1, 0, 0);
        boxes[i] = writer.hideInk(0, {i});
        ASSERT_FALSE(!boxes[i]) << i;
    }
    const BoundingBox first = unionOf(boxes[0], boxes[1]);
    const BoundingBox second = unionOf(boxes[1], boxes[2]);
    const std::int32_t before = indexLength();
    {
        IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
        EXPECT_FALSE(!writer.hideInk(page_, first));
        EXPECT_FALSE(!writer.hideInk(page_, second));
    }
    EXPECT_EQ(indexLength(), before + 32);
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(typeOf(n), 1) << n;
    }
    IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
    // A box equal to no region changes nothing.
    const std::string unchanged = pad_.str();
    EXPECT_TRUE(!writer.unhideInk(page_, BoundingBox(0, 0, 1, 1)));
    EXPECT_EQ(pad_.str(), unchanged);

    EXPECT_FALSE(!writer.unhideInk(page_, 0));
    // The joined strokes at 100 lie only in the cleared region; the stroke
    // at 300 is still inside the other one.
    EXPECT_EQ(typeOf(0), 2);
    EXPECT_EQ(typeOf(1), 2);
    EXPECT_EQ(typeOf(2), 1);
    EXPECT_EQ(typeOf(3), 1);
    EXPECT_EQ(intAt(pad_.str(), 4) + before + 16 + 16,
              static_cast<std::int32_t>(pad_.str().size()));
    IndexedDeviceFileWriter reopened(pad_, 1, 1, 0, 0);
    EXPECT_EQ(reopened.pageRecords().at(0)->hiddenRegions.size(), 1u);
}

TEST_F(PadHidingTest, HidingScribblesOfAPageChangesOnlyTheirStrokeBytes) {
    // The page as a reader builds it: the joined scribble, then two more.
    InkArray<Scribble> scribbles(3);
    for (int i = 0; i < 3; ++i) {
        const float x[2] = {1.0f + i, 1.5f + i};
        const float y[2] = {1.0f, 1.5f};
        scribbles.add(Scribble(i, Stroke(x, y, 2)));
    }
    const Bytes id = page_.getPageID();
    Page page(makeHandle<SimplePageValue>(PageSize::_letterSize, 1, id, id));
    for (int i = 0; i < 3; ++i) {
        page.addScribble(scribbles.at(i));
    }
    InkArray<Scribble> wanted(2);
    wanted.add(scribbles.at(0));
    wanted.add(scribbles.at(2));
    const std::string before = pad_.str();
    IndexedDeviceFileWriter writer(pad_, 1, 1, 0, 0);
    const BoundingBox box = writer.hideInk(page, wanted);
    EXPECT_EQ(box.lx(), 1.0f);
    EXPECT_EQ(box.ux(), 3.5f);
    const std::string after = pad_.str();
    // Only the three stroke type bytes changed in the event area; the joining
    // item before the first stroke (where that scribble starts) did not.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(intAt(before, 4)); ++i) {
        changed += before[i] != after[i] ? 1 : 0;
    }
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(typeOf(0), 1);
    EXPECT_EQ(typeOf(1), 1);
    EXPECT_EQ(typeOf(2), 2);
    EXPECT_EQ(typeOf(3), 1);
}

// Strokes decode as pad readers show them: the first point goes through the
// page setup's orientation and margins, in format 3 too, and a turn of the
// device part-way changes the orientation of later strokes.
TEST(PadHidingSetupTest, BoxesMatchTheOrientationReadersUse) {
    using B = Upload;
    const std::string setup3 = std::string(6, '\0') + B::be32(2159) + B::be32(2794) + B::be32(254) +
                               '\x03' + '\0' + B::be32(20) + B::be32(22) + B::be32(15) +
                               B::be32(150) + '\0';
    std::string setup1 = setup3;
    setup1[18] = 1;
    const std::string turn3 = std::string(13, '\0') + '\x03';
    for (const bool turned : {false, true}) {
        Upload upload;
        upload.event(29, turned ? setup1 : setup3, 1).pageTable({}).page(1, 100);
        if (turned) {
            upload.event(6, turn3, 101);
        }
        upload.stroke(102, 100, 100);
        std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
        IndexedDeviceFileWriter writer(pad, 1, 1, 0, 0);
        std::istringstream in(upload.bytes());
        writer.append(in, nullptr);
        const auto& id = writer.pageRecords().at(0)->pageID;
        const Bytes pageID(reinterpret_cast<const char*>(id.data()), 16);
        const Page page(makeHandle<SimplePageValue>(PageSize::_letterSize, 1, pageID, pageID));
        // Device (100, 100) lands at (2159 + 15 - 100, 2794 + 150 - 100).
        EXPECT_TRUE(!writer.hideInk(page, BoundingBox(0, 0, 2, 2))) << turned;
        const BoundingBox hidden = writer.hideInk(page, BoundingBox(20, 28, 21, 29));
        ASSERT_FALSE(!hidden) << turned;
        EXPECT_FLOAT_EQ(hidden.lx(), 20.74f);
        EXPECT_FLOAT_EQ(hidden.ly(), 28.44f);
    }
}

TEST_F(PadHidingTest, APadWithoutPageSetupChangesNothing) {
    std::stringstream pad(std::ios::in | std::ios::out | std::ios::binary);
    Upload upload;
    upload.pageTable({}).page(1, 100).stroke(101);
    {
        IndexedDeviceFileWriter writer(pad, 1, 1, 0, 0);
        std::istringstream in(upload.bytes());
        writer.append(in, nullptr);
    }
    const std::string before = pad.str();
    IndexedDeviceFileWriter writer(pad, 1, 1, 0, 0);
    EXPECT_TRUE(!writer.hideInk(0, {0}));
    EXPECT_EQ(pad.str(), before);
}

}  // namespace
}  // namespace Lumora
