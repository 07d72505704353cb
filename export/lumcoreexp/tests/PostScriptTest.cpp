/*
 * Compares the PostScript writer's output with expected text, character by character where
 * possible, and then lets Ghostscript and psselect read it. Expected documents are put together
 * from a prolog, a page body matching the fixture's page, and a trailer box computed from the ink.
 * Coordinates start in centimetres, become device points of 1/100 cm, and are scaled to PostScript
 * points on a 792 point high page with y flipped. Export's display attributes are shared by the
 * whole program, so the fixture resets them before and after each test. The tests with outside
 * tools return early when the tool is not installed.
 */
#include "export/lumcoreexp/PostScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "export/lumcoreexp/tests/ScribbleOf.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::strokeOf;

// Adds a yellow region, in centimetres, to the highlights of a page. The set is changed in a local
// variable, so it has to be handed back with setAttributes.
void addHighlight(Page& page, float lx, float ly, float ux, float uy) {
    auto attribute = makeHandle<HighlightAttribute>();
    attribute->addHighlight(
        makeHandle<HighlightRegion>(BoundingBox(lx, ly, ux, uy), Color(255, 255, 0)));
    AttributeSet attributes = page.getAttributes();
    attributes.addAttribute(attribute);
    page.setAttributes(attributes);
}

// ST draws a stroke from an array of number pairs, each stored with 5 added. The flag y tells the
// two halves apart: the first number is kept in x, the second triggers rlineto. The pair 6 3
// therefore draws a line by (1, -2). Numbers must come in pairs, or the flag stays true for the
// next stroke.
const std::string prolog =
    "%%BeginProlog\n"
    " /y false def\n"
    " /NP {newpath moveto} def\n"
    " /ST {{  y\n"
    "         {x exch 5 sub rlineto   /y false def}\n"
    "         {/x exch 5 sub def     /y true def}\n"
    "       ifelse}  forall  stroke} def\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    " 1 setlinecap\n"
    " 1 setlinejoin\n"
    "%%EndSetup\n";

// What a document adds to the setup for its letter pages.
const std::string documentProlog = [] {
    std::string text = prolog;
    // The 13 skips "%%BeginSetup" and its newline, so the page size request becomes the first
    // setup line. It looks the operator up first, and stopped with cleartomark swallows an error
    // and its leftovers, so an interpreter that cannot set the size carries on.
    text.insert(text.find("%%BeginSetup\n") + 13,
                " /setpagedevice where {pop mark {<< /PageSize [612 792] >> setpagedevice} "
                "stopped cleartomark} if\n");
    return text;
}();

// The trailer's box: the ink's points mapped to PostScript points.
std::string boxOf(float lx, float ly, float ux, float uy) {
    const float k = PostScript::deviceToPS;
    std::ostringstream box;
    box.imbue(std::locale::classic());
    box << "%%BoundingBox: " << lx * k * 100 << " " << 792 - uy * k * 100 << " " << ux * k * 100
        << " " << 792 - ly * k * 100 << "\n";
    return box.str();
}

class PostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Export::resetDisplayAttributes();
        Export::setDefaultDisplayAttribute({});
        // In device points these are (100, 100), (101, 98) and (200, 100). The steps (1, -2) and
        // (99, 2) plus 5 give the "6 3 104 7" in pageBody.
        page.addScribble(strokeOf({{1, 1}, {1.01f, 0.98f}, {2, 1}}));
        addHighlight(page, 1, 2, 3, 5);
    }
    // Undoes changes a test made to the shared attributes, so that tests elsewhere in the same
    // program don't inherit them.
    void TearDown() override {
        Export::resetDisplayAttributes();
        Export::setDefaultDisplayAttribute({});
    }

    static PageSet setOf(std::initializer_list<Page> pages) {
        PageSet set;
        for (const Page& p : pages) {
            set.addPage(p);
        }
        return set;
    }

    Page page;
    // The expected drawing of the fixture's page. The highlight comes first, so the ink is painted
    // over it: (1, 2) to (3, 5) cm starts at 100 200 and is 200 wide and 300 high. The translate
    // and the negative y scale move the origin to the top left, and save and restore keep this
    // from reaching the next page.
    const std::string pageBody =
        "\n/pg save def\n"
        "0 792 translate\n"
        "0.283465 -0.283465 scale\n"
        "1 1 0 setrgbcolor\n"
        " newpath\n"
        " 100 200 moveto\n"
        " 200 0 rlineto\n"
        " 0 300 rlineto\n"
        " -200 0 rlineto\n"
        " closepath\n fill\n"
        "2.5 setlinewidth\n"
        "0 0 0 setrgbcolor\n"
        "\n"
        "\n"
        "100 100 NP [\n"
        " 6 3 104 7 ] ST\n\n"
        "pg restore\n";
};

