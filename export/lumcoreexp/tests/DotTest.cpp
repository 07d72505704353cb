// A stroke of one point (the dot of an i, a full stop) is drawn as a dot of
// the pen's width in every format, as the colour pictures always drew it;
// independent readers decode each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "export/lumcoreexp/DXF.h"
#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/PDF.h"
#include "export/lumcoreexp/PNG.h"
#include "export/lumcoreexp/PostScript.h"
#include "export/lumcoreexp/TIFF.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// A letter page holding one dot at (5, 5) cm.
Page dotPage() {
    InkArray<Point> points;
    points.add(Point(5, 5));
    Page page;
    page.addScribble(Scribble(1, points));
    return page;
}

// The PDF and PostScript set writers take a PageSet, so the page under test is wrapped in a set of
// one.
PageSet setOf(const Page& page) {
    PageSet set;
    set.addPage(page);
    return set;
}

// A pen wide enough that the dot covers whole pixels at 72 dpi.
DisplaySettings widePen() {
    DisplaySettings settings;
    // Black with a width of 10. A thinner default pen could leave the dot as a pale smudge at 72
    // dpi, and the checks for a sample below 128 would then miss it.
    settings.setDefaultDisplayAttribute(makeHandle<InkDisplayAttribute>(0, 0, 0, 10));
    return settings;
}

// GoogleTest builds a fresh fixture for each test, so every test writes its files into a temporary
// directory of its own.
class DotTest : public ::testing::Test {
protected:
    // Returns the path so that a call can sit inside the command line being built, as
    // MonochromePictures does.
    std::filesystem::path save(const std::string& name, const std::string& bytes) {
        auto path = dir_ / name;
        zoq::test::writeFile(path, bytes);
        return path;
    }
    zoq::test::TempDir dir_;
};

// 96 dpi is 37.8 pixels a centimetre: the dot is around pixel (189, 189).
TEST_F(DotTest, MonochromePictures) {
    // Both readers are looked up before anything is exported; if either is missing, the test ends
    // here without checking the other format.
    if (!zoq::test::haveProgram(zoq::test::tools::tifftopnm) ||
        !zoq::test::haveProgram(zoq::test::tools::pngtopnm)) {
        return;
    }
    std::ostringstream tif, png;
    TIFF(tif, 850, 1100, 96, 96).pageToGroup4Tiff(dotPage());
    PNG(png, 850, 1100, 96, 96).pageToMonochromeRaster(dotPage());

    // The picture arrives on standard output, and the reader's messages are dropped so that they
    // don't clutter the test log.
    const auto bilevel = zoq::test::parsePnm(
        zoq::test::runTool("tifftopnm " + save("dot.tif", tif.str()).string() + " 2>/dev/null")
            .output);
    // The inversion below holds only for P4, where 1 is black. In a grey picture it would turn
    // white 255 into 0 and report a dot that isn't there.
    ASSERT_EQ(bilevel.magic, "P4");
    zoq::test::Pnm asGrey = bilevel;  // 1 = black becomes 0
    for (auto& sample : asGrey.samples) {
        sample = sample ? 0 : 255;
    }
    // Radius 2 searches the square from 187 to 191 both ways, which absorbs rounding of the
    // centre. A bilevel picture has no shades, so the match must be exactly 0.
    EXPECT_EQ(zoq::test::darkestNear(asGrey, 189, 189, 2), 0) << "no dot in the Group 4 TIFF";

    const auto grey = zoq::test::parsePnm(
        zoq::test::runTool("pngtopnm " + save("dot.png", png.str()).string()).output);
    ASSERT_EQ(grey.magic, "P5");
    // P5 samples already run from 0 for black to 255 for white, so no inversion is needed here.
    EXPECT_EQ(zoq::test::darkestNear(grey, 189, 189, 2), 0) << "no dot in the grey PNG";
}

