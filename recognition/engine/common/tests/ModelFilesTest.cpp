/*
 * Feeds small hand-written files to the model readers and checks the decoded values and the status
 * for damaged input. Most files exist in an older little-endian layout and a newer big-endian one
 * that starts with a version, and the byte lists below spell out both. Each fixture test writes
 * into its own temporary folder and reads into heaps that live as long as the test. Status 1 marks
 * empty or zero-sized content in several tests, while REC_FILE_ERROR covers files that are
 * missing, too short or inconsistent.
 */
#include "recognition/engine/common/ModelFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ModelFilesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without heaps.
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&heaps_), REC_SUCCESS); }
    void TearDown() override { MemDestroyHeapIdDir(&heaps_); }

    // Returns the path so that a call can stand inside a reader's argument list. The stream is a
    // temporary, closed at the end of its statement, so the bytes are on file before a reader
    // opens it. Writing the same name again replaces the old content.
    std::string write(const std::string& name, const Bytes& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string folder() const { return dir_.path().string(); }

    int32_t readWords(std::string& characters) {
        char* list = nullptr;
        uint16_t count = 0;
        const int32_t status = ReadWordsFile(&heaps_, folder().c_str(), &list, &count);
        if (status == REC_SUCCESS) {
            // Copies by count and then checks the terminator separately, since the list has to
            // serve both as a counted array and as a C string. On failure the output string is
            // left alone.
            characters.assign(list, count);
            EXPECT_EQ(list[count], '\0');
        }
        return status;
    }

    zoq::test::TempDir dir_;
    MemDirectory heaps_{};
};

