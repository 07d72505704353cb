/*
 * Checks reading eigen files into projection matrices, projecting spliced records with them, and
 * dumping the projected frames. The file tests write small matrices byte by byte into a temporary
 * folder and compare statuses and values. The projection tests do without the splicer: they hang
 * hand-made SpliceRecords on the fixture's word slot, pass a ProjectionModel built on the stack,
 * and read the outcome from the slot's projects. ProjectNew comes before the first ProjectOperate
 * and ProjectFree after the last.
 */
#include "recognition/engine/projection/Project.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The legacy layout starts with the row and column counts, low byte first; the versioned one
// starts with a four-byte 1 and keeps its numbers high byte first. Both good files hold the same 2
// x 3 matrix. 0xFF 0xFF reads as -1 in either order, so it checks the sign, while the other values
// check the byte order.
TEST(EigenFileTest, BothLayoutsAndTheirRefusals) {
    zoq::test::TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
    };
    // The short case announces 2 x 3 values but holds five of the six, the one without rows has a
    // valid version and a row count of 0, and the last ends inside its first number.
    const Case cases[] = {
        {"legacy", {2, 0, 3, 0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 5, 0, 6, 0}, REC_SUCCESS},
        {"versioned",
         {0, 0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0, 5, 0, 6},
         REC_SUCCESS},
        {"version 2",
         {0, 0, 0, 2, 0, 2, 0, 3, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0, 5, 0, 6},
         REC_FILE_ERROR},
        {"short", {2, 0, 3, 0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 5, 0}, REC_FILE_ERROR},
        {"no rows", {0, 0, 0, 1, 0, 0, 0, 3}, REC_FILE_ERROR},
        {"one byte", {2}, REC_FILE_ERROR},
    };
    MemHeap* heap = nullptr;
    ASSERT_EQ(MemCreateHeap(&heap, MEM_GROWABLE_SIZE), REC_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "eig0.int").string();
        writeFile(path, c.bytes);
        int16_t* matrix = nullptr;
        uint16_t rows = 0;
        uint16_t cols = 0;
        EXPECT_EQ(ReadEigenFile(heap, path.c_str(), 3, &matrix, &rows, &cols), c.status);
        if (c.status == REC_SUCCESS) {
            EXPECT_EQ(rows, 2);
            EXPECT_EQ(cols, 3);
            EXPECT_EQ(std::vector<int16_t>(matrix, matrix + 6),
                      (std::vector<int16_t>{1, 2, 3, -1, 5, 6}));
        }
    }
    zoq::test::LogCapture log;
    int16_t* matrix = nullptr;
    uint16_t rows = 0;
    uint16_t cols = 0;
    const std::string path = (dir / "eig0.int").string();
    // A complete 1 x 4 legacy file, refused because the caller asks for 3 columns.
    writeFile(path, {1, 0, 4, 0, 1, 0, 2, 0, 3, 0, 4, 0});
    EXPECT_EQ(ReadEigenFile(heap, path.c_str(), 3, &matrix, &rows, &cols), REC_FILE_ERROR);
    EXPECT_TRUE(log.contains("Splice dimension doesn't match eigen file!"));
    EXPECT_EQ(ReadEigenFile(heap, (dir / "none").c_str(), 3, &matrix, &rows, &cols),
              REC_FILE_ERROR);
    EXPECT_TRUE(log.contains("Cannot open in OpenFile : "));
    MemDestroyHeap(heap);
}