// 72 dpi: the dot is around pixel (142, 142), 2.8 points of pen across.
TEST_F(DotTest, Pdf) {
    if (!zoq::test::haveProgram(zoq::test::tools::pdftoppm)) {
        return;
    }
    std::ostringstream pdf;
    PDF(pdf, nullptr).pageSetToPDF(setOf(dotPage()), "", widePen());
    const auto path = save("dot.pdf", pdf.str());
    const auto pnm =
        zoq::test::parsePnm(zoq::test::runTool("pdftoppm -r 72 -gray " + path.string()).output);
    // 8.5 inches at 72 dpi are 612 pixels. This pins the scale on which the next check relies: 5
    // cm / 2.54 * 72 = 141.7, hence pixel 142.
    ASSERT_EQ(pnm.width, 612);
    // A renderer may smooth the edge of the dot into greys, so darker than mid-grey is enough.
    EXPECT_LT(zoq::test::darkestNear(pnm, 142, 142, 2), 128);
}

TEST_F(DotTest, PostScriptAndEps) {
    if (!zoq::test::haveProgram(zoq::test::tools::gs)) {
        return;
    }
    std::ostringstream ps, eps;
    PostScript(ps, nullptr).pageSetToPS(setOf(dotPage()), "dot", widePen());
    // The same page also goes through the single-page writer, so both ways of producing PostScript
    // must draw the dot.
    PostScript(eps, nullptr).pageToPS(dotPage(), 0, true, widePen());
    for (const auto& [name, text] :
         {std::pair{"dot.ps", ps.str()}, std::pair{"dot.eps", eps.str()}}) {
        const auto path = save(name, text);
        // The picture comes back on standard output, so -q is needed to keep Ghostscript's banner
        // out of it. -dFIXEDMEDIA holds the page at letter size whatever the file asks for, which
        // keeps the width at 612 for the EPS too.
        const auto pnm = zoq::test::parseGhostscriptPnm(
            zoq::test::runTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -dFIXEDMEDIA "
                               "-r72 -sDEVICE=pgmraw -sOutputFile=- " +
                               path.string())
                .output);
        ASSERT_EQ(pnm.width, 612) << name;
        EXPECT_LT(zoq::test::darkestNear(pnm, 142, 142, 2), 128) << name;
    }
}

TEST_F(DotTest, DrawingHasAPointWhereTheDotIs) {
    std::string python;
    // The first interpreter that can import the module wins. The python3 found on the path may be
    // one without it, so the system's own is tried as well.
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        if (python.empty() &&
            zoq::test::runTool(std::string(candidate) + " -c 'import ezdxf' >/dev/null 2>&1")
                    .exitCode == 0) {
            python = candidate;
        }
    }
    if (python.empty()) {
        GTEST_SKIP() << "ezdxf is not installed";
    }
    std::ostringstream dxf;
    DXF(dxf, nullptr).scribblesToDXF(dotPage());
    const auto path = save("dot.dxf", dxf.str());
    // The whole output is compared, so an audit that reports or repairs anything fails the test.
    EXPECT_EQ(zoq::test::runTool(python + " -m ezdxf audit " + path.string() + " 2>&1").output,
              "auditing file: " + path.string() + "\nNo errors found.\n");
    // Prints a line for every entity in the model space, so a stray second entity would break the
    // exact comparison below.
    const auto read = zoq::test::runTool(python +
                                         " -c \"import ezdxf,sys\n"
                                         "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                                         "  print(e.dxftype(), e.dxf.handle, '%.6g %.6g' % "
                                         "(e.dxf.location[0], e.dxf.location[1]))\" " +
                                         path.string());
    // Where a spline through the same point would put it.
    std::ostringstream expected;
    // Coordinates are in inches and y runs up from the bottom of the 11 inch page: x = 5 * 0.3937
    // = 1.9685 and y = 11 - 1.9685 = 9.0315. The stream's default of six significant digits
    // matches the %.6g in the script.
    expected << "POINT 100 " << 5 * 0.3937f << " " << 11.0f - 5 * 0.3937f << "\n";
    EXPECT_EQ(read.output, expected.str());
}

}  // namespace
}  // namespace Lumora