TEST_F(PostScriptTest, DocumentText) {
    std::ostringstream out;
    PostScript(out, nullptr).pageSetToPS(setOf({page}), "notes.ps");
    // The box is announced as (atend) and follows in the trailer. It covers the ink alone: the
    // highlight reaches down to 5 cm, yet the box ends at 1 cm.
    EXPECT_EQ(out.str(),
              "%!PS-Adobe-3.0\n"
              "%%Creator: ZOQ lumora ink->PS\n"
              "%%Orientation: Portrait\n"
              "%%Pages: 1\n"
              "%%PageOrder: Ascend\n"
              "%%Title: (ink source file) notes.ps\n"
              "%%BoundingBox: (atend)\n"
              "%%DocumentMedia: Letter 612 792 0 () ()\n"
              "%%EndComments\n"
              "\n" +
                  documentProlog + "%%Page: 1 1\n" + pageBody + "showpage\n\n" + "%%Trailer\n" +
                  boxOf(1, 0.98f, 2, 1) + "%%EOF\n");
}

TEST_F(PostScriptTest, EncapsulatedPageText) {
    std::ostringstream out;
    PostScript(out, nullptr).pageToPS(page, 4, true);
    // Differs from a document in several ways: the box stands in the header, no page size is
    // requested, and the definitions go into a dictionary of their own that the closing "end"
    // removes. This box includes the highlight and is rounded outwards: 5 cm down is 650.3,
    // written 650, and 3 cm across is 85.04, written 86. Page index 4 is shown as page 5.
    EXPECT_EQ(out.str(),
              "%!PS-Adobe-3.0 EPSF-3.0\n"
              "%%Creator: ZOQ lumora ink->PS\n"
              "%%Orientation: Portrait\n"
              "%%Pages: 0\n"
              "%%Title: (ink source file) \n"
              "%%BoundingBox: 27 650 86 765\n"
              "%%EndComments\n"
              "\n" +
                  prolog.substr(0, 14) + "256 dict begin\n" + prolog.substr(14) +
                  "\n% Start of ink page 5\n" + pageBody +
                  "\n% End of ink page 5\nshowpage\n\nend\n%%Trailer\n%%EOF\n");

    std::ostringstream document;
    PostScript(document, nullptr).pageToPS(page, 0, false);
    EXPECT_NE(document.str().find("%%Pages: 1\n%%PageOrder: Ascend\n"
                                  "%%Title: (ink source file) unknown\n"),
              std::string::npos);
    EXPECT_NE(document.str().find("%%Page: 1 1\n"), std::string::npos);
}

