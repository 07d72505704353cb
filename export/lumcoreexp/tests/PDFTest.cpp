/*
 * Exports small page sets to PDF in memory and checks the text, from a whole document compared
 * byte for byte to single fragments of content streams. The fixture puts Export's process-wide
 * look back before and after each test, and its write helper turns a page set into the finished
 * file's text. Expected cross-reference tables are rebuilt from the expected body, so a wrong byte
 * offset fails the comparison. One test passes the file to qpdf and Poppler's tools and samples
 * rendered pixels, returning early when they are not installed. Failing streams must surface as
 * IOException.
 */
#include "export/lumcoreexp/PDF.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <regex>
#include <sstream>
#include <vector>

#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "export/lumcoreexp/tests/ScribbleOf.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using test::strokeOf;

// Corners are in centimetres. The attribute set is fetched into a local, extended and put back, so
// earlier attributes of the page are kept and a page can take several highlights.
void addHighlight(Page& page, float lx, float ly, float ux, float uy, const Color& colour) {
    auto attribute = makeHandle<HighlightAttribute>();
    attribute->addHighlight(makeHandle<HighlightRegion>(BoundingBox(lx, ly, ux, uy), colour));
    AttributeSet attributes = page.getAttributes();
    attributes.addAttribute(attribute);
    page.setAttributes(attributes);
}

// Export's table is process-wide: every test starts from no entries and the
// default look.
class PDFTest : public ::testing::Test {
protected:
    void SetUp() override {
        Export::resetDisplayAttributes();
        Export::setDefaultDisplayAttribute({});
    }
    // Resets again afterwards, so that an entry left by a test does not reach other suites in the
    // same process.
    void TearDown() override { SetUp(); }

    static std::string write(const PageSet& pages, IOListener* listener = nullptr) {
        std::ostringstream out;
        PDF(out, listener).pageSetToPDF(pages, "title.pdf");
        return out.str();
    }
};

