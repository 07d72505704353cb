// Files no reader opens are refused before anything is written, and the
// pictures state the same resolution in every format.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "export/lumcoreexp/BMP.h"
#include "export/lumcoreexp/JPEG.h"
#include "export/lumcoreexp/PDF.h"
#include "export/lumcoreexp/PNG.h"
#include "export/lumcoreexp/TIFF.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// The one stroke keeps the page from being blank, so a refusal in the tests below can only come
// from the image's size.
Page inkedPage() {
    InkArray<Point> points;
    points.add(Point(1, 1));
    points.add(Point(3, 2));
    Page page;
    page.addScribble(Scribble(1, points));
    return page;
}

TEST(OutputLimitsTest, EmptyPageSetIsRefusedAsPdf) {
    std::ostringstream out;
    try {
        PDF(out, nullptr).pageSetToPDF(PageSet(), "empty.pdf");
        // ADD_FAILURE records the failure and carries on, so the check for empty output still
        // runs.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "no pages to export");
    }
    // Covers the constructor too: neither it nor the refused call may have put a header in the
    // stream.
    EXPECT_EQ(out.str(), "");
}

// Every picture writer refuses an image without pixels, whichever way it is
// asked to write it, and writes nothing.
TEST(OutputLimitsTest, PicturesWithoutPixelsAreRefused) {
    const Page page = inkedPage();
    struct Size {
        int width, height;
    };
    // Each side is zero once on its own, so a check that looks at the width alone or the height
    // alone is caught.
    for (const Size size : {Size{0, 0}, Size{0, 10}, Size{10, 0}}) {
        // Each writer is constructed inside the callable, so a throw from the constructor counts
        // as a refusal just like one from the write call. Every attempt gets a fresh stream, which
        // must stay empty.
        const auto refused = [&](auto write, const char* what) {
            std::ostringstream out;
            EXPECT_ANY_THROW(write(out)) << what << " " << size.width << "x" << size.height;
            EXPECT_EQ(out.str(), "") << what << " " << size.width << "x" << size.height;
        };
        refused([&](std::ostream& o) { BMP(o, size.width, size.height).pageToRaster(page); },
                "bmp colour");
        refused(
            [&](std::ostream& o) { BMP(o, size.width, size.height).pageToMonochromeRaster(page); },
            "bmp monochrome");
        refused([&](std::ostream& o) { TIFF(o, size.width, size.height).pageToRaster(page); },
                "tiff colour");
        refused([&](std::ostream& o) { TIFF(o, size.width, size.height).pageToGroup4Tiff(page); },
                "tiff group 4");
        refused(
            [&](std::ostream& o) {
                // The single page's address stands for an array of one, which the count of 1 must
                // match.
                TIFF(o, size.width, size.height).pagesToGroup4Tiff(&page, nullptr, 1);
            },
            "tiff pages");
        refused([&](std::ostream& o) { PNG(o, size.width, size.height).pageToRaster(page); },
                "png");
        refused([&](std::ostream& o) { JPEG(o, size.width, size.height).pageToRaster(page); },
                "jpeg");
    }
}

// Goes through uint8_t because a plain char may be negative and would smear its sign over the
// higher bytes; the top byte is widened before the shift so that it cannot reach an int's sign
// bit. at() throws on a file too short for the field. The bytes C4 0E 00 00 give 0x0EC4, or 3780.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s.at(at)) | static_cast<std::uint8_t>(s.at(at + 1)) << 8 |
           static_cast<std::uint8_t>(s.at(at + 2)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s.at(at + 3))) << 24;
}

// The same page at the same resolution: libtiff reads the TIFF's, and the
// BMP's pixels per metre are that many dots per inch.
TEST(OutputLimitsTest, BmpStatesTheResolutionTheTiffStates) {
    if (!zoq::test::haveProgram(zoq::test::tools::tiffinfo) ||
        !zoq::test::haveProgram(zoq::test::tools::bmptopnm)) {
        return;
    }
    zoq::test::TempDir dir;
    struct Case {
        float width, height;  // centimetres
        int dpi;              // 0: none given
    };
    // Monochrome keeps the files small; the header fields are the same.
    for (const Case c : {Case{21.59f, 27.94f, 96}, Case{100, 150, 96}, Case{21.59f, 27.94f, 300},
                         Case{21.59f, 27.94f, 0}}) {
        const Page page(PageSize(c.width, c.height));
        // The pixel count uses 39.4 per centimetre whatever dpi the case states: 21.59 x 27.94 cm
        // becomes 850 x 1100, cut to whole pixels.
        const int w = static_cast<int>(c.width * 39.4f), h = static_cast<int>(c.height * 39.4f);
        std::ostringstream bmp, tif;
        if (c.dpi != 0) {
            BMP(bmp, w, h, c.dpi, c.dpi).pageToMonochromeRaster(page);
            TIFF(tif, w, h, c.dpi, c.dpi).pageToMonochromeRaster(page);
        } else {
            // Without a dpi both writers fall back on their own default, and the two defaults have
            // to agree.
            BMP(bmp, w, h).pageToMonochromeRaster(page);
            TIFF(tif, w, h).pageToMonochromeRaster(page);
        }
        zoq::test::writeFile(dir / "page.bmp", bmp.str());
        zoq::test::writeFile(dir / "page.tif", tif.str());
        // P4 is the magic of a raw one-bit Netpbm image, so the reader both accepted the BMP and
        // saw it as monochrome.
        EXPECT_EQ(zoq::test::runTool("bmptopnm " + (dir / "page.bmp").string() +
                                     " 2>/dev/null | head -c 2")
                      .output,
                  "P4");
        const std::string info =
            zoq::test::runTool("tiffinfo " + (dir / "page.tif").string()).output;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(info, found,
                                      std::regex("Resolution: ([0-9.]+), ([0-9.]+) pixels/inch")))
            << info;
        const double tiffX = std::stod(found[1]), tiffY = std::stod(found[2]);
        // Bytes 38 and 42 of a BMP hold the horizontal and vertical pixels per metre, and an inch
        // is 0.0254 m: 3780 per metre is 96.012 dpi.
        const double bmpX = le32(bmp.str(), 38) * 0.0254, bmpY = le32(bmp.str(), 42) * 0.0254;
        // BMP stores whole pixels per metre, a step of 0.0254 dpi, so the tolerance of 0.05 allows
        // for rounding or cutting but not for a different resolution.
        EXPECT_NEAR(bmpX, tiffX, 0.05) << c.width << " cm at " << c.dpi;
        EXPECT_NEAR(bmpY, tiffY, 0.05) << c.height << " cm at " << c.dpi;
    }
}

}  // namespace
}  // namespace Lumora
