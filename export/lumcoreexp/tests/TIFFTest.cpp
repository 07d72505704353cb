/*
 * Checks the TIFF writer byte by byte and against independent readers. Each layout test draws a
 * page or bitmap into a string stream, parses the directories with readIfds and compares tags,
 * offsets and sizes with values worked out by hand. The finished file then goes to the libtiff
 * command line tools and, for some tests, through libtiff itself; those steps are skipped where
 * the tools or the library are absent. The remaining tests cover an empty page list and streams
 * that fail.
 */
#include "export/lumcoreexp/TIFF.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "export/lumcoreexp/tests/ExternalTools.h"
#include "export/lumcoreexp/tests/TiffReading.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using zoq::test::bigEndian;

// Each stroke starts 0.7 cm right of the one before, and the remainder makes it zigzag: stroke 3
// uses 0, 3, 6, 2, 5 as multiples of 0.4 cm. Strokes 0 and 7 come out flat.
Page pageWithStrokes(float width, float height, int strokes) {
    Page page(PageSize(width, height));
    for (int s = 0; s < strokes; ++s) {
        InkArray<Point> points;
        for (int i = 0; i < 5; ++i) {
            points.add(Point(1.0f + 0.7f * static_cast<float>(s) + 0.3f * static_cast<float>(i),
                             1.0f + 0.4f * static_cast<float>(i * s % 7)));
        }
        page.addScribble(Scribble(s, points));
    }
    return page;
}