// The cross-reference table of a document whose objects are found by text.
std::string xrefFor(const std::string& body, int objects) {
    // Entry 0 is the head of the free list, with generation 65535, and it counts towards the size:
    // four objects give "0 5". Each entry is exactly 20 bytes, which is why a space stands before
    // the newline.
    std::string xref = "xref\n0 " + std::to_string(objects + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= objects; ++n) {
        const std::string tag = "\n" + std::to_string(n) + " 0 obj\n";
        // The leading newline in the tag keeps "1 0 obj" from matching inside "11 0 obj", and the
        // + 1 steps over it to the object number. After the nine bytes of "%PDF-1.2\n", object 1
        // is found at 8 and listed at 9. A missing object gives npos + 1, which wraps to 0.
        const std::size_t at = body.find(tag) + 1;
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        xref += entry;
    }
    // The table follows the body directly, so the body's length is the offset that startxref has
    // to state.
    return xref + "trailer << /Size " + std::to_string(objects + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(body.size()) + "\n%%EOF\n";
}

TEST_F(PDFTest, OnePageDocument) {
    Page page;
    addHighlight(page, 1, 2, 3, 5, Color(255, 255, 0));
    page.addScribble(strokeOf(
        {{1, 1}, {1.5f, 1.25f}, {2, 1.5f}, {2.5f, 1.75f}, {3, 2}, {3.5f, 2.25f}, {4, 2.5f}}));
    PageSet pages;
    pages.addPage(page);

    // Coordinates are hundredths of a centimetre: 0.283465 is 72 / 254 points, and the negative y
    // scale with the 792 offset puts the origin at the top left. The highlight from (1, 2) to (3,
    // 5) cm becomes x 100, y 200, width 200, height 300. Seven points make one m and six l, so the
    // line break after the sixth l is followed by the newline before S, leaving an empty line.
    const std::string content =
        "0.283465 0 0 -0.283465 0 792 cm\n"
        "1 1 0 rg\n"
        "1 1 0 RG\n"
        "100  200  200  300  re\nB\n"
        "0 0 0 rg\n"
        "   2 w   1 j   1 J   0   0   0 RG\n"
        "100 100 m\n"
        "  150 125 l  200 150 l  250 175 l  300 200 l  350 225 l  400 250 l\n"
        "\nS\n\n";
    // Length counts the bytes between "stream\n" and "endstream", so it is taken from the expected
    // content and not written out.
    const std::string body =
        "%PDF-1.2\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Count 1\n   /Kids [3 0 R]\n>>\nendobj\n"
        "3 0 obj\n<< /Type /Page /MediaBox [0 0 612 792]\n"
        " /Parent 2 0 R /Resources << /ProcSet [/PDF] >> /Contents 4 0 R\n"
        ">>\nendobj\n"
        "4 0 obj\n<< /Length " +
        std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n";
    EXPECT_EQ(write(pages), body + xrefFor(body, 4));
}

TEST_F(PDFTest, StrokeLinesBreakAfterEverySixthLineTo) {
    Page page;
    page.addScribble(strokeOf({{0.01f, 0.02f},
                               {0.03f, 0.04f},
                               {0.05f, 0.06f},
                               {0.07f, 0.08f},
                               {0.09f, 0.1f},
                               {0.11f, 0.12f},
                               {0.13f, 0.14f},
                               {0.15f, 0.16f}}));
    // A stroke of one point still gets a line, back to the same point, which round caps paint as a
    // dot. The coordinates -1.9 and 299.9 become -1 and 299; rounding would give -2 and 300.
    page.addScribble(strokeOf({{-0.019f, 2.999f}}));
    PageSet pages;
    pages.addPage(page);
    const std::string pdf = write(pages);
    EXPECT_NE(pdf.find("1 2 m\n  3 4 l  5 6 l  7 8 l  9 10 l  11 12 l  13 14 l\n  15 16 l\nS\n\n"),
              std::string::npos)
        << pdf;
    // Device points are cut toward zero.
    EXPECT_NE(pdf.find("-1 299 m\n  -1 299 l\nS\n\n"), std::string::npos);
}

TEST_F(PDFTest, ThreePagesAndProgress) {
    struct Recorder : IOListener {
        std::vector<std::pair<int, int>> steps;
        int starts = 0, finishes = 0;
        void start() override { ++starts; }
        void progress(const IOProgress& p) override { steps.emplace_back(p.current(), p.total()); }
        void finish() override { ++finishes; }
    } recorder;
    PageSet pages;
    for (int i = 0; i < 3; ++i) {
        Page page;
        page.addScribble(strokeOf({{1.0f + static_cast<float>(i), 1}, {2, 2}}));
        pages.addPage(page);
    }
    const std::string pdf = write(pages, &recorder);
    // Catalog and page tree take objects 1 and 2, then each page takes a pair, the page and its
    // contents: 3 and 4, 5 and 6, 7 and 8. Adding entry 0 gives the trailer's size of 9.
    EXPECT_NE(pdf.find("/Count 3\n   /Kids [3 0 R 5 0 R 7 0 R]\n"), std::string::npos);
    for (const char* contents : {"/Contents 4 0 R", "/Contents 6 0 R", "/Contents 8 0 R"}) {
        EXPECT_NE(pdf.find(contents), std::string::npos) << contents;
    }
    // Progress arrives once per page and counts from 1, so the last step equals the total.
    EXPECT_EQ(recorder.steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.finishes, 1);
    EXPECT_NE(pdf.find("trailer << /Size 9 /Root 1 0 R >>"), std::string::npos);
}

TEST_F(PDFTest, LookIsWrittenOnlyWhenItChanges) {
    auto red = makeHandle<InkDisplayAttribute>();
    red->setColor(Color(255, 0, 0));
    red->setWidth(3);
    Page page;
    for (int i = 0; i < 2; ++i) {
        Scribble scribble = strokeOf({{1, 1}, {2, 2}});
        AttributeSet attributes;
        // Each scribble carries its own clone, so the writer has to compare looks by value;
        // comparing handles would write the same look twice.
        attributes.addAttribute(red->deepclone());
        scribble.setAttributes(attributes);
        page.addScribble(scribble);
    }
    page.addScribble(strokeOf({{3, 3}, {4, 4}}));  // back to the default look
    PageSet pages;
    pages.addPage(page);
    const std::string pdf = write(pages);
    // The written width is twice the attribute's, 3 becoming 6. The second red stroke has only its
    // path, and the third restores both width and colour.
    EXPECT_NE(pdf.find("   2 w   1 j   1 J   0   0   0 RG\n"
                       "6 w\n   1   0   0 RG\n100 100 m\n  200 200 l\nS\n\n"
                       "100 100 m\n  200 200 l\nS\n\n"
                       "2 w\n   0   0   0 RG\n300 300 m\n"),
              std::string::npos)
        << pdf;
}

TEST_F(PDFTest, WidePenIsWrittenWithoutAnExponent) {
    auto wide = makeHandle<InkDisplayAttribute>();
    wide->setWidth(600000);
    Scribble scribble = strokeOf({{1, 1}, {2, 2}});
    AttributeSet attributes;
    attributes.addAttribute(wide);
    scribble.setAttributes(attributes);
    Page page;
    page.addScribble(scribble);
    PageSet pages;
    pages.addPage(page);
    const std::string pdf = write(pages);
    // Default stream formatting keeps six significant digits and would turn 1200000 into 1.2e+06,
    // a form that PDF number syntax does not have.
    EXPECT_NE(pdf.find("\n1200000 w\n"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("e+"), std::string::npos) << pdf;
}

TEST_F(PDFTest, NumbersIgnoreTheLocale) {
    // With this facet 1000 would print as 1.000 and 0.501961 as 0,501961, so either kind of slip
    // changes the text.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    Page page;
    addHighlight(page, 10, 20, 30, 50, Color(128, 0, 0));
    page.addScribble(strokeOf({{12.345f, 20}, {15, 25}}));
    PageSet pages;
    pages.addPage(page);
    const std::string plain = write(pages);
    // The locale owns the facet and deletes it, so there is no matching delete here. The plain
    // text has to be written before this switch.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::ostringstream out;
    out.imbue(std::locale());
    PDF(out, nullptr).pageSetToPDF(pages, "");
    // Put back before the checks, so that failure messages and later tests run under the former
    // locale.
    std::locale::global(previous);
    EXPECT_EQ(out.str(), plain);
    // 128 / 255 is 0.501961 to six digits, and the four-digit coordinates are long enough for
    // grouping to show.
    EXPECT_NE(plain.find("0.501961 0 0 RG\n1000  2000  2000  3000  re\n"), std::string::npos);
}

TEST_F(PDFTest, ReadersAcceptTheDocument) {
    if (!zoq::test::haveProgram(zoq::test::tools::qpdf) ||
        !zoq::test::haveProgram(zoq::test::tools::pdfinfo)) {
        return;
    }
    zoq::test::TempDir dir;
    PageSet pages;
    for (int i = 0; i < 3; ++i) {
        // The third page is 40 x 50 cm, or 1134 x 1417 points once rounded.
        Page page(PageSize(i == 2 ? 40.0f : 21.59f, i == 2 ? 50.0f : 27.94f));
        addHighlight(page, 2, 3, 6, 4, Color(255, 255, 0));
        // The end at y = 45 cm lies below the first two pages, which are 27.94 cm high, so the
        // readers also meet ink that runs off the page.
        page.addScribble(strokeOf({{1, 1}, {10, 1}, {10, 45}}));
        pages.addPage(page);
    }
    zoq::test::writeFile(dir / "three.pdf", write(pages));

    auto result = zoq::test::runTool("qpdf --check " + (dir / "three.pdf").string() + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("No syntax or stream encoding errors found"), std::string::npos);

    result = zoq::test::runTool("pdfinfo " + (dir / "three.pdf").string() + " 2>&1");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(std::regex_search(result.output, std::regex("Pages: +3\n"))) << result.output;
    EXPECT_NE(result.output.find("612 x 792 pts"), std::string::npos);
    EXPECT_EQ(result.output.find("Error"), std::string::npos);
    // The larger page has a box of its own size.
    result = zoq::test::runTool("pdfinfo -f 3 -l 3 " + (dir / "three.pdf").string() + " 2>&1");
    EXPECT_TRUE(std::regex_search(result.output, std::regex("Page +3 size: +1134 x 1417 pts")))
        << result.output;

    if (!zoq::test::haveProgram(zoq::test::tools::pdftoppm)) {
        return;
    }
    // At 72 dpi a pixel is one point, so the samples below can be placed directly from
    // centimetres.
    result = zoq::test::runTool("pdftoppm -r 72 -gray -f 1 -l 1 " + (dir / "three.pdf").string());
    ASSERT_EQ(result.exitCode, 0);
    const zoq::test::Pnm pnm = zoq::test::parsePnm(result.output);
    ASSERT_EQ(pnm.width, 612);
    ASSERT_EQ(pnm.height, 792);
    // Gray output has one sample per pixel, with rows from the top. The size assertions above must
    // hold first, or the index would be wrong.
    const auto at = [&](int x, int y) { return pnm.samples[y * pnm.width + x]; };
    // 1 cm is 28.35 points; the stroke along y = 1 cm from x = 1 to 10 cm.
    EXPECT_LT(at(150, 28), 100);
    // Row 40 lies about 12 points below the stroke, well clear of the pen.
    EXPECT_EQ(at(150, 40), 255);
    // The yellow highlight from (2, 3) to (6, 4) cm, stroked and filled.
    EXPECT_GT(at(110, 99), 180);
    // Yellow turns into a light gray, so the bounds tell it from both ink and bare paper. Pixel
    // (110, 99) is about (3.9, 3.5) cm; row 130, at about 4.6 cm, is past the highlight's lower
    // edge.
    EXPECT_LT(at(110, 99), 250);
    EXPECT_EQ(at(110, 130), 255);
}

TEST_F(PDFTest, StreamFailuresBecomeIOException) {
    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    // The constructor itself has to notice the bad stream, before any page is given.
    EXPECT_THROW(PDF(failed, nullptr), IOException);
    std::ofstream full("/dev/full");
    PageSet pages;
    Page page;
    page.addScribble(strokeOf({{1, 1}, {2, 2}}));
    // /dev/full opens normally and fails on writing, but a file stream buffers first. The many
    // pages outgrow that buffer, so the error shows up during the export.
    for (int i = 0; i < 200; ++i) {
        pages.addPage(page);
    }
    EXPECT_THROW(PDF(full, nullptr).pageSetToPDF(pages, ""), IOException);
}

}  // namespace
}  // namespace Lumora
