/*
 * Tests a memory image that is also a file format: a header, a table of free runs, a data area of
 * fixed-size units and a two-byte trailer. Allocation takes units from the runs, freeing puts them
 * back in order and merges neighbours, and the image expands when no run serves. Many tests write
 * a chosen run table with setRuns, make one call and compare the table through runs, so both
 * helpers work on the raw bytes. Later tests save images, load them back, damage them and check
 * the argument rules. The fixture drops its image after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/runtime/ModelImage.h"

namespace zoq::rec::test {
namespace {

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The handle
// must hold an image, since header is used unchecked.
uint32_t field(const MmfHandle& h, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, h.header + offset, 4);
    return v;
}

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// Each entry takes 8 bytes: the first unit, then the number of units.
Runs runs(const MmfHandle& h) {
    Runs out;
    for (uint32_t i = 0; i < field(h, MMF_RUN_COUNT_OFFSET); ++i) {
        out.emplace_back(field(h, MMF_RUNS_OFFSET + 8 * i), field(h, MMF_RUNS_OFFSET + 8 * i + 4));
    }
    return out;
}

// Overwrites the table and its count without checks. The caller must give runs in ascending order
// that do not touch, stay inside the data area and number at most MMF_RUN_CAPACITY.
void setRuns(MmfHandle& h, const Runs& list) {
    const uint32_t n = static_cast<uint32_t>(list.size());
    std::memcpy(h.header + MMF_RUN_COUNT_OFFSET, &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(h.freeRuns + 8 * std::size_t{i}, &list[i].first, 4);
        std::memcpy(h.freeRuns + 8 * std::size_t{i} + 4, &list[i].second, 4);
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // test loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class ModelImage : public ::testing::Test {
protected:
    // Also meets a zeroed handle, as the plain load test never creates an image.
    void TearDown() override { MMFDrop(nullptr, nullptr, &image_); }
    void create(uint32_t unitSize, uint32_t units, uint32_t growth) {
        ASSERT_EQ(MMFCreate(nullptr, "unused", &image_, unitSize, units, growth), REC_SUCCESS);
    }
    uint32_t alloc(uint32_t bytes) {
        // A start value that differs from the expected results, so an output left unset is
        // noticed.
        uint32_t first = 99;
        EXPECT_EQ(MMFAlloc(&image_, bytes, &first), REC_SUCCESS);
        return first;
    }
    MmfHandle image_{};
    zoq::test::TempDir dir_;
};

TEST_F(ModelImage, CreatedImageHasTheFileLayout) {
    create(12, 1024, 10);
    // The run table starts at 52 and holds 500 entries of 8 bytes, so data begins at 4052. Adding
    // 1024 units of 12 bytes and the 2-byte trailer gives 16342.
    EXPECT_EQ(field(image_, MMF_IMAGE_SIZE_OFFSET), 16342u);
    EXPECT_EQ(image_.freeRuns, image_.header + 52);
    EXPECT_EQ(image_.data, image_.header + 4052);
    EXPECT_EQ(runs(image_), (Runs{{0, 1024}}));
    ASSERT_EQ(MMFSave(dir_.path().c_str(), "model.mmf", &image_), REC_SUCCESS);
    const std::string file = readFile(dir_ / "model.mmf");
    ASSERT_EQ(file.size(), 16342u);
    // The lengths are passed explicitly because the literals contain zero bytes, which would
    // otherwise end the strings early.
    EXPECT_EQ(file.substr(0, 12), std::string("ZOQ WIN A\n\r\0", 12));
    EXPECT_EQ(file[12], '_');
    EXPECT_EQ(file.substr(13, 13), std::string("TEC     1\n\r\0\0", 13));
    EXPECT_EQ(file.substr(26, 2), std::string("\1\0", 2));
    EXPECT_EQ(file.substr(16340), std::string("\0\0", 2));
}

TEST_F(ModelImage, AllocationTakesWholeUnits) {
    create(12, 1024, 10);
    std::memset(image_.data, 0xEE, 24);
    EXPECT_EQ(alloc(12), 0u);
    EXPECT_EQ(runs(image_), (Runs{{1, 1023}}));
    // One byte over a unit costs a second unit: 13 bytes take units 1 and 2, leaving the run to
    // start at 3.
    EXPECT_EQ(alloc(13), 1u);
    EXPECT_EQ(runs(image_), (Runs{{3, 1021}}));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(image_.data[i], 0) << "taken units are cleared";
    }
}

TEST_F(ModelImage, ExactFitAnywhereWinsOverAnEarlierLongerRun) {
    create(1, 10, 4);
    setRuns(image_, {{0, 2}, {4, 3}});
    // Three units match run (4, 3) exactly, so the entry disappears from the table. A single unit
    // is then cut from the front of (0, 2), leaving (1, 1).
    EXPECT_EQ(alloc(3), 4u);
    EXPECT_EQ(runs(image_), (Runs{{0, 2}}));
    EXPECT_EQ(alloc(1), 0u);
    EXPECT_EQ(runs(image_), (Runs{{1, 1}}));
}

TEST_F(ModelImage, FreeMergesWithBothNeighbours) {
    create(1, 10, 4);
    setRuns(image_, {{0, 2}, {4, 3}});
    // Units 2 and 3 fill the gap between the runs, so 2 + 2 + 3 units become one entry.
    EXPECT_EQ(MMFFree(&image_, 2, 2), REC_SUCCESS);
    EXPECT_EQ(runs(image_), (Runs{{0, 7}}));
}

TEST_F(ModelImage, FreeJoinsAFollowingRunOrInsertsInOrder) {
    create(1, 20, 4);
    setRuns(image_, {{5, 2}, {12, 3}});
    // The length comes before the first unit in these calls. Units 3 and 4 extend (5, 2) backwards
    // to (3, 4), while units 9 and 18 touch no run and get entries of their own.
    EXPECT_EQ(MMFFree(&image_, 2, 3), REC_SUCCESS);   // ends where (5, 2) starts
    EXPECT_EQ(MMFFree(&image_, 1, 9), REC_SUCCESS);   // between the runs
    EXPECT_EQ(MMFFree(&image_, 1, 18), REC_SUCCESS);  // after every run
    EXPECT_EQ(runs(image_), (Runs{{3, 4}, {9, 1}, {12, 3}, {18, 1}}));
    EXPECT_EQ(MMFFree(&image_, 0, 1), REC_SUCCESS);
    // Units 19 and 20 are asked for, but the last unit of 20 is number 19.
    EXPECT_EQ(MMFFree(&image_, 2, 19), REC_INVALID_ARGUMENT);  // past the data area
}

TEST_F(ModelImage, GrowsTwiceWhenTheLastRunWouldOnlyJustFit) {
    create(4, 2, 4);
    EXPECT_EQ(alloc(8), 0u);   // exact fit: no runs left
    EXPECT_EQ(alloc(16), 2u);  // growth gives (2, 4): exactly 4, so it grows again
    // Two units plus two growths of 4 make 10. The joined run (2, 8) gives up its first 4 units,
    // leaving (6, 4), and the trailer moves to the new end.
    EXPECT_EQ(field(image_, MMF_UNIT_COUNT_OFFSET), 10u);
    EXPECT_EQ(field(image_, MMF_IMAGE_SIZE_OFFSET), 4054u + 40);
    EXPECT_EQ(runs(image_), (Runs{{6, 4}}));
    EXPECT_EQ(image_.header[4054 + 40 - 1], 0);
}

TEST_F(ModelImage, GrowthAppendsARunOrDropsTheShortestWhenFull) {
    create(1, 2000, 7);
    Runs full;
    for (uint32_t i = 0; i < MMF_RUN_CAPACITY; ++i) {
        // Starts are 3 apart and lengths at most 2, so no runs touch. The last one ends at unit
        // 1499, well short of 2000, so the added units cannot merge and need an entry in a full
        // table.
        full.emplace_back(i * 3, i == 17 || i == 40 ? 1 : 2);
    }
    setRuns(image_, full);
    ASSERT_EQ(MMFExpand(&image_), REC_SUCCESS);
    const Runs after = runs(image_);
    ASSERT_EQ(after.size(), MMF_RUN_CAPACITY);
    // Dropping entry 17 moves the later ones down by one, so old entry 40 is found at 39. The
    // dropped unit is no longer listed as free.
    EXPECT_EQ(after[17], std::make_pair(18u * 3, 2u));  // the first shortest went
    EXPECT_EQ(after[39], std::make_pair(40u * 3, 1u));  // the second stays
    EXPECT_EQ(after.back(), std::make_pair(2000u, 7u));
    EXPECT_EQ(field(image_, MMF_UNIT_COUNT_OFFSET), 2007u);
}

TEST_F(ModelImage, ReallocShrinksAndGrowsInPlaceOrMoves) {
    create(1, 40, 8);
    setRuns(image_, {{20, 20}});
    uint32_t first = 10;
    // The call takes the old length, then the new one. Going from 5 to 2 frees units 12 to 14;
    // going back to 4 takes 12 and 13 from that run.
    ASSERT_EQ(MMFRealloc(&image_, 5, 2, &first), REC_SUCCESS);
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(runs(image_), (Runs{{12, 3}, {20, 20}}));
    ASSERT_EQ(MMFRealloc(&image_, 2, 4, &first), REC_SUCCESS);  // in place
    EXPECT_EQ(runs(image_), (Runs{{14, 1}, {20, 20}}));
    std::memcpy(image_.data + 10, "abcd", 4);
    ASSERT_EQ(MMFRealloc(&image_, 4, 6, &first), REC_SUCCESS);  // (14, 1) is too short: moves
    EXPECT_EQ(first, 20u);
    EXPECT_EQ(std::memcmp(image_.data + 20, "abcd\0\0", 6), 0);
    // The old units 10 to 13 are freed after the move and merge with (14, 1) into (10, 5).
    EXPECT_EQ(runs(image_), (Runs{{10, 5}, {26, 14}}));
}

TEST_F(ModelImage, ModifyEndCountsAndWrapsAt65535) {
    create(1, 1, 1);
    EXPECT_EQ(MMFModifyBegin(&image_), REC_SUCCESS);
    EXPECT_EQ(image_.header[MMF_STATE_OFFSET], 'M');
    // A new image counts from 1, so 65,534 ends bring the text to 65535. The ends need no matching
    // begin.
    for (int i = 0; i < 65534; ++i) {
        MMFModifyEnd(&image_);
    }
    EXPECT_EQ(image_.header[MMF_STATE_OFFSET], '_');
    // The binary count has already gone back to 1 while the text still shows 65535, so the next
    // end writes 2 and the text never shows 1 again at the wrap.
    EXPECT_EQ(image_.header[26] | (image_.header[27] << 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image_.header + 13), 11), "TEC 65535\n\r");
    MMFModifyEnd(&image_);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image_.header + 13), 11), "TEC     2\n\r");
    MmfHandle empty{};
    EXPECT_EQ(MMFModifyBegin(&empty), REC_SUCCESS);
    EXPECT_EQ(MMFModifyEnd(nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(ModelImage, SavedImageLoadsBack) {
    create(8, 16, 4);
    const uint32_t first = alloc(20);
    // The allocator returns a unit number, so it is multiplied by the unit size of 8 to get a byte
    // offset.
    std::memcpy(image_.data + std::size_t{first} * 8, "payload", 7);
    ASSERT_EQ(MMFSave(dir_.path().c_str(), "m.mmf", &image_), REC_SUCCESS);
    MmfHandle loaded{};
    ASSERT_EQ(MMFLoad(dir_.path().c_str(), "m.mmf", &loaded, 0), REC_SUCCESS);
    EXPECT_EQ(std::memcmp(loaded.header, image_.header, 4054 + 16 * 8), 0);
    // 20 bytes take 3 of the 16 units, leaving 13 from unit 3.
    EXPECT_EQ(runs(loaded), (Runs{{3, 13}}));
    MMFDrop(nullptr, nullptr, &loaded);
    EXPECT_EQ(loaded.header, nullptr);
}

TEST_F(ModelImage, LoadRefusesBadFiles) {
    create(8, 16, 4);
    ASSERT_EQ(MMFSave(dir_.path().c_str(), "good.mmf", &image_), REC_SUCCESS);
    const std::string good = readFile(dir_ / "good.mmf");
    // Changes one four-byte field of a good file, so each such case fails for a single reason. For
    // the overflow case, 0x40000000 units of 8 bytes come to 2^33, which is 0 in 32 bits; a run of
    // 17 units exceeds the 16 in the image.
    auto patched = [&](uint32_t offset, uint32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    std::string wrongLetter = good;
    wrongLetter[8] = 'B';
    struct Case {
        const char* what;
        std::string bytes;
        int32_t status;
    } cases[] = {
        {"byte 8 not A", wrongLetter, REC_FILE_ERROR},
        {"short header", good.substr(0, 40), REC_FILE_ERROR},
        {"shorter than its header says", good.substr(0, good.size() - 1), REC_FILE_ERROR},
        {"32-bit overflow", patched(MMF_UNIT_COUNT_OFFSET, 0x40000000), REC_FILE_ERROR},
        {"image size field disagrees", patched(MMF_IMAGE_SIZE_OFFSET, 5000), REC_FILE_ERROR},
        {"unit size 0", patched(MMF_UNIT_SIZE_OFFSET, 0), REC_INVALID_ARGUMENT},
        {"growth 0", patched(MMF_GROWTH_OFFSET, 0), REC_INVALID_ARGUMENT},
        {"too many runs", patched(MMF_RUN_COUNT_OFFSET, 501), REC_FILE_ERROR},
        {"run past the data", patched(MMF_RUNS_OFFSET + 4, 17), REC_FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir_ / "bad.mmf", c.bytes);
        MmfHandle loaded{};
        EXPECT_EQ(MMFLoad(dir_.path().c_str(), "bad.mmf", &loaded, 0), c.status);
        // A failed load leaves no block behind, so there is nothing to drop.
        EXPECT_EQ(loaded.block, nullptr);
    }
    MmfHandle loaded{};
    EXPECT_EQ(MMFLoad(dir_.path().c_str(), "missing.mmf", &loaded, 0), REC_FILE_ERROR);
    // Trailing bytes after the image are ignored.
    writeFile(dir_ / "long.mmf", good + "extra");
    ASSERT_EQ(MMFLoad(dir_.path().c_str(), "long.mmf", &loaded, 0), REC_SUCCESS);
    MMFDrop(nullptr, nullptr, &loaded);
}

TEST_F(ModelImage, ArgumentChecks) {
    MmfHandle h{};
    uint32_t first = 7;
    EXPECT_EQ(MMFCreate(nullptr, nullptr, nullptr, 1, 1, 1), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFCreate(nullptr, nullptr, &h, 1, 0x80000000u, 1), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFCreate(nullptr, nullptr, &h, 0, 10, 1), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFCreate(nullptr, nullptr, &h, 1, 10, 0), REC_INVALID_ARGUMENT);
    // The product is 2^32, which would wrap to 0 in 32 bits, though each factor is valid alone.
    EXPECT_EQ(MMFCreate(nullptr, nullptr, &h, 0x10000, 0x10000, 1), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFAlloc(&h, 1, &first), REC_INVALID_ARGUMENT);
    // The output is set to 0 even though the call fails.
    EXPECT_EQ(first, 0u);
    create(1, 4, 1);
    // This copy shares its block with image_, so only image_ may be dropped.
    MmfHandle noRuns = image_;
    noRuns.freeRuns = nullptr;
    EXPECT_EQ(MMFAlloc(&noRuns, 1, &first), -1);
    EXPECT_EQ(MMFAlloc(&image_, 0x80000000u, &first), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFSave(nullptr, nullptr, &h), REC_INVALID_ARGUMENT);
    const std::string longName(600, 'n');
    EXPECT_EQ(MMFSave(dir_.path().c_str(), longName.c_str(), &image_), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MMFSave((dir_ / "no-such-folder").c_str(), "x.mmf", &image_), REC_FILE_ERROR);
    EXPECT_EQ(MMFDrop(nullptr, nullptr, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(ModelImage, PlainLoadReadsTheFirstBytesAndCanKeepTheFileOpen) {
    writeFile(dir_ / "plain", "0123456789");
    void* buffer = nullptr;
    FILE* stream = nullptr;
    ASSERT_EQ(MMFSLoad(dir_.path().c_str(), "plain", 4, &buffer, &stream, 0x10000), REC_SUCCESS);
    EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
    // The pointer is null because the flag's low 16 bits are zero, so the file was not kept open.
    EXPECT_EQ(stream, nullptr);  // tested as a 16-bit value: 0x10000 is 0
    MMFSDrop(buffer);
    ASSERT_EQ(MMFSLoad(dir_.path().c_str(), "plain", 4, &buffer, &stream, 1), REC_SUCCESS);
    ASSERT_NE(stream, nullptr);
    // The kept stream stands just after the 4 bytes read. The caller closes it, and frees the
    // buffer separately.
    EXPECT_EQ(std::fgetc(stream), '4');
    std::fclose(stream);
    MMFSDrop(buffer);
    EXPECT_EQ(MMFSLoad(dir_.path().c_str(), "plain", 11, &buffer, nullptr, 0), REC_FILE_ERROR);
    // A failed load clears the pointer, which still held the address of the dropped buffer.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(MMFSLoad(dir_.path().c_str(), "none", 1, &buffer, nullptr, 0), REC_FILE_ERROR);
    EXPECT_EQ(MMFSDrop(nullptr), REC_SUCCESS);
}

}  // namespace
}  // namespace zoq::rec::test
