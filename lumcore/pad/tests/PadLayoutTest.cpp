#include "lumcore/pad/PadLayout.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/pad/IndexedDeviceFileReader.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/tests/PadFileBuilder.h"

namespace Lumora {
namespace {

using test::BlockSpec;
using test::PadFileBuilder;
using test::Upload;

PadIndex parse(const std::string& file) {
    return PadIndex::parse(
        [&file](std::int64_t offset, std::uint32_t count) {
            const auto at = static_cast<std::size_t>(std::min<std::int64_t>(offset, file.size()));
            return Bytes(file.data() + at, static_cast<std::uint32_t>(
                                               std::min<std::size_t>(count, file.size() - at)));
        },
        static_cast<std::int64_t>(file.size()));
}

// Index bytes of a version 3 index: version, stored events, geometry, count.
constexpr std::int64_t indexHead = 4 + 16 + 16 + 4;
// An entry that starts a page and hides nothing.
constexpr std::int64_t firstEntry = 2 + 1 + 8 + 4 + 4 + 8 + 16 + 4;

// A page setup, page 1 with one stroke, page 2 with one; each case damages
// the index one way.
class PadLayoutTest : public ::testing::Test {
protected:
    PadLayoutTest() {
        upload_.event(29, test::pageSetupPayload(1000, 2000, 254), 1);
        first_ = size();
        upload_.page(1, 100).stroke(100);
        second_ = size();
        upload_.page(2, 200).stroke(200);
        end_ = size();
        indexOffset_ = 8 + end_;
    }

    std::int32_t size() const { return static_cast<std::int32_t>(upload_.bytes().size()); }

    PadFileBuilder pad(std::int32_t version, std::int32_t secondLength,
                       std::vector<std::array<float, 4>> secondHidden = {}) const {
        PadFileBuilder builder(upload_.bytes());
        builder.version(version).headers({0, -1, -1, -1}).size(20, 27);
        builder.block({0, 0, 100, first_, second_ - first_, 100, 'A'});
        builder.block({1, 0, 200, second_, secondLength, 200, 'B', std::move(secondHidden)});
        return builder;
    }

    struct Damaged {
        const char* name;
        std::string bytes;
        std::int64_t at;
        bool cut;
    };

    std::vector<Damaged> damagedPads() const {
        return {
            {"swapped hidden-region corners", pad(3, end_ - second_, {{3, 2, 1, 4}}).bytes(),
             indexOffset_ + indexHead + 2 * firstEntry, true},
            // Laid out as version 0, which is how a reader takes it.
            {"bad version", pad(-1, end_ - second_).bytes(), indexOffset_, false},
            {"block past the file", pad(3, end_).bytes(), indexOffset_ + indexHead + firstEntry,
             false},
        };
    }

    Upload upload_;
    std::int32_t first_ = 0;
    std::int32_t second_ = 0;
    std::int32_t end_ = 0;
    std::int64_t indexOffset_ = 0;
};

TEST_F(PadLayoutTest, ParseThenWriteGivesTheIndexBack) {
    const std::string file = pad(3, end_ - second_, {{1, 2, 3, 4}}).bytes();
    const PadIndex index = parse(file);
    ASSERT_TRUE(index.whole());
    EXPECT_EQ(index.found(), PadIndex::Found::index);
    ASSERT_EQ(index.entries().size(), 2u);
    ASSERT_TRUE(index.entries()[1].record);
    EXPECT_EQ(index.entries()[1].record->hiddenRegions.size(), 1u);
    EXPECT_EQ(index.indexLength(), static_cast<std::int32_t>(file.size() - indexOffset_));

    BytesStream written;
    InkOutputStream out(written);
    index.write(out);
    const Bytes bytes = written.getBytes();
    EXPECT_EQ(std::string(bytes.data(), bytes.length()), file.substr(indexOffset_));
}

TEST_F(PadLayoutTest, HeadersThatHoldNoIndex) {
    EXPECT_EQ(parse(std::string("PK\3\4\0\0\0\0", 8)).found(), PadIndex::Found::notAPad);
    EXPECT_EQ(parse("Pa").found(), PadIndex::Found::notAPad);
    const PadIndex fresh = parse(std::string("Pad\0\0\0\0\0", 8));
    EXPECT_EQ(fresh.found(), PadIndex::Found::noIndex);
    EXPECT_TRUE(fresh.whole());
    for (const std::string& header :
         {std::string("Pad\0\0\0", 6), std::string("Pad\0\0\0\0\x04", 8),
          std::string("Pad\0\0\0\0\x7f", 8)}) {
        const PadIndex damaged = parse(header);
        ASSERT_TRUE(damaged.damage());
        EXPECT_EQ(damaged.damage()->offset, 4);
        EXPECT_TRUE(damaged.cut());
    }
}

TEST_F(PadLayoutTest, ParseSaysWhereTheIndexIsDamaged) {
    for (const Damaged& c : damagedPads()) {
        const PadIndex index = parse(c.bytes);
        ASSERT_TRUE(index.damage()) << c.name;
        EXPECT_FALSE(index.whole()) << c.name;
        EXPECT_EQ(index.damage()->offset, c.at) << c.name << ": " << index.damage()->what;
        EXPECT_EQ(index.cut(), c.cut) << c.name;
        // Both pages' entries were read before or through the damage.
        EXPECT_EQ(index.entries().size(), 2u) << c.name;
    }
    // An index cut short anywhere is damage where it ends.
    const std::string whole = pad(3, end_ - second_).bytes();
    for (std::size_t cut = indexOffset_; cut < whole.size(); cut += 5) {
        const PadIndex index = parse(whole.substr(0, cut));
        ASSERT_TRUE(index.damage()) << cut;
        EXPECT_TRUE(index.cut()) << cut;
    }
}

TEST_F(PadLayoutTest, ReadingShowsWhatTheDamagedIndexHolds) {
    for (const Damaged& c : damagedPads()) {
        std::istringstream stream(c.bytes);
        const auto information = makeHandle<IndexedDeviceFileInformation>(stream, 0, false);
        IndexedDeviceFileReader reader(information, false);
        const InkArray<PadPage> pages = reader.readIndex();
        ASSERT_EQ(pages.size(), 2) << c.name;
        EXPECT_EQ(pages.at(1).hiddenRegionCount(), 0) << c.name;
        // Damage that stops the read leaves no index; damage read through
        // leaves the index whole.
        EXPECT_EQ(information->indexOffset(), c.cut ? -1 : indexOffset_) << c.name;
        EXPECT_EQ(pages.at(0).scribbleCount(), 1) << c.name;
    }
}

TEST_F(PadLayoutTest, WritingRefusesADamagedIndex) {
    for (const Damaged& c : damagedPads()) {
        std::stringstream stream(c.bytes, std::ios::in | std::ios::out | std::ios::binary);
        try {
            IndexedDeviceFileWriter writer(stream, 1, 1, 0, 0);
            ADD_FAILURE() << c.name << " opened";
        } catch (const IOException& e) {
            EXPECT_STREQ(e.what(), "Damaged IndexedDeviceFile index") << c.name;
        }
        EXPECT_EQ(stream.str(), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace Lumora
