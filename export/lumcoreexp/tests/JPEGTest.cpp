/*
 * Tests JPEG export from the decoded picture down to the single writes on the stream. Small colour
 * and black-and-white pictures are encoded and read back with djpeg, whose trace also shows the
 * markers and quantisation tables. CountingBuffer takes the place of a pipe to show that output
 * leaves in blocks of 4096 bytes, and with a limit it makes writing fail partway, which must
 * surface as an IOException.
 */
#include "export/lumcoreexp/JPEG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// Records the size of every write and cannot tell its position, like a pipe.
// With a limit it accepts only that many bytes in all, then fails.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    std::vector<std::size_t> writes;
    std::string bytes;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // This can't wrap below zero, because no more than the remaining room is ever appended.
        const std::size_t room = limit_ - bytes.size();
        const std::size_t taken = std::min(room, static_cast<std::size_t>(n));
        bytes.append(s, taken);
        writes.push_back(taken);
        // A count smaller than n is how a stream buffer reports failure; the stream then sets its
        // error state.
        return static_cast<std::streamsize>(taken);
    }
    int_type overflow(int_type c) override {
        // A call with end-of-file carries no character to store, so any other value reports
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        const char ch = traits_type::to_char_type(c);
        // No put area is set up, so single characters arrive here and are counted as writes of one
        // byte.
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t limit_;
};

Raster::ByteArray checkerBitmap(int width, int height) {
    Raster::ByteArray bitmap;
    const int rowBytes = (width + 7) / 8;
    bitmap.bytes.assign(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Squares of 8 pixels, starting with black at the top left. They match JPEG's 8 x 8
            // blocks, so each block is flat and decodes almost exactly.
            if ((x / 8 + y / 8) % 2 == 0) {
                bitmap.bytes[y * rowBytes + x / 8] |= Raster::bits[x % 8];
            }
        }
    }
    return bitmap;
}

// The number of quantisation tables djpeg traced, or -1 when an entry is not 1.
int quantisationTables(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    int tables = 0;
    while (std::getline(lines, line)) {
        if (line.find("Define Quantization Table") == std::string::npos) {
            continue;
        }
        ++tables;
        // The table follows its heading as eight lines of eight numbers. At quality 100 every
        // entry is 1, so any other number means another quality was used.
        for (int row = 0; row < 8 && std::getline(lines, line); ++row) {
            std::istringstream entries(line);
            int entry, count = 0;
            while (entries >> entry) {
                if (entry != 1) {
                    return -1;
                }
                ++count;
            }
            if (count != 8) {
                return -1;
            }
        }
    }
    return tables;
}

TEST(JPEGTest, ColourAndMonochromeDecodeWithDjpeg) {
    if (!zoq::test::haveProgram(zoq::test::tools::djpeg)) {
        return;
    }
    zoq::test::TempDir dir;
    const int width = 40, height = 24;

    // Flat areas survive quality 100 almost unchanged.
    Raster::IntArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The edge at x = 16 lies on a block boundary even if colour is stored at half
            // resolution, so no block mixes the two areas. The top byte differs between them and
            // is not part of the comparison.
            pixels.words.push_back(x < 16 ? 0xFFFFFFFFu : 0x00C02010u);
        }
    }
    std::ostringstream colour;
    JPEG(colour, width, height).writePixels(pixels);
    zoq::test::writeFile(dir / "colour.jpg", colour.str());

    auto result = zoq::test::runTool("djpeg -pnm " + (dir / "colour.jpg").string());
    ASSERT_EQ(result.exitCode, 0);
    zoq::test::Pnm pnm = zoq::test::parsePnm(result.output);
    EXPECT_EQ(pnm.magic, "P6");
    ASSERT_EQ(pnm.width, width);
    ASSERT_EQ(pnm.height, height);
    for (int y = 0; y < height; ++y) {
        // Two columns from the white area and two from the coloured one, including both borders of
        // the picture.
        for (const int x : {0, 7, 24, 39}) {
            const std::uint32_t word = pixels.words[y * width + x];
            for (int c = 0; c < 3; ++c) {
                // Shifts of 16, 8 and 0 pick red, green and blue: 0x00C02010 gives 192, 32 and 16.
                // The margin of 6 allows for lossy coding.
                EXPECT_NEAR(pnm.samples[3 * (y * width + x) + c], (word >> (16 - 8 * c)) & 0xFF, 6)
                    << x << "," << y;
            }
        }
    }

    // The order of the redirections matters: messages go to the pipe first, and only then is the
    // picture dropped. The other way round, both would be lost.
    result = zoq::test::runTool("djpeg -verbose -verbose -pnm " + (dir / "colour.jpg").string() +
                                " 2>&1 >/dev/null");
    EXPECT_NE(result.output.find("JFIF APP0 marker"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Start Of Frame 0xc0"), std::string::npos);
    EXPECT_NE(result.output.find("components=3"), std::string::npos);
    // A colour file has one table for brightness and one for colour; the grey file below needs
    // just one.
    EXPECT_EQ(quantisationTables(result.output), 2);

    const Raster::ByteArray bitmap = checkerBitmap(width, height);
    std::ostringstream mono;
    JPEG(mono, width, height).writeBitmap(bitmap);
    zoq::test::writeFile(dir / "mono.jpg", mono.str());
    result = zoq::test::runTool("djpeg -pnm " + (dir / "mono.jpg").string());
    ASSERT_EQ(result.exitCode, 0);
    pnm = zoq::test::parsePnm(result.output);
    EXPECT_EQ(pnm.magic, "P5");
    ASSERT_EQ(pnm.width, width);
    ASSERT_EQ(pnm.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A row of 40 pixels takes 5 bytes.
            const bool ink = bitmap.bytes[y * 5 + x / 8] & Raster::bits[x % 8];
            EXPECT_NEAR(pnm.samples[y * width + x], ink ? 0 : 255, 8) << x << "," << y;
        }
    }
    result = zoq::test::runTool("djpeg -verbose -verbose -pnm " + (dir / "mono.jpg").string() +
                                " 2>&1 >/dev/null");
    EXPECT_NE(result.output.find("components=1"), std::string::npos) << result.output;
    EXPECT_EQ(quantisationTables(result.output), 1);
}