TEST_F(ModelFilesTest, CharacterListInBothLayouts) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
    };
    // The older layout is a 16-bit count followed by 16 bits for each character, low byte first.
    // The newer one is a 32-bit version, a 16-bit count, high byte first, and one byte for each
    // character. The short older file claims three characters, which need 8 bytes, but has 5.
    const Case cases[] = {
        {"older", {0x03, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}, REC_SUCCESS},
        {"newer", {0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x61, 0x62, 0x63}, REC_SUCCESS},
        {"version 2", {0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x61, 0x62, 0x63}, REC_FILE_ERROR},
        {"newer, empty", {0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 1},
        {"older, short", {0x03, 0x00, 0x61, 0x00, 0x62}, REC_FILE_ERROR},
        {"newer, count beyond the file",
         {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x61},
         REC_FILE_ERROR},
        {"one byte", {0x03}, REC_FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("words.mmf", c.bytes);
        std::string characters;
        EXPECT_EQ(readWords(characters), c.status);
        if (c.status == REC_SUCCESS) {
            EXPECT_EQ(characters, "abc");
        }
    }
    std::remove((dir_ / "words.mmf").c_str());
    std::string none;
    EXPECT_EQ(readWords(none), REC_FILE_ERROR);
}

// Receives the outputs of one ReadAllographFile call. The ids of character i are lists[i][0] up to
// counts[i] - 1, and inverse leads from an id back to its character.
struct Allographs {
    uint16_t t = 0;
    uint16_t c = 0;
    uint16_t* inverse = nullptr;
    uint16_t* counts = nullptr;
    uint16_t** lists = nullptr;
    char* characters = nullptr;
};

// Each character owns seven 16-bit slots in the older table, whatever its count, so the second row
// starts 14 bytes after the first. The 0xEEEE filler is far above T = 6 and would show up if an
// unused slot were taken for an id.
TEST_F(ModelFilesTest, OlderAllographTableSkipsUnusedSlots) {
    write("words.mmf", {0x02, 0x00, 'a', 0x00, 'b', 0x00});
    // Character 0 has the ids 4 and 5, then five unused slots; character 1 has id 1.
    write("algrph.mmf", {0x01, 0x00, 0x06, 0x00,                          // marker, T = 6
                         0x02, 0x00, 0x01, 0x00,                          // counts 2 and 1
                         0x04, 0x00, 0x05, 0x00, 0xEE, 0xEE, 0xEE, 0xEE,  // character 0
                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,              //
                         0x01, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // character 1
                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    Allographs a;
    ASSERT_EQ(ReadAllographFile(&heaps_, &a.t, &a.c, folder().c_str(), &a.inverse, &a.counts,
                                &a.lists, &a.characters),
              REC_SUCCESS);
    EXPECT_EQ(a.t, 6);
    EXPECT_EQ(a.c, 2);
    EXPECT_STREQ(a.characters, "ab");
    EXPECT_EQ(a.counts[0], 2);
    EXPECT_EQ(a.lists[0][1], 5);
    EXPECT_EQ(a.lists[1][0], 1);
    // Both ids of character 0 must lead back to it, and id 1 to character 1.
    EXPECT_EQ(a.inverse[4], 0);
    EXPECT_EQ(a.inverse[5], 0);
    EXPECT_EQ(a.inverse[1], 1);
}

// The character list is written once and fixes the number of characters at two; only the allograph
// table changes between cases.
TEST_F(ModelFilesTest, AllographTablesAreCheckedAgainstTheirLimits) {
    write("words.mmf", {0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 'a', 'b'});
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
    };
    // A newer table holds the version, T, one count for each character and then the ids in
    // character order. In the first case T = 3, the counts are 1 and 2, and the ids are 2 for
    // character 0 and 0 and 1 for character 1. Ids run from 0 to T - 1, so 3 is refused. The older
    // case with count 8 has enough bytes for both rows, so the limit of seven slots is what
    // refuses it.
    const Case cases[] = {
        {"newer", {0, 0, 0, 1, 0, 3, 0, 1, 0, 2, 0, 2, 0, 0, 0, 1}, REC_SUCCESS},
        {"newer, id of T", {0, 0, 0, 1, 0, 3, 0, 1, 0, 1, 0, 3, 0, 1}, REC_FILE_ERROR},
        {"newer, count 0", {0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 1}, 1},
        {"newer, count beyond the file",
         {0, 0, 0, 1, 0, 3, 0, 1, 0xFF, 0xFF, 0, 1},
         REC_FILE_ERROR},
        {"version 3", {0, 0, 0, 3, 0, 3, 0, 1, 0, 1, 0, 2, 0, 1}, REC_FILE_ERROR},
        {"older, count above 7",
         {1, 0, 3, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         REC_FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("algrph.mmf", c.bytes);
        // Fresh outputs for each case, so nothing from an earlier success can satisfy the checks.
        Allographs a;
        EXPECT_EQ(ReadAllographFile(&heaps_, &a.t, &a.c, folder().c_str(), &a.inverse, &a.counts,
                                    &a.lists, &a.characters),
                  c.status);
        if (c.status == REC_SUCCESS) {
            EXPECT_EQ(a.inverse[0], 1);
            EXPECT_EQ(a.inverse[1], 1);
            EXPECT_EQ(a.inverse[2], 0);
        }
    }
}

TEST_F(ModelFilesTest, MeansAndCovarianceInBothLayouts) {
    // P = 2, D = 1: the per-prototype values 7 and 8, the single value 9
    // (means only), and the rows 10 and 11.
    const Bytes olderMeans = {2, 0, 1, 0, 7,  0, 0, 0, 8,  0, 0, 0,
                              9, 0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0};
    // The same numbers as the older file, now behind a 32-bit version and with the high byte
    // first, so one set of expectations serves both.
    const Bytes newerMeans = {0, 0, 0, 1, 0, 2, 0, 1, 0, 0,  0, 7, 0, 0,
                              0, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 11};
    for (const Bytes* bytes : {&olderMeans, &newerMeans}) {
        MeansModel means{};
        ASSERT_EQ(ReadMeansFile(&heaps_, write("mns0.int", *bytes).c_str(), &means), REC_SUCCESS);
        EXPECT_EQ(means.numProts, 2);
        EXPECT_EQ(means.dim, 1);
        EXPECT_EQ(means.protCounts[1], 8);
        EXPECT_EQ(means.total, 9);
        // The rows are stored one after another, D values each; with D = 1, entry 1 is the whole
        // second row.
        EXPECT_EQ(means.centres[1], 11);
    }
    // Laid out like the newer means file but without the single total between the per-prototype
    // values and the rows.
    const Bytes newerCov = {0, 0, 0, 1, 0, 2, 0, 1,  0, 0, 0, 7,
                            0, 0, 0, 8, 0, 0, 0, 10, 0, 0, 0, 11};
    CovarianceModel cov{};
    ASSERT_EQ(ReadCovarianceFile(&heaps_, write("cov0.int", newerCov).c_str(), &cov), REC_SUCCESS);
    EXPECT_EQ(cov.protValues[0], 7);
    EXPECT_EQ(cov.weights[1], 11);
}

// The sizes claimed by a file have to be compared with its real length before they are trusted.
// The huge case needs about 17 GB, more than a 32-bit byte count can hold, so a wrapped product
// could look small; the next one needs 64 MiB, which fits 32 bits but not the file.
TEST_F(ModelFilesTest, MeansAndCovarianceFailures) {
    const Bytes version2 = {0, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};    // 65535 x 65535 x 4 bytes
    const Bytes beyond = {0x00, 0x10, 0x00, 0x10, 1, 2, 3, 4};  // 4096 x 4096 x 4 bytes
    const Bytes zero = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};    // newer with P = 0
    MeansModel means{};
    // The two readers answer version 2 differently: 1 for means, REC_FILE_ERROR for covariance.
    EXPECT_EQ(ReadMeansFile(&heaps_, write("m", version2).c_str(), &means), 1);
    EXPECT_EQ(ReadMeansFile(&heaps_, write("m", huge).c_str(), &means), REC_FILE_ERROR);
    EXPECT_EQ(ReadMeansFile(&heaps_, write("m", beyond).c_str(), &means), REC_FILE_ERROR);
    EXPECT_EQ(ReadMeansFile(&heaps_, write("m", zero).c_str(), &means), 1);
    EXPECT_EQ(ReadMeansFile(&heaps_, (dir_ / "missing").c_str(), &means), REC_FILE_ERROR);
    CovarianceModel cov{};
    // A marker value: failed reads must leave the caller's model as it was.
    cov.numProts = 77;
    EXPECT_EQ(ReadCovarianceFile(&heaps_, write("c", version2).c_str(), &cov), REC_FILE_ERROR);
    EXPECT_EQ(ReadCovarianceFile(&heaps_, write("c", beyond).c_str(), &cov), REC_FILE_ERROR);
    EXPECT_EQ(cov.numProts, 77);
}

TEST_F(ModelFilesTest, PrototypeGivenCharacterTables) {
    // Both counts are input and output: they give the table's shape when the file has no header,
    // and are overwritten when the file brings its own.
    uint16_t prots = 2;
    uint16_t spell = 1;
    int16_t* table = nullptr;
    // No header: version 1 with the caller's counts, little-endian values.
    ASSERT_EQ(ReadPrGaussGivChar(&heaps_, write("pgc0.int", {0xFE, 0xFF, 0x05, 0x00}).c_str(),
                                 &table, &prots, &spell),
              REC_SUCCESS);
    EXPECT_EQ(table[0], -2);
    EXPECT_EQ(table[1], 5);

    // Version 3 with other counts: the file's win and the caller's are updated.
    std::string path = (dir_ / "pgc1.int").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(WriteModelFileHeader(file, "PGC ", 1, 3, 2, "xy"), REC_SUCCESS);
    // Version 3 stores the counts and values with the high byte first, so 0xFF, 0xFE is -2. The
    // caller's 2 x 1 and the file's 1 x 2 both make two entries, so only the count checks below
    // show which shape was used.
    const uint8_t body[] = {0, 2, 0, 1, 0xFF, 0xFE, 0x00, 0x07};  // S = 2, P = 1
    std::fwrite(body, 1, sizeof body, file);
    std::fclose(file);
    ASSERT_EQ(ReadPrGaussGivChar(&heaps_, path.c_str(), &table, &prots, &spell), REC_SUCCESS);
    EXPECT_EQ(spell, 2);
    EXPECT_EQ(prots, 1);
    EXPECT_EQ(table[0], -2);
    EXPECT_EQ(table[1], 7);

    // Version 2, written here with a rest of header: the length reads back.
    path = (dir_ / "pgc2.int").string();
    file = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(WriteModelFileHeader(file, "PGC ", 1, 2, 3, "abc"), REC_SUCCESS);
    // Version 2 also carries its counts, S before P, but with the low byte first: 1, 1 and the
    // value 9. The call starts from the counts left by the previous file and must replace them.
    const uint8_t littleBody[] = {1, 0, 1, 0, 0x09, 0x00};
    std::fwrite(littleBody, 1, sizeof littleBody, file);
    std::fclose(file);
    ASSERT_EQ(ReadPrGaussGivChar(&heaps_, path.c_str(), &table, &prots, &spell), REC_SUCCESS);
    EXPECT_EQ(spell, 1);
    EXPECT_EQ(table[0], 9);

    // Without a header these counts apply: 60000 x 60000 x 2 bytes is 7.2 GB, beyond 32 bits and
    // far beyond the 4 bytes present.
    prots = 60000;
    spell = 60000;
    EXPECT_EQ(ReadPrGaussGivChar(&heaps_, write("pgc3.int", {1, 2, 3, 4}).c_str(), &table, &prots,
                                 &spell),
              REC_FILE_ERROR);
    // A 12-byte header with no rest, then S = 0 and P = 5: an empty table, reported as 1.
    const Bytes emptyV3 = {'#', '#', '#', '#', 'P', 'G', 'C', ' ', 1, 3, 0, 0, 0, 0, 0, 5};
    EXPECT_EQ(
        ReadPrGaussGivChar(&heaps_, write("pgc4.int", emptyV3).c_str(), &table, &prots, &spell), 1);
    EXPECT_EQ(ReadPrGaussGivChar(&heaps_, (dir_ / "none").c_str(), &table, &prots, &spell),
              REC_FILE_ERROR);
}

// The header takes 12 fixed bytes plus the rest, here 300 bytes, a length that needs both bytes of
// its field, so a swapped order would be noticed.
TEST_F(ModelFilesTest, HeaderReaderAndPrinterAgreeWithTheWriter) {
    for (const uint8_t version : {uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(version);
        const std::string path = (dir_ / "header").string();
        FILE* file = std::fopen(path.c_str(), "wb+");
        ASSERT_EQ(
            WriteModelFileHeader(file, "MEAN", 1, version, 300, std::string(300, 'r').c_str()),
            REC_SUCCESS);
        // A mark right behind the header: finding it next proves that a reader stopped exactly at
        // the end of the rest.
        std::fputc('!', file);
        std::rewind(file);
        uint8_t mode = 0;
        uint8_t read = 0;
        ASSERT_EQ(ReadModelFileHeader(file, &mode, &read), REC_SUCCESS);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(read, version);
        EXPECT_EQ(std::fgetc(file), '!');

        std::rewind(file);
        // 12 + 300 bytes of header and the mark.
        Bytes memory(313);
        ASSERT_EQ(std::fread(memory.data(), 1, memory.size(), file), memory.size());
        std::fclose(file);
        const uint8_t* position = memory.data();
        read = 0;
        ASSERT_EQ(PrintModelFileHeader(&position, 313, &read), REC_SUCCESS);
        EXPECT_EQ(read, version);
        EXPECT_EQ(*position, '!');
        position = memory.data();
        // A limit of 100 bytes ends inside the rest, so the printer must refuse although the
        // buffer itself holds more.
        EXPECT_EQ(PrintModelFileHeader(&position, 100, &read), REC_FILE_ERROR);
    }
    // Announces a rest of 9 bytes, but the file ends right after the length field.
    const std::string path =
        write("truncated", {'#', '#', '#', '#', 'X', 'X', 'X', 'X', 1, 1, 9, 0});
    FILE* file = std::fopen(path.c_str(), "rb");
    uint8_t version = 0;
    // The mode output is optional; null is passed for it here.
    EXPECT_EQ(ReadModelFileHeader(file, nullptr, &version), REC_FILE_ERROR);
    std::fclose(file);
}

// The calls share one file position, so their order matters.
TEST(ReadBigEndianTest, SwapsKnownSizes) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    FILE* file = std::tmpfile();
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::rewind(file);
    uint32_t words[2] = {};
    EXPECT_EQ(ReadBigEndian(words, 4, 2, file), REC_SUCCESS);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0x9ABCDEF0u);
    std::rewind(file);
    uint8_t odd[6] = {};
    // The refused size still consumes its 3 x 2 bytes, which leaves 2 of the 8 for the last call.
    // The call with count 0 in between takes nothing.
    EXPECT_EQ(ReadBigEndian(odd, 3, 2, file), REC_INVALID_ARGUMENT);
    EXPECT_EQ(ReadBigEndian(odd, 2, 0, file), 1);
    EXPECT_EQ(ReadBigEndian(odd, 2, 2, file), REC_FILE_ERROR);  // one word left
    std::fclose(file);
}

}  // namespace
