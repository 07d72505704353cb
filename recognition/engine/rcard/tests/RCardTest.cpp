/*
 * Checks the rcard reader and writer by passing card text through temporary files. Reading tests
 * build a text, let RCardRead or GSReadStrokeInfo parse it and compare the resulting fields, the
 * status and the logged messages. Writing tests compare the exact bytes put out, and two of them
 * feed those bytes back into the reader. The fixture owns the heap directory, one record and the
 * open file. Its read helper frees the previous record first, so one test can parse many texts,
 * but a value needed after the next read must be copied out.
 */
#include "recognition/engine/rcard/RCard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/testsupport/LogCapture.h"

namespace {

// unique_ptr does not call its deleter for a null pointer, so fclose is not reached when there is
// no file. Closing a tmpfile stream also deletes the file, so the tests leave nothing on disk.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The rewind is needed because the write leaves the position at the end, and C requires a
// positioning call between writing and reading on the same stream.
File fileWith(const std::string& text) {
    File file(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    return file;
}

// Rewinds first, so it can follow a writer directly, and leaves the stream at its end, so a caller
// that goes on reading must rewind again. The int keeps EOF apart from a byte of 0xFF.
std::string contents(FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = 0; (c = std::getc(file)) != EOF;) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

class RCardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&heaps_), REC_SUCCESS); }
    // The record goes before the heap directory that RCardRead was given for it.
    void TearDown() override {
        RCardFree(&record_);
        MemDestroyHeapIdDir(&heaps_);
    }

    int32_t read(const std::string& text, int32_t mode = 0) {
        RCardFree(&record_);
        file_ = fileWith(text);
        return RCardRead(file_.get(), &record_, &heaps_, nullptr, mode);
    }
    // A null text reads as empty, so the "=T 0" case passes whether the reader leaves no text or
    // an empty one.
    std::string title() const {
        return record_.title.text != nullptr ? std::string(record_.title.text) : std::string();
    }

    MemDirectory heaps_{};
    RCardRecord record_{};
    File file_;
};