TEST_F(PostScriptTest, StrokeEncoding) {
    Page strokes;
    // A stroke of one point is written as a step of (0, 0), the pair 5 5. With the round line caps
    // from the setup that paints a dot.
    strokes.addScribble(strokeOf({{-1.7f, 0.004f}}));
    InkArray<Point> sixteen;
    // Sixteen points make fifteen steps of one device point each, so the pair 6 5 appears fifteen
    // times. The expected text breaks the line after fourteen pairs.
    for (int i = 0; i < 16; ++i) {
        sixteen.add(Point(static_cast<float>(i) * 0.01f, 0.5f));
    }
    strokes.addScribble(Scribble(2, sixteen));
    std::ostringstream out;
    PostScript(out, nullptr).pageSetToPS(setOf({strokes}), "");
    const std::string ps = out.str();
    // Points round half up, so -1.7 cm is -169 device points.
    EXPECT_NE(ps.find("\n-169 0 NP [\n 5 5 ] ST\n\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("\n0 50 NP [\n" +
                      [] {
                          std::string pairs;
                          for (int i = 0; i < 14; ++i) {
                              pairs += " 6 5";
                          }
                          return pairs + "\n 6 5 ] ST\n\n";
                      }()),
              std::string::npos)
        << ps;
}

TEST_F(PostScriptTest, EmptyPagesAndTheBoundingBox) {
    Page empty;
    // A highlight without any stroke still counts as an empty page: no body is written and the box
    // stays 0 0 0 0.
    addHighlight(empty, 1, 1, 2, 2);
    std::ostringstream first;
    PostScript(first, nullptr).pageSetToPS(setOf({empty}), "");
    EXPECT_NE(first.str().find("%%EndSetup\n%%Page: 1 1\nshowpage\n\n%%Trailer\n"
                               "%%BoundingBox: 0 0 0 0\n%%EOF\n"),
              std::string::npos)
        << first.str();

    // The box is the union over the writer's life.
    std::ostringstream out;
    PostScript reused(out, nullptr);
    reused.pageSetToPS(setOf({page}), "one");
    // Drops the first document's text but keeps the writer and its box. The second document holds
    // only (5, 6) to (7, 8), so the lower corner (1, 0.98) can only come from the first.
    out.str("");
    Page other;
    other.addScribble(strokeOf({{5, 6}, {7, 8}}));
    reused.pageSetToPS(setOf({empty, other}), "two");
    EXPECT_NE(out.str().find("%%Trailer\n" + boxOf(1, 0.98f, 7, 8)), std::string::npos)
        << out.str();
}

TEST_F(PostScriptTest, TitleControlCharactersBecomeBlanks) {
    std::ostringstream out;
    // A newline in the title would let the rest pass for a header comment of its own. Newline,
    // return and tab each become one blank, hence the two blanks before b.ps.
    PostScript(out, nullptr).pageSetToPS(setOf({page}), "/tmp/a\n%%Pages: 9\r\tb.ps");
    EXPECT_NE(out.str().find("%%Title: (ink source file) /tmp/a %%Pages: 9  b.ps\n"),
              std::string::npos);
    EXPECT_EQ(out.str().find("\n%%Pages: 9"), std::string::npos);
}

TEST_F(PostScriptTest, NumbersIgnoreTheLocale) {
    // Writes 1234.5 as 1.234,5, which would break both integers and fractions in PostScript.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::ostringstream plain;
    PostScript(plain, nullptr).pageSetToPS(setOf({page}), "");
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::ostringstream out;
    out.imbue(std::locale());
    PostScript(out, nullptr).pageSetToPS(setOf({page}), "");
    // Restored before the comparison, so a failed expectation cannot leave the changed locale to
    // later tests.
    std::locale::global(previous);
    EXPECT_EQ(out.str(), plain.str());
}

// The height y of the first stroke identifies the page in the output: y = 3 is written as "100 300
// NP [". The second stroke is the same on each page.
Page threeStrokePage(float y) {
    Page page;
    page.addScribble(strokeOf({{1, y}, {10, y}}));
    page.addScribble(strokeOf({{2, 4}, {2, 9}, {3, 9}}));
    return page;
}

TEST_F(PostScriptTest, GhostscriptRendersTheDocuments) {
    if (!zoq::test::haveProgram(zoq::test::tools::gs)) {
        return;
    }
    zoq::test::TempDir dir;
    Page first = threeStrokePage(1);
    addHighlight(first, 4, 12, 8, 14);
    {
        std::ofstream file(dir / "three.ps");
        PostScript(file, nullptr)
            .pageSetToPS(setOf({first, threeStrokePage(3), threeStrokePage(5)}), "three");
        std::ofstream eps(dir / "page.eps");
        PostScript(eps, nullptr).pageToPS(first, 0, true);
    }
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";
    for (const char* name : {"three.ps", "page.eps"}) {
        const auto result =
            zoq::test::runTool(gs + "-sDEVICE=nullpage " + (dir / name).string() + " 2>&1");
        EXPECT_EQ(result.exitCode, 0) << name;
        EXPECT_EQ(result.output, "") << name;
    }
    // At 72 dpi one pixel is one PostScript point, which makes a letter page 612 x 792. Error
    // output is not merged here, because standard output carries the image.
    const auto result = zoq::test::runTool(gs +
                                           "-sPAPERSIZE=letter -dFIXEDMEDIA -r72 -sDEVICE=pgmraw "
                                           "-dFirstPage=1 -dLastPage=1 -sOutputFile=- " +
                                           (dir / "three.ps").string());
    ASSERT_EQ(result.exitCode, 0);
    // Ghostscript puts a comment line after the magic number.
    std::string image = result.output;
    if (const std::size_t comment = image.find("\n#"); comment != std::string::npos) {
        // Removes from the newline before the comment up to, but not including, the one after it,
        // so "P5\n# x\n612" becomes "P5\n612".
        image.erase(comment, image.find('\n', comment + 1) - comment);
    }
    const zoq::test::Pnm pnm = zoq::test::parsePnm(image);
    ASSERT_EQ(pnm.width, 612);
    ASSERT_EQ(pnm.height, 792);
    const auto at = [&](int x, int y) { return pnm.samples[y * pnm.width + x]; };
    // y = 1 cm is 28.35 points from the top.
    EXPECT_LT(at(150, 28), 100);
    EXPECT_EQ(at(150, 24), 255);
    EXPECT_EQ(at(150, 33), 255);
    // The yellow highlight from (4, 12) to (8, 14) cm.
    EXPECT_GT(at(170, 370), 180);
    EXPECT_LT(at(170, 370), 250);
    EXPECT_EQ(at(170, 330), 255);
}

TEST_F(PostScriptTest, PageStructureLetsToolsSelectPages) {
    if (!zoq::test::haveProgram(zoq::test::tools::psselect)) {
        return;
    }
    zoq::test::TempDir dir;
    {
        std::ofstream file(dir / "three.ps");
        PostScript(file, nullptr)
            .pageSetToPS(setOf({threeStrokePage(1), threeStrokePage(3), threeStrokePage(5)}), "");
    }
    // psselect finds pages by their %%Page comments. Picking page 2 must keep the stroke at 3 cm
    // and drop those at 1 and 5 cm.
    const auto result = zoq::test::runTool("psselect -q -p2 " + (dir / "three.ps").string() + " " +
                                           (dir / "two.ps").string() + " 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string selected = zoq::test::readFile(dir / "two.ps");
    EXPECT_NE(selected.find("100 300 NP ["), std::string::npos) << selected;
    EXPECT_EQ(selected.find("100 100 NP ["), std::string::npos);
    EXPECT_EQ(selected.find("100 500 NP ["), std::string::npos);
}

TEST_F(PostScriptTest, StreamFailuresBecomeIOException) {
    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    EXPECT_THROW(PostScript(failed, nullptr), IOException);
    // Opening this Linux device works, but writing to it fails as on a full disk.
    std::ofstream full("/dev/full");
    PageSet pages;
    // Many pages give more text than a usual file buffer holds, so the failure already shows up
    // while pages are being written.
    for (int i = 0; i < 200; ++i) {
        pages.addPage(page);
    }
    EXPECT_THROW(PostScript(full, nullptr).pageSetToPS(pages, ""), IOException);
    EXPECT_THROW(PostScript(full, nullptr).pageToPS(page, 0, true), IOException);
}

}  // namespace
}  // namespace Lumora