// Checks with libtiff's tools: tiffinfo -D reads every directory and strip
// without a message, tiffcp re-encodes the file.
void expectToolsAccept(const std::string& file, int directories) {
    if (!zoq::test::haveProgram(zoq::test::tools::tiffinfo) ||
        !zoq::test::haveProgram(zoq::test::tools::tiffcp)) {
        return;
    }
    zoq::test::TempDir dir;
    const auto path = dir / "in.tif";
    zoq::test::writeFile(path, file);
    // The order of the redirections matters: stderr is first joined to the captured output and
    // only then is stdout discarded, so the result holds nothing but complaints.
    auto result = zoq::test::runTool("tiffinfo -D " + path.string() + " 2>&1 >/dev/null");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
    result = zoq::test::runTool("tiffinfo " + path.string() + " 2>/dev/null");
    std::size_t found = 0;
    for (std::size_t at = 0;
         (at = result.output.find("TIFF Directory at offset", at)) != std::string::npos; ++at) {
        ++found;
    }
    EXPECT_EQ(found, static_cast<std::size_t>(directories));
    // Copying to an uncompressed file forces the tool to decode the strip, so damaged Group 4 data
    // shows up here even if the directory is well formed.
    result = zoq::test::runTool("tiffcp -c none " + path.string() + " " +
                                (dir / "out.tif").string() + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

TEST(TIFFTest, ColourLetterPageLayout) {
    std::ostringstream out;
    TIFF writer(out, 850, 1100, 96, 96);
    writer.pageToRaster(pageWithStrokes(21.59f, 27.94f, 3));
    const std::string file = out.str();
    EXPECT_EQ(file.substr(0, 8), std::string("MM\0*\0\0\0\x08", 8));
    const auto ifds = zoq::test::readIfds(file);
    ASSERT_EQ(ifds.size(), 1u);
    const auto& ifd = ifds[0];
    // Twelve tags fix every offset below. The directory takes 2 + 12 * 12 + 4 = 150 bytes after
    // the 8-byte header, ending at 158. Rounded up to 4, the three bit depths start at 160; their
    // 6 bytes are padded to 168, where two 8-byte resolutions follow, and the strip begins at 184.
    EXPECT_EQ(ifd.tags,
              (std::vector<int>{256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296}));
    EXPECT_EQ(ifd.next, 0u);
    EXPECT_EQ(ifd.entries.at(256).value, 850u);
    EXPECT_EQ(ifd.entries.at(258).type, 3);
    EXPECT_EQ(ifd.entries.at(258).count, 3u);
    EXPECT_EQ(ifd.entries.at(258).value, 160u);
    // A 16-bit value sits in the first two bytes of the four-byte field, so reading all four as
    // one big-endian number shows it shifted left by 16.
    EXPECT_EQ(ifd.entries.at(259).value, 1u << 16);
    EXPECT_EQ(ifd.entries.at(262).value, 2u << 16);
    EXPECT_EQ(ifd.entries.at(277).value, 3u << 16);
    EXPECT_EQ(ifd.entries.at(282).value, 168u);
    EXPECT_EQ(ifd.entries.at(283).value, 176u);
    EXPECT_EQ(ifd.entries.at(273).value, 184u);
    // Three bytes per pixel without row padding: 850 * 1100 * 3.
    EXPECT_EQ(ifd.entries.at(279).value, 2805000u);
    EXPECT_EQ(file.substr(160, 8), std::string("\0\x08\0\x08\0\x08\0\0", 8));
    // Resolution is a fraction over 100: 9600 / 100 is the 96 given to the constructor.
    EXPECT_EQ(bigEndian(file, 168, 4), 9600u);
    EXPECT_EQ(bigEndian(file, 172, 4), 100u);
    EXPECT_EQ(bigEndian(file, 176, 4), 9600u);
    EXPECT_EQ(file.size(), 184u + 2805000u);
    // Red sits in the low byte of the pixel words, so the strip is R, G, B.
    EXPECT_EQ(file.substr(184, 3), "\xFF\xFF\xFF");
    expectToolsAccept(file, 1);
}

TEST(TIFFTest, SingleGroup4PageWithoutResolution) {
    std::ostringstream out;
    TIFF writer(out, 300, 400);
    writer.pageToGroup4Tiff(pageWithStrokes(10, 12, 4));
    const std::string file = out.str();
    const auto ifds = zoq::test::readIfds(file);
    ASSERT_EQ(ifds.size(), 1u);
    const auto& ifd = ifds[0];
    EXPECT_EQ(ifd.tags, (std::vector<int>{254, 256, 257, 259, 262, 266, 273, 278, 279, 282, 283,
                                          293, 296, 297}));
    EXPECT_EQ(ifd.entries.at(254).value, 2u);
    EXPECT_EQ(ifd.entries.at(259).value, 4u << 16);
    EXPECT_EQ(ifd.entries.at(262).value, 0u);
    EXPECT_EQ(ifd.entries.at(266).value, 1u << 16);
    // Fourteen tags take 2 + 14 * 12 + 4 = 174 bytes, ending at 182, so the resolutions start at
    // 184 and 192 and the strip at 200.
    EXPECT_EQ(ifd.entries.at(282).value, 184u);
    EXPECT_EQ(ifd.entries.at(283).value, 192u);
    EXPECT_EQ(ifd.entries.at(273).value, 200u);
    EXPECT_EQ(ifd.entries.at(297).count, 2u);
    EXPECT_EQ(ifd.entries.at(297).value, 1u << 16);
    // With no resolution given, the canvas is taken to span 8.5 by 11 inches. 300 * 100 / 8.5 is
    // 3529.4, and the cast drops the fraction to 3529; the height gives 3636.
    EXPECT_EQ(bigEndian(file, 184, 4), static_cast<std::uint32_t>(300 * 100 / 8.5));
    EXPECT_EQ(bigEndian(file, 192, 4), static_cast<std::uint32_t>(400 * 100 / 11.0));
    EXPECT_EQ(file.size(), 200u + ifd.entries.at(279).value);
    expectToolsAccept(file, 1);

    // The writer stays in Group 4 for later monochrome images.
    EXPECT_EQ(writer.compression(), 4);
    // Emptying the stream makes the next image start at byte 0, where readIfds expects a header,
    // so the second write has to be a complete file.
    out.str("");
    writer.pageToMonochromeRaster(pageWithStrokes(10, 12, 1));
    EXPECT_EQ(zoq::test::readIfds(out.str()).at(0).entries.at(259).value, 4u << 16);
}

TEST(TIFFTest, UncompressedBilevelPage) {
    std::ostringstream out;
    TIFF writer(out, 19, 5);
    // Nineteen pixels need three bytes per row, the last five bits being padding, so five rows
    // make 15 bytes. The 0x80 and 0x20 of the first row set its first and last pixel, and the
    // third row is fully set.
    const Raster::ByteArray bitmap{
        {0x80, 0x00, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xE0, 0, 0, 0, 0x01, 0, 0}};
    writer.writeBitmap(bitmap);
    const std::string file = out.str();
    const auto ifds = zoq::test::readIfds(file);
    ASSERT_EQ(ifds.size(), 1u);
    EXPECT_EQ(ifds[0].tags.size(), 10u);
    EXPECT_EQ(ifds[0].entries.at(282).value, 136u);  // 8 + 126 rounded up to 4
    EXPECT_EQ(ifds[0].entries.at(273).value, 152u);
    EXPECT_EQ(file.substr(152), std::string(bitmap.bytes.begin(), bitmap.bytes.end()));
    expectToolsAccept(file, 1);
    if (zoq::test::have(zoq::test::tools::libtiff, zoq::test::haveLibtiff())) {
        EXPECT_EQ(zoq::test::decodeStrips(file),
                  std::vector<std::string>{std::string(bitmap.bytes.begin(), bitmap.bytes.end())});
    }
}

TEST(TIFFTest, ThreeGroup4PagesChained) {
    // Pages of other sizes are drawn on the writer's canvas.
    const std::vector<Page> pages = {pageWithStrokes(21.59f, 27.94f, 2), pageWithStrokes(30, 40, 9),
                                     pageWithStrokes(10, 10, 5)};
    std::ostringstream out;
    TIFF writer(out, 170, 220, 20, 20);
    writer.pagesToGroup4Tiff(pages.data(), nullptr, 3);
    const std::string file = out.str();
    const auto ifds = zoq::test::readIfds(file);
    ASSERT_EQ(ifds.size(), 3u);
    bool oddOffset = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& ifd = ifds[i];
        EXPECT_EQ(ifd.entries.at(254).value, 2u);
        EXPECT_EQ(ifd.entries.at(297).value, 1u << 16);
        EXPECT_EQ(ifd.entries.at(256).value, 170u);
        EXPECT_EQ(bigEndian(file, ifd.entries.at(282).value, 4), 2000u);
        const std::uint32_t stripEnd = ifd.entries.at(273).value + ifd.entries.at(279).value;
        // Each directory starts right where the previous page's strip ends, with no padding, and
        // the last one ends the chain with 0.
        EXPECT_EQ(ifd.next, i < 2 ? stripEnd : 0u);
        if (i == 2) {
            EXPECT_EQ(stripEnd, file.size());
        }
        oddOffset = oddOffset || ifd.offset % 2 == 1;
    }
    // Guards the drawing rather than the writer: offsets follow the compressed strip lengths, so
    // changed strokes could leave every directory at an even offset and lose this case.
    EXPECT_TRUE(oddOffset) << "the fixture should put a directory at an odd offset";
    expectToolsAccept(file, 3);
    if (zoq::test::have(zoq::test::tools::libtiff, zoq::test::haveLibtiff())) {
        EXPECT_EQ(zoq::test::decodeStrips(file).size(), 3u);
    }
}

TEST(TIFFTest, NoPagesWritesOnlyTheHeader) {
    std::ostringstream out;
    TIFF(out, 100, 100).pagesToGroup4Tiff(nullptr, nullptr, 0);
    // The explicit length 8 is needed because the header contains zero bytes, which would
    // otherwise end the string early. The header still points to offset 8, the end of the file.
    EXPECT_EQ(out.str(), std::string("MM\0*\0\0\0\x08", 8));
}

TEST(TIFFTest, StreamFailuresBecomeIOException) {
    std::ostringstream failed;
    failed.setstate(std::ios_base::failbit);
    EXPECT_THROW(TIFF(failed, 10, 10), IOException);

    // This Linux device opens normally but refuses every write for lack of space. Buffering can
    // hide that at first, so constructing the writer is expected to succeed and the page calls to
    // throw.
    std::ofstream full("/dev/full");
    TIFF writer(full, 400, 400);
    const Page page = pageWithStrokes(10, 10, 3);
    EXPECT_THROW(writer.pagesToGroup4Tiff(&page, nullptr, 1), IOException);
    EXPECT_THROW(writer.pageToGroup4Tiff(page), IOException);
    EXPECT_THROW(writer.pageToRaster(page), IOException);
}

}  // namespace
}  // namespace Lumora