TEST_F(RCardTest, TitleLabelsFollowTheLengthRules) {
    // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table of test cases
    struct Case {
        const char* card;
        int32_t status;
        const char* label;
        uint16_t length;
    };
    // The number is a count of characters in the file, not in the result. For 4, "a  b" is taken
    // whole and its double blank shrinks to one, which leaves length 3. For 8, the line break
    // inside "new york" counts as one character and becomes a blank. Text that ends before the
    // count, as "hel" for 5, or runs on past it, as "hello" for 3, is a file error.
    const Case cases[] = {
        {"=T 5 hello\n", REC_SUCCESS, "hello", 5},        {"=T 5 hel\n", REC_FILE_ERROR, "", 0},
        {"=T 7 hello  x\n", REC_SUCCESS, "hello", 5},     {"=T 4 a  b\n", REC_SUCCESS, "a b", 3},
        {"=T 7 hello  \n", REC_SUCCESS, "hello ", 6},     {"=T 3 hello\n", REC_FILE_ERROR, "", 0},
        {"=T 8 new\nyork\n", REC_SUCCESS, "new york", 8}, {"=T 0\n", REC_SUCCESS, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        zoq::test::LogCapture log;
        // The card stands between a header that promises no strokes and an empty stroke card, so
        // the status depends on the title alone.
        const std::string text = std::string("=R 0 1 2 3 4\n") + c.card + "=S 0\n";
        EXPECT_EQ(read(text), c.status);
        // In the failing rows the label and length are fillers and are not compared.
        if (c.status == REC_SUCCESS) {
            EXPECT_EQ(title(), c.label);
            EXPECT_EQ(record_.title.length, c.length);
        }
    }
    zoq::test::LogCapture log;
    EXPECT_EQ(read("=R 0 1 2 3 4\n=T 3 hello\n"), REC_FILE_ERROR);
    EXPECT_TRUE(log.contains("Cannot deciper label: "));
}

// Covers four forms of the stroke card. The first has a 7 after the point count, which becomes
// secondValue, and ends in identifier 101. The second leaves that number out, so secondValue is 0.
// The third is the longer form that WriteStrokeCard puts out, and the last carries nothing but its
// point count.
TEST_F(RCardTest, StrokeIdentifiersComeFromTheScanFormsOrTheCounter) {
    const std::string text =
        "=R 4 0 0 0 0\n"
        "=S 1 7 TY BE 1 2 3 4 5 6 7 101\n 1 2\n"
        "=S 1 TN BE 0 0 0 0 0 0 0 102\n 3 4\n"
        "=S 1 TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0 103\n 5 6\n"
        "=S 1\n 7 8\n";
    ASSERT_EQ(read(text), REC_SUCCESS);
    ASSERT_EQ(record_.strokeCount, 4u);
    EXPECT_EQ(record_.strokes[0].identifier, 101);
    EXPECT_EQ(record_.strokes[0].secondValue, 7);
    EXPECT_EQ(record_.strokes[1].identifier, 102);
    EXPECT_EQ(record_.strokes[1].secondValue, 0);
    EXPECT_EQ(record_.strokes[2].identifier, 103);
    EXPECT_EQ(record_.strokes[3].points[1], 8);

    // A stroke without an identifier takes the next number of the counter.
    const int32_t counted = record_.strokes[3].identifier;
    // The counter lives on between reads, so its absolute value depends on what ran before and the
    // test can only check the step of one.
    ASSERT_EQ(read("=R 1 0 0 0 0\n=S 1\n 7 8\n"), REC_SUCCESS);
    EXPECT_EQ(record_.strokes[0].identifier, counted + 1);
}

// The y values show the lift: in the first batch 1 becomes 28001, a lift of 28000, and in the
// batch after the second header 3 becomes 27603, a lift of 27600. So a new batch lies 400 lower,
// while strokes of the same batch share one lift.
TEST_F(RCardTest, ModeThreeLiftsEachBatchLess) {
    const std::string text =
        "=M 3 0 4 line\n"
        "=R 2 0 0 0 0\n"
        "=S 1\n 10 1\n"
        "=S 1\n 10 2\n"
        "=R 1 0 0 0 0\n"
        "=S 1\n 10 3\n";
    ASSERT_EQ(read(text, 3), REC_SUCCESS);
    ASSERT_EQ(record_.strokeCount, 3u);
    EXPECT_EQ(record_.strokes[0].points[1], 28001);
    EXPECT_EQ(record_.strokes[1].points[1], 28002);
    EXPECT_EQ(record_.strokes[2].points[1], 27603);
    EXPECT_EQ(record_.header->strokeCount, 3);

    // Mode 2 ignores the record headers after the first.
    ASSERT_EQ(read("=M 2 0 1 x\n=R 5 0 0 0 0\n=S 1\n 1 1\n=S 1\n 1 2\n", 2), REC_SUCCESS);
    // The M card announces 2 strokes and the R card 5. The read succeeds with two, so the M card's
    // number decides, and y stays 2 without the lift of mode 3.
    EXPECT_EQ(record_.strokeCount, 2u);
    EXPECT_EQ(record_.strokes[1].points[1], 2);
}

TEST_F(RCardTest, HeadersAndFailures) {
    ASSERT_EQ(read("=N 3 abc\n=D 1 2 3\n=R 2 5 6 7 8 flag text that runs long enough xyz\n"
                   "=S 1\n 1 1\n=S 1\n 2 2\n"),
              REC_SUCCESS);
    EXPECT_EQ(record_.nCard->number, 3);
    EXPECT_STREQ(record_.nCard->label.text, "abc");
    EXPECT_EQ(record_.dCard->values[2], 3);
    EXPECT_EQ(record_.header->values[3], 8);
    // The flag is taken by column, not by word: position 27, counted from the blank after "=R", is
    // the "u" of "runs".
    EXPECT_EQ(record_.header->flag,
              std::string(" 2 5 6 7 8 flag text that runs long enough xyz")[27]);

    ASSERT_EQ(read("=R 0 0 0 0 0\n=C 2 ab 3 cde\n=L 0123456789012345678901234 label   \n=G 1 g\n"
                   "=S 0\n"),
              REC_SUCCESS);
    EXPECT_EQ(record_.context->firstNumber, 2);
    EXPECT_STREQ(record_.context->first.text, "ab");
    EXPECT_STREQ(record_.context->second.text, "cde");
    // The leading run of 25 digits and the trailing blanks are not part of the label.
    EXPECT_STREQ(record_.lLabel.text, "label");
    EXPECT_STREQ(record_.gLabel.text, "g");

    // An M card without an R card makes the header itself and puts a running number into
    // values[3]. The number is returned by value because the next read frees the record.
    const int32_t next = [&] {
        read("=M 0 5 2 ab\n=S 0\n");
        return record_.header->values[3];
    }();
    ASSERT_EQ(read("=M 1 5 2 ab\n=S 1\n 1 1\n"), REC_SUCCESS);
    EXPECT_EQ(record_.header->values[0], 0);
    EXPECT_EQ(record_.header->values[1], 100);
    EXPECT_EQ(record_.header->values[3], next + 1);
    EXPECT_STREQ(record_.title.text, "ab");

    zoq::test::LogCapture log;
    EXPECT_EQ(read(""), RCARD_END_OF_FILE);
    // Two strokes are promised and one is there. Running out of cards has its own status, apart
    // from the file error for a card that is itself malformed, such as a stroke with too few
    // points or a point that is no number.
    EXPECT_EQ(read("=R 2 0 0 0 0\n=S 1\n 1 1\n"), RCARD_END_OF_FILE);
    EXPECT_EQ(read("=R 1 0 0 0 0\n=S 2\n 1 1\n=S 1\n"), REC_FILE_ERROR);
    EXPECT_EQ(read("=R 1 0 0 0 0\n=S 1\n 1 x\n"), REC_FILE_ERROR);
    EXPECT_EQ(read("=R 1 0 0 0 0\n=S 99999\n"), REC_FILE_ERROR);
    // In mode 0 a second header while a stroke is still due ends the read with 1.
    EXPECT_EQ(read("=R 1 0 0 0 0\n=R 1 0 0 0 0\n"), 1);
    EXPECT_TRUE(log.contains("Unexpected RCard within an rcard\n"));
    // Unknown cards and P cards are logged and passed over; the read still succeeds.
    EXPECT_EQ(read("=X\n=R 0 0 0 0 0\n=P 1\n=S 0\n"), REC_SUCCESS);
    EXPECT_TRUE(log.contains("Unknown card type <X>\n"));
    EXPECT_TRUE(log.contains("Don't know how to handle a P card in an rcard.\n=P 1\n"));
}

// Twelve points show the line break after eight pairs. The identifier is the counter's value
// before the call, 42, and the counter then moves on to 43.
TEST_F(RCardTest, StrokeCardWrittenAndReadBack) {
    std::vector<int32_t> points;
    for (int32_t i = 0; i < 12; ++i) {
        points.push_back(i);
        points.push_back(100 + i);
    }
    StrokeRecord stroke{};
    stroke.pointCount = 12;
    stroke.points = points.data();
    uint16_t counter = 42;
    File file(std::tmpfile());
    ASSERT_EQ(WriteStrokeCard(&stroke, &counter, file.get()), REC_SUCCESS);
    EXPECT_EQ(counter, 43);
    const std::string written = contents(file.get());
    EXPECT_EQ(written,
              "=S     12 TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0      42\n"
              "    0  100    1  101    2  102    3  103    4  104    5  105    6  106    7  107\n"
              "    8  108    9  109   10  110   11  111\n");

    // The stroke card has no record header of its own, so one promising a single stroke is put
    // ahead of it.
    ASSERT_EQ(read("=R 1 0 0 0 0\n" + written), REC_SUCCESS);
    ASSERT_EQ(record_.strokeCount, 1u);
    EXPECT_EQ(record_.strokes[0].identifier, 42);
    ASSERT_EQ(record_.strokes[0].pointCount, 12);
    EXPECT_EQ(std::vector<int32_t>(record_.strokes[0].points, record_.strokes[0].points + 24),
              points);
}

// Pins the order of the cards, with N before the R header and F before the title, and shows that
// labels left null produce no line. Nine points are 18 numbers, so 16 fill the first line and 2
// the next, and a stroke of no points writes its card line alone.
TEST_F(RCardTest, RecordWriterLines) {
    RCardHeader header{2, {999, 0, 0, 210}, 0};
    // The labels point at string literals, so the writer must not change them.
    RCardNumberLabel n{7, {3, const_cast<char*>("abc")}};
    int32_t first[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    RCardStroke strokes[] = {{5, 9, 0, first}, {6, 0, 0, nullptr}};
    RCardRecord record{};
    record.header = &header;
    record.nCard = &n;
    record.title = {5, const_cast<char*>("hello")};
    record.fLabel = {1, const_cast<char*>("f")};
    record.strokeCount = 2;
    record.strokes = strokes;

    File file(std::tmpfile());
    ASSERT_EQ(RCardWrite(file.get(), &record, nullptr), REC_SUCCESS);
    EXPECT_EQ(contents(file.get()),
              "=N 7 abc\n"
              "=R 2 999 0 0 210 C A\n"
              "=F 1 f\n"
              "=T 5 hello\n"
              "=S 9 TN BE 0 0 0 0 0 0 0 5\n"
              "    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15   16\n"
              "   17   18\n"
              "=S 0 TN BE 0 0 0 0 0 0 0 6\n");

    record.header = nullptr;
    EXPECT_EQ(RCardWrite(file.get(), &record, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(RCardTest, CallbacksSeeCardsAndCanStopTheRead) {
    struct Seen {
        int headers = 0;
        int strokes = 0;
    } seen;
    RCardCallbacks callbacks{};
    callbacks.user = &seen;
    callbacks.header = [](FILE*, void*, void* user) {
        ++static_cast<Seen*>(user)->headers;
        return 0;
    };
    callbacks.stroke = [](FILE*, void*, void* user) {
        // A callback's nonzero result ends the read and becomes its status, so the third stroke is
        // not reached.
        return ++static_cast<Seen*>(user)->strokes == 2 ? 77 : 0;
    };
    // The read helper passes no callbacks, so this test calls RCardRead itself.
    file_ = fileWith("=R 3 0 0 0 0\n=S 1\n 1 1\n=S 1\n 1 2\n=S 1\n 1 3\n");
    EXPECT_EQ(RCardRead(file_.get(), &record_, &heaps_, &callbacks, 0), 77);
    EXPECT_EQ(seen.headers, 1);
    EXPECT_EQ(seen.strokes, 2);
}

// The distinct refLine values 11, 22, 33 and 44 show where each lands on the card: refLine[0]
// comes right after the stroke count, refLine[3] after the base line, and refLine[1] and
// refLine[2] close the line. A swap of two columns would show.
TEST_F(RCardTest, StrokeInfoCardsRoundTrip) {
    StrokeInfo info{};
    info.strokeCount = 3;
    info.refLine[0] = 11;
    info.lineSpace = 120;
    info.baseLine = 40;
    info.refLine[3] = 44;
    info.resolution = 200;
    info.samplingRate = 120;
    info.refLine[1] = 22;
    info.refLine[2] = 33;
    File file(std::tmpfile());
    ASSERT_EQ(WriteStrokeInfoToRcardFile(&info, "word", file.get()), REC_SUCCESS);
    EXPECT_EQ(contents(file.get()),
              "=R   3   11 120   40   44 C                 word                GREYMARSH     200  "
              "120   22   33\n=T       4 word\n");

    std::rewind(file.get());
    StrokeInfo back{};
    ASSERT_EQ(GSReadStrokeInfo(&back, file.get(), 0), REC_SUCCESS);
    EXPECT_EQ(back.strokeCount, 3);
    EXPECT_EQ(back.strokeCount2, 3);
    EXPECT_EQ(back.lineSpace, 120);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.refLine[i], info.refLine[i]);
    }
    EXPECT_EQ(back.samplingRate, 120);

    File negative = fileWith("=R 1 0 -80 0 0 C w GREYMARSH 200 120 0 0\n=T 1 w\n");
    // A negative line space is read as its size, so -80 gives 80.
    ASSERT_EQ(GSReadStrokeInfo(&back, negative.get(), 0), REC_SUCCESS);
    EXPECT_EQ(back.lineSpace, 80);
    File noTitle = fileWith("=R 1 0 0 0 0 C w GREYMARSH 200 120 0 0\n");
    // Without a title card the status is 1, yet the header fields are already stored: lineSpace
    // moves from the 80 of the read before to 100.
    EXPECT_EQ(GSReadStrokeInfo(&back, noTitle.get(), 0), 1);
    EXPECT_EQ(back.lineSpace, 100);  // 0 reads as 100
}

TEST_F(RCardTest, ChangeLabelGrowsTheBuffer) {
    char* label = nullptr;
    uint16_t size = 0;
    ASSERT_EQ(ChangeLabel(&heaps_, &label, &size, "hello", 5), REC_SUCCESS);
    EXPECT_STREQ(label, "hello");
    // The size counts the terminating zero: five characters need six bytes. The shorter "hi" then
    // fits, so the same buffer is used again.
    EXPECT_EQ(size, 6);
    char* before = label;
    ASSERT_EQ(ChangeLabel(&heaps_, &label, &size, "hi", 2), REC_SUCCESS);
    EXPECT_EQ(label, before);
    EXPECT_STREQ(label, "hi");
    ASSERT_EQ(ChangeLabel(&heaps_, &label, &size, nullptr, 0), REC_SUCCESS);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(GSPrintStrokeHeader(nullptr), 1);
}

}  // namespace