// With halfWin 1 a window has 3 frames, so the spliced sizes 3 and 6 come from features of 1 and 2
// values. The matrices are 1 x 3 (legacy) and 2 x 6 (versioned), and each row count must arrive in
// cbDim.
TEST(ProjectOpenTest, ReadsEveryCodebookAndSetsItsDimension) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    zoq::test::EngineFixture engine;
    engine.setModelFolder(folder.c_str());
    engine.settings().halfWin = 1;
    engine.setCodebooks({2, 3});  // spliced sizes 3 and 6
    writeFile(dir / "eig0.int", {1, 0, 3, 0, 1, 0, 2, 0, 3, 0});
    writeFile(dir / "eig1.int", {0, 0, 0, 1, 0, 2, 0, 6, 0, 1, 0, 2, 0, 3, 0, 4,
                                 0, 5, 0, 6, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
    ProjectionModel model{};
    ASSERT_EQ(ProjectOpen(&model, &engine.settings()), REC_SUCCESS);
    EXPECT_EQ(engine.settings().cbDim[0], 1);
    EXPECT_EQ(engine.settings().cbDim[1], 2);
    EXPECT_EQ(model.ppProjectionMatrix[1][11], 6);
    EXPECT_EQ(ProjectClose(&model, &engine.settings()), REC_SUCCESS);

    // eig0.int is still there, so the open fails at the second codebook and must leave no heap in
    // the model.
    std::remove((dir / "eig1.int").c_str());
    EXPECT_EQ(ProjectOpen(&model, &engine.settings()), REC_FILE_ERROR);
    EXPECT_EQ(model.heap, nullptr);
}

// Spliced records made by hand, one codebook or more, each of `size` values.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ProjectNew(&engine_.settings(), nullptr, &engine_.instance()), REC_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(ProjectFree(nullptr, &engine_.settings(), nullptr, &engine_.instance()),
                  REC_SUCCESS);
    }

    // Adds stroke k with one spliced record per value list and codebook.
    void addSpliced(uint16_t datum, const std::vector<std::vector<int32_t>>& values,
                    uint16_t codebooks, int32_t x = 0, int32_t y = 0) {
        const auto stroke = static_cast<int32_t>(rows_.size());
        engine_.addStroke({x, y}, {});
        auto& records = records_.emplace_back();
        for (uint16_t c = 0; c < codebooks; ++c) {
            for (const auto& v : values) {
                // A deque keeps its elements in place when it grows at the end, so the data
                // pointer stored in the record stays valid.
                auto& stored = vectors_.emplace_back(v);
                records.push_back(SpliceRecord{datum, 4, static_cast<uint16_t>(stroke),
                                               static_cast<uint16_t>(v.size()), stored.data(), x, y,
                                               11, 22});
            }
        }
        auto& row = rows_.emplace_back();
        // The records lie codebook after codebook: with 2 codebooks and 3 values row[1] points at
        // record 3. The pointers are taken once the vector is full, since push_back may move its
        // storage.
        for (uint16_t c = 0; c < codebooks; ++c) {
            row[c] = records.data() + c * values.size();
        }
        counts_.push_back(static_cast<uint16_t>(values.size()));
        // Set again on each call, because the row and count vectors may have moved.
        WordSlot& slot = engine_.slot();
        slot.splices = reinterpret_cast<SpliceRecord*(*)[MAX_CODEBOOKS]>(rows_.data());
        slot.winCenCounts = counts_.data();
        slot.spliceCapacity = static_cast<int32_t>(rows_.size());
    }

    zoq::test::EngineFixture engine_;
    std::deque<std::vector<SpliceRecord>> records_;
    std::deque<std::vector<int32_t>> vectors_;
    std::vector<std::array<SpliceRecord*, MAX_CODEBOOKS>> rows_ = [] {
        std::vector<std::array<SpliceRecord*, MAX_CODEBOOKS>> rows;
        rows.reserve(16);
        return rows;
    }();
    std::vector<uint16_t> counts_ = [] {
        std::vector<uint16_t> counts;
        counts.reserve(16);
        return counts;
    }();
};