TEST(JPEGTest, WritesWholeBuffersToAStreamWithoutPosition) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    JPEG writer(out, 300, 200);
    writer.writePixels(zoq::test::testPattern(300, 200));
    // Makes sure there are several full buffers to look at, so the loop below can't pass on a tiny
    // file.
    ASSERT_GT(buffer.bytes.size(), 3u * 4096u);
    const std::size_t full = buffer.bytes.size() / 4096;
    for (std::size_t i = 0; i < full; ++i) {
        EXPECT_EQ(buffer.writes[i], 4096u) << i;
    }
    const std::size_t rest = buffer.bytes.size() % 4096;
    // A file of 13000 bytes, for example, would be three full writes and a last one of 712.
    EXPECT_EQ(buffer.writes.size(), full + (rest ? 1 : 0));
    // A JPEG file starts with the marker FF D8 and ends with FF D9, so nothing was lost at either
    // end.
    EXPECT_EQ(buffer.bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(buffer.bytes.substr(buffer.bytes.size() - 2), "\xFF\xD9");
}

// This pattern compresses to exactly three destination buffers, so the final
// flush has nothing left to write.
TEST(JPEGTest, OutputOfExactlyWholeBuffers) {
    const Raster::IntArray pixels = zoq::test::testPattern(79, 104);
    CountingBuffer buffer;
    std::ostream pipe(&buffer);
    JPEG(pipe, 79, 104).writePixels(pixels);
    ASSERT_EQ(buffer.bytes.size(), 3u * 4096u) << "the fixture no longer lands on a boundary";
    // Three writes and no fourth: an empty final flush would show up here as an extra 0.
    EXPECT_EQ(buffer.writes, (std::vector<std::size_t>{4096, 4096, 4096}));
    EXPECT_EQ(buffer.bytes.substr(buffer.bytes.size() - 2), "\xFF\xD9");

    // A seekable stream goes through the position check on every buffer.
    std::ostringstream seekable;
    JPEG(seekable, 79, 104).writePixels(pixels);
    EXPECT_EQ(seekable.str(), buffer.bytes);
    if (!zoq::test::haveProgram(zoq::test::tools::djpeg)) {
        return;
    }
    zoq::test::TempDir dir;
    zoq::test::writeFile(dir / "whole.jpg", buffer.bytes);
    const auto result = zoq::test::runTool("djpeg -pnm " + (dir / "whole.jpg").string());
    ASSERT_EQ(result.exitCode, 0);
    const zoq::test::Pnm pnm = zoq::test::parsePnm(result.output);
    EXPECT_EQ(pnm.width, 79);
    EXPECT_EQ(pnm.height, 104);
}

TEST(JPEGTest, WriteFailuresGiveIOException) {
    {
        // On Linux this device opens normally but refuses every write as if the disk were full.
        std::ofstream full("/dev/full");
        JPEG writer(full, 300, 300);
        EXPECT_THROW(writer.writePixels(zoq::test::testPattern(300, 300)), IOException);
    }
    // The limits fail at the first byte, inside the first buffer, exactly between two buffers and
    // inside the second.
    for (const std::size_t limit : {0u, 100u, 4096u, 5000u}) {
        CountingBuffer buffer(limit);
        std::ostream out(&buffer);
        JPEG writer(out, 300, 300);
        EXPECT_THROW(writer.writePixels(zoq::test::testPattern(300, 300)), IOException) << limit;
        // The same writer is used again on the stream that has already failed, and it must report
        // the failure again.
        EXPECT_THROW(writer.writeBitmap(checkerBitmap(300, 300)), IOException) << limit;
    }
}

TEST(JPEGTest, LibraryErrorsBecomeExceptions) {
    std::ostringstream out;
    JPEG writer(out, 0, 5);
    // The JPEG library refuses a width of 0, and its error must arrive as an exception instead of
    // ending the process, which is the library's default.
    EXPECT_THROW(writer.writePixels({}), Exception);
    // The writer stays usable after an error.
    JPEG next(out, 2, 2);
    // This is a second writer on the same stream, so the earlier error must not have left the
    // stream unusable.
    EXPECT_NO_THROW(next.writePixels(zoq::test::testPattern(2, 2)));
}

}  // namespace
}  // namespace Lumora
