// Pages larger than letter keep all their ink: the output page takes the ink
// page's own size (PDF) or the set's largest (PostScript), and an EPS file
// states a box that croppers can use. Checked by rendering with independent
// readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/PDF.h"
#include "export/lumcoreexp/PostScript.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

Page pageWithStroke(PageSize size, float x0, float y0, float x1, float y1) {
    InkArray<Point> points;
    points.add(Point(x0, y0));
    points.add(Point(x1, y1));
    Page page(size);
    page.addScribble(Scribble(1, points));
    return page;
}

// A letter page, then a 100 x 150 cm page with ink near its bottom right.
PageSet letterAndPoster() {
    PageSet set;
    set.addPage(pageWithStroke(PageSize::_letterSize, 2, 2, 10, 2));
    set.addPage(pageWithStroke(PageSize(100, 150), 90, 145, 95, 145));
    return set;
}

// A pen thick enough that the stroke still covers whole pixels at 20 dpi.
DisplaySettings thickPen() {
    DisplaySettings settings;
    settings.setDefaultDisplayAttribute(makeHandle<InkDisplayAttribute>(0, 0, 0, 30));
    return settings;
}

// At 20 dpi a centimetre is 7.87 pixels: (92.5, 145) cm is pixel (728, 1142).
constexpr int inkX = 728, inkY = 1142;

TEST(MediaSizeTest, PdfPagesTakeTheirOwnSize) {
    if (!zoq::test::haveProgram(zoq::test::tools::pdfinfo) ||
        !zoq::test::haveProgram(zoq::test::tools::pdftoppm)) {
        return;
    }
    zoq::test::TempDir dir;
    std::ostringstream pdf;
    PDF(pdf, nullptr).pageSetToPDF(letterAndPoster(), "", thickPen());
    const auto path = dir / "poster.pdf";
    zoq::test::writeFile(path, pdf.str());
    const std::string info = zoq::test::runTool("pdfinfo -f 1 -l 2 " + path.string()).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 size: +612 x 792 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 size: +2835 x 4252 pts"))) << info;
    const auto pnm = zoq::test::parseGhostscriptPnm(
        zoq::test::runTool("pdftoppm -r 20 -gray -f 2 -l 2 " + path.string()).output);
    ASSERT_EQ(pnm.width, 788);
    EXPECT_LT(zoq::test::darkestNear(pnm, inkX, inkY, 3), 128);
}

TEST(MediaSizeTest, PostScriptDeclaresAndAsksForTheLargestPage) {
    if (!zoq::test::haveProgram(zoq::test::tools::gs)) {
        return;
    }
    zoq::test::TempDir dir;
    std::ostringstream ps;
    PostScript(ps, nullptr).pageSetToPS(letterAndPoster(), "poster", thickPen());
    EXPECT_NE(ps.str().find("\n%%DocumentMedia: Custom 2835 4252 0 () ()\n"), std::string::npos);
    const auto path = dir / "poster.ps";
    zoq::test::writeFile(path, ps.str());
    // The interpreter's own paper is letter or A4; the document asks for its size.
    const auto pnm = zoq::test::parseGhostscriptPnm(
        zoq::test::runTool("gs -q -dSAFER -dBATCH -dNOPAUSE -r20 "
                           "-sDEVICE=pgmraw -dFirstPage=2 -dLastPage=2 "
                           "-sOutputFile=- " +
                           path.string())
            .output);
    ASSERT_EQ(pnm.width, 788);
    ASSERT_EQ(pnm.height, 1181);
    EXPECT_LT(zoq::test::darkestNear(pnm, inkX, inkY, 3), 128);
}

TEST(MediaSizeTest, EpsBoxInWholePointsLetsGhostscriptCrop) {
    if (!zoq::test::haveProgram(zoq::test::tools::gs)) {
        return;
    }
    zoq::test::TempDir dir;
    std::ostringstream eps;
    const Page poster = letterAndPoster().pageAt(1);
    PostScript(eps, nullptr).pageToPS(poster, 0, true, thickPen());
    std::smatch box;
    const std::string text = eps.str();
    ASSERT_TRUE(std::regex_search(text, box,
                                  std::regex("\n%%BoundingBox: (-?\\d+) (-?\\d+) (\\d+) (\\d+)\n")))
        << text.substr(0, 300);
    EXPECT_EQ(text.find("(atend)"), std::string::npos);
    // The stroke from (90, 145) to (95, 145) cm and half its 0.75 cm pen all
    // round; y counts up from the bottom of the 4252-point page.
    EXPECT_EQ(box[1], "2540");
    EXPECT_EQ(box[2], "131");
    EXPECT_EQ(box[3], "2704");
    EXPECT_EQ(box[4], "153");
    const auto path = dir / "poster.eps";
    zoq::test::writeFile(path, text);
    const auto pnm = zoq::test::parseGhostscriptPnm(
        zoq::test::runTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop "
                           "-r72 -sDEVICE=pgmraw -sOutputFile=- " +
                           path.string())
            .output);
    EXPECT_EQ(pnm.width, 2704 - 2540);
    EXPECT_EQ(pnm.height, 153 - 131);
    EXPECT_LT(zoq::test::darkestNear(pnm, pnm.width / 2, pnm.height / 2, 1), 128);
}

}  // namespace
}  // namespace Lumora