// The expected values follow (sum + 4096) / 8192 with the fraction cut off. -4097 gives -1 / 8192
// = 0, -12289 gives -8193 / 8192 = -1, 4096 gives 8192 / 8192 = 1 and 4095 gives 8191 / 8192 = 0.
// INT32_MAX + 4096 wraps to -2147479553, which gives -262143.
TEST_F(ProjectTest, SumsRoundAndTruncateTowardZero) {
    engine_.setCodebooks({2});
    int16_t identity[] = {1};
    int16_t* matrices[MAX_CODEBOOKS] = {identity};
    ProjectionModel model{nullptr, matrices, {1}, {1}};
    addSpliced(0, {{-4097}, {-12289}, {4096}, {4095}, {INT32_MAX}}, 1, 3, 4);
    ASSERT_EQ(ProjectOperate(&model, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    const ProjectRecord* p = engine_.slot().projects[0][0];
    EXPECT_EQ(p[0].projvec[0], 0);
    EXPECT_EQ(p[1].projvec[0], -1);
    EXPECT_EQ(p[2].projvec[0], 1);
    EXPECT_EQ(p[3].projvec[0], 0);
    EXPECT_EQ(p[4].projvec[0], -262143);  // the 32-bit sum wraps
    EXPECT_EQ(p[0].projlex, 4);
    EXPECT_EQ(p[0].projdim, 1);
    EXPECT_EQ(p[0].x, 3);
    EXPECT_EQ(p[0].y, 4);
    EXPECT_EQ(p[0].frameTime, 11);
    EXPECT_EQ(p[0].strokeTime, 22);

    // The last list of the model now says 2 where the spliced records hold one value each, a
    // mismatch that must be refused.
    int16_t* none[MAX_CODEBOOKS] = {identity};
    ProjectionModel wider{nullptr, none, {1}, {2}};
    EXPECT_EQ(ProjectOperate(&wider, &engine_.settings(), &engine_.instance()),
              REC_INVALID_ARGUMENT);
}

// projbt marks where a datum starts: the first record of its first codebook holds the number of
// records before it, the others checked here -1. Datum 0 has 3 centres x 2 codebooks = 6 records,
// so datum 1 starts at 6.
TEST_F(ProjectTest, DatumStartMarksCountTheRecordsOfAllCodebooks) {
    engine_.setCodebooks({2, 2});
    // A matrix entry of 8192 passes a value through: 2 x 8192 + 4096 = 20480, and 20480 / 8192 is
    // cut to 2.
    int16_t matrix[] = {8192};
    int16_t* matrices[MAX_CODEBOOKS] = {matrix, matrix};
    ProjectionModel model{nullptr, matrices, {1, 1}, {1, 1}};
    addSpliced(0, {{1}, {2}, {3}}, 2);
    ASSERT_EQ(ProjectOperate(&model, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    addSpliced(1, {{1}, {2}}, 2);
    ASSERT_EQ(ProjectOperate(&model, &engine_.settings(), &engine_.instance()), REC_SUCCESS);

    const auto& projects = engine_.slot().projects;
    EXPECT_EQ(projects[0][0][0].projbt, 0);
    EXPECT_EQ(projects[0][0][1].projbt, -1);
    EXPECT_EQ(projects[0][1][0].projbt, -1);
    EXPECT_EQ(projects[1][0][0].projbt, 6);
    EXPECT_EQ(projects[1][1][0].projbt, -1);
    EXPECT_EQ(projects[1][0][1].projvec[0], 2);
}

// Projects one datum of two strokes and compares the dump byte for byte. The word list is written
// in a block of its own, so it is closed before the engine is set up.
TEST(ProjectDumpTest, TwoStrokeDatumBytes) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    { std::ofstream(dir / "lxwords") << "2 foo word\n"; }
    zoq::test::EngineFixture engine;
    engine.settings().engineMode = 'o';
    engine.settings().userFolder = const_cast<char*>(folder.c_str());
    engine.setCodebooks({2}, {1});
    ASSERT_EQ(ProjectNew(&engine.settings(), nullptr, &engine.instance()), REC_SUCCESS);

    // Two strokes, one window centre each, of the types 0 and 1.
    std::vector<int32_t> v0 = {256};
    std::vector<int32_t> v1 = {512};
    SpliceRecord s0[] = {{0, 0, 0, 1, v0.data(), 5, 5, 0, 0}};
    SpliceRecord s1[] = {{0, 0, 1, 1, v1.data(), 9, 5, 0, 0}};
    std::array<SpliceRecord*, MAX_CODEBOOKS> rows[2] = {{s0}, {s1}};
    uint16_t counts[2] = {1, 1};
    engine.addStroke({5, 5}, {0}, 0, {0});
    engine.addStroke({9, 5}, {0}, 0, {1});
    WordSlot& slot = engine.slot();
    slot.splices = reinterpret_cast<SpliceRecord*(*)[MAX_CODEBOOKS]>(rows);
    slot.winCenCounts = counts;
    slot.spliceCapacity = 2;
    int16_t matrix[] = {8192};
    int16_t* matrices[MAX_CODEBOOKS] = {matrix};
    ProjectionModel model{nullptr, matrices, {1}, {1}};
    // Both strokes are already in the slot, so the newest index is set by hand to project them one
    // after the other.
    for (int32_t k = 0; k < 2; ++k) {
        slot.strokeInfo.newestStroke = k;
        ASSERT_EQ(ProjectOperate(&model, &engine.settings(), &engine.instance()), REC_SUCCESS);
    }
    std::snprintf(engine.instance().label, 200, "word");
    ASSERT_EQ(ProjectDataComplete(&engine.settings(), &engine.instance()), REC_SUCCESS);
    ASSERT_EQ(ProjectFree(nullptr, &engine.settings(), nullptr, &engine.instance()), REC_SUCCESS);

    // The projected values 256 and 512 appear as the doubles 1.0 and 2.0, so the dump divides by
    // 256. The multi-byte numbers are low byte first; the label's length 5 counts its zero byte,
    // and "word" is lexeme 1 because "foo" is 0.
    const Bytes expected = {
        1, 0,   0,   0,   2,   0, 0,    0,     // one datum, two frames
        1, 0,                                  // projected dimension
        1, 0,                                  // lexeme "word"
        5, 'w', 'o', 'r', 'd', 0,              // label with its terminator
        2, 0,                                  // frames
        0, 0,   0,   0,   1,   0, 0,    0,     // window-centre types
        0, 0,   0,   0,   0,   0, 0xF0, 0x3F,  // 1.0
        0, 0,   0,   0,   0,   0, 0x00, 0x40,  // 2.0
    };
    EXPECT_EQ(readFile(dir / "proj0.tmp"), expected);
}

}  // namespace
