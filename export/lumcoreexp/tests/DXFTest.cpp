/*
 * Checks DXF drawings as exact text, group by group, and through the ezdxf reader. The helpers
 * build pages from lists of centimetre points and return the whole drawing as a string, from which
 * seedOf and groups pick values. Expected coordinates are inches, at 0.3937 to the centimetre,
 * with y measured upwards from the bottom of an 11 inch page. Handles start at 100 and rise by one
 * for each stroke, and the header's seed is the next free one.
 */
#include "export/lumcoreexp/DXF.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

#include "export/lumcoreexp/SplineFit.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using Points = std::vector<std::pair<float, float>>;

Stroke makeStroke(const Points& points) {
    std::vector<float> xs, ys;
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    return Stroke(0, xs.data(), ys.data(), static_cast<std::int32_t>(points.size()));
}

Scribble makeScribble(const std::vector<Points>& strokes) {
    InkArray<Stroke> array;
    for (const Points& points : strokes) {
        array.add(makeStroke(points));
    }
    return Scribble(0, array);
}

std::string drawing(const Page& page) {
    std::ostringstream out;
    DXF(out, nullptr).scribblesToDXF(page);
    return out.str();
}

// Gives the value line after the $HANDSEED variable, or an empty string if the header lacks it, so
// a missing variable shows up as a failed comparison.
std::string seedOf(const std::string& text) {
    const std::string key = "$HANDSEED\n   5\n";
    const auto at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + key.size();
    return text.substr(start, text.find('\n', start) - start);
}

// Values of every group with the given code line, in order, among the
// entities (or the header variables for "   9").
std::vector<std::string> groups(const std::string& drawing, const std::string& code) {
    // The marker splits header from entities, so that equal codes in the header are not counted.
    // Without it, substr throws for an entity code.
    const auto entities = drawing.find("ENTITIES\n");
    const std::string text =
        code == "   9" ? drawing.substr(0, entities) : drawing.substr(entities);
    std::vector<std::string> values;
    const std::string key = "\n" + code + "\n";
    // The search resumes one character on, not behind the value, so the newline that ends one
    // value can also open the next key. Codes keep their leading spaces, which keeps a bare value
    // such as 40 from being taken for a code.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto start = at + key.size();
        values.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return values;
}

TEST(DXFTest, OneSegmentStroke) {
    Page page;
    page.addScribble(makeScribble({{{0.0f, 0.0f}, {3.0f, 0.0f}}}));
    const std::string text = drawing(page);
    // One straight segment gives four control points a third of the way apart: 3 cm is 1.1811
    // inches, so they lie at 0, 0.3937, 0.7874 and 1.1811. The y of 0 turns into 11. The eight
    // knots are four at 0 and four at 3, the length in centimetres.
    const std::string expected =
        "   0\nSPLINE\n   5\n100\n 100\nAcDbEntity\n   8\n0\n 100\nAcDbSpline\n"
        " 210\n0.0\n 220\n0.0\n 230\n1.0\n  70\n8\n  71\n3\n"
        "  72\n8\n  73\n4\n  74\n2\n"
        "  40\n0\n  40\n0\n  40\n0\n  40\n0\n  40\n3\n  40\n3\n  40\n3\n  40\n3\n"
        "  10\n0\n  20\n11\n  30\n0\n"
        "  10\n0.3937\n  20\n11\n  30\n0\n"
        "  10\n0.7874\n  20\n11\n  30\n0\n"
        "  10\n1.1811\n  20\n11\n  30\n0\n"
        "  11\n0\n  21\n11\n  31\n0\n"
        "  11\n1.1811\n  21\n11\n  31\n0\n";
    // The 9 is the length of the marker with its newline; what remains between head and tail is
    // the single entity.
    const std::size_t headSize = text.find("ENTITIES\n") + 9;
    ASSERT_GT(text.size(), headSize);
    EXPECT_EQ(text.substr(headSize, text.size() - headSize - DXF::tail().size()), expected);
    EXPECT_EQ(seedOf(text), "101");
}

TEST(DXFTest, EmptyPageIsHeadAndTail) {
    const std::string text = drawing(Page());
    EXPECT_EQ(DXF::tail().size(), 508u);
    ASSERT_GT(text.size(), 7000u);
    EXPECT_EQ(text.substr(text.size() - 508), DXF::tail());
    EXPECT_TRUE(text.ends_with("ENDSEC\n   0\nEOF\n"));
    EXPECT_EQ(text.substr(0, 39), "   0\nSECTION\n   2\nHEADER\n   9\n$ACADVER\n");
    EXPECT_TRUE(
        text.ends_with(std::string("SECTION\n   2\nENTITIES\n") + std::string(DXF::tail())));
    EXPECT_EQ(seedOf(text), "24");
    EXPECT_EQ(groups(text, "   9").size(), 164u);
}

TEST(DXFTest, HandlesCountStrokesAcrossScribbles) {
    Page page;
    page.addScribble(makeScribble({{{1, 1}, {2, 2}}, {{3, 3}, {4, 3}}, {{5, 5}, {5, 6}}}));
    page.addScribble(makeScribble({{{6, 6}}}));  // one point: a dot
    page.addScribble(makeScribble({{{7, 7}, {8, 8}}}));
    const std::string text = drawing(page);
    // The key spans two lines, the entity type and the handle's code, so the values are the
    // handles of that type alone. Points draw from the same counter as splines, which is why 103
    // is absent here.
    EXPECT_EQ(groups(text, "SPLINE\n   5"), (std::vector<std::string>{"100", "101", "102", "104"}));
    EXPECT_EQ(groups(text, "POINT\n   5"), (std::vector<std::string>{"103"}));
    EXPECT_EQ(seedOf(text), "105");

    // Handles are read as hexadecimal: after "109" comes "10A".
    Page ten;
    for (int i = 0; i < 10; ++i) {
        ten.addScribble(makeScribble({{{1, 1}, {2, 2}}}));
    }
    EXPECT_EQ(seedOf(drawing(ten)), "10A");
}

TEST(DXFTest, KnotsAreClampedRunningLengths) {
    Page page;
    // Two legs of 1 cm meet at a right angle and become two segments sharing the corner: 7 control
    // points, 3 fit points and 7 + 4 = 11 knots. The corner's knot stands three times at length 1,
    // the end knots four times.
    const Points corner = {{1, 1}, {1.5f, 1}, {2, 1}, {2, 1.5f}, {2, 2}};
    page.addScribble(makeScribble({corner}));
    const std::string text = drawing(page);
    EXPECT_EQ(groups(text, "  72"), std::vector<std::string>{"11"});
    EXPECT_EQ(groups(text, "  73"), std::vector<std::string>{"7"});
    EXPECT_EQ(groups(text, "  74"), std::vector<std::string>{"3"});
    EXPECT_EQ(groups(text, "  40"),
              (std::vector<std::string>{"0", "0", "0", "0", "1", "1", "1", "2", "2", "2", "2"}));
}

TEST(DXFTest, SplineLengthOfAStraightSegment) {
    const SplineVector segment[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 4}};
    // The ends lie 5 apart (3 across, 4 up), and a bent curve must be longer than its chord.
    EXPECT_GT(DXF::calculateSplineLength(segment), 5.0f);
    const SplineVector line[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_NEAR(DXF::calculateSplineLength(line), 3 * std::sqrt(2.0f), 1e-5f);
}

// A locale whose numbers use a decimal comma and digit grouping.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(DXFTest, NumbersIgnoreTheLocale) {
    Page page;
    page.addScribble(makeScribble({{{1000.5f, 2.25f}, {3000.75f, 4.0f}}}));
    const std::string plain = drawing(page);

    // The locale takes ownership of the facet and deletes it with its last copy, so no delete is
    // needed.
    const std::locale comma(std::locale::classic(), new CommaPunct);
    // The global locale covers streams and conversions that take the process default, the imbue
    // below covers the target stream. The old locale is put back before the checks, so that later
    // tests do not run under this one.
    const std::locale previous = std::locale::global(comma);
    std::ostringstream out;
    out.imbue(comma);
    DXF(out, nullptr).scribblesToDXF(page);
    std::locale::global(previous);
    EXPECT_EQ(out.str(), plain);
    // 1000.5 cm is 393.89685 inches, which six significant digits round to 393.897.
    EXPECT_NE(plain.find("\n393.897\n"), std::string::npos);
}

TEST(DXFTest, FailedStreamIsIOException) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    // Nothing is called on the object, so the constructor itself has to notice the bad stream.
    EXPECT_THROW(DXF(out, nullptr), IOException);
}

// ezdxf checks the drawing as a real reader does, in the Python its package
// installs into.
const std::string python = "/usr/bin/python3";

bool haveEzdxf() {
    return zoq::test::runTool(python + " -c 'import ezdxf' >/dev/null 2>&1").exitCode == 0;
}

TEST(DXFTest, ReaderAuditsAndReadsBack) {
    if (!zoq::test::have(zoq::test::tools::ezdxf, haveEzdxf())) {
        return;
    }
    zoq::test::TempDir dir;
    const auto emptyPath = dir.path() / "empty.dxf";
    zoq::test::writeFile(emptyPath, drawing(Page()));
    auto audit = zoq::test::runTool(python + " -m ezdxf audit " + emptyPath.string() + " 2>&1");
    EXPECT_EQ(audit.exitCode, 0);
    // Comparing the whole output makes any extra line from the audit fail the test.
    EXPECT_EQ(audit.output, "auditing file: " + emptyPath.string() + "\nNo errors found.\n");

    // Three scribbles of strokes with several segments each.
    Page page;
    // Fitted from the same scribbles in drawing order, since the entities read back are matched to
    // these by position.
    std::vector<SplineData> expected;
    for (int s = 0; s < 3; ++s) {
        std::vector<Points> strokes;
        for (int k = 0; k < 2; ++k) {
            Points zigzag;
            for (int i = 0; i < 40; ++i) {
                const float x = 1.0f + s * 5 + k + 0.1f * i;
                // The half-centimetre jump after every ten points breaks up the sine wave, so that
                // each stroke needs several segments.
                zigzag.emplace_back(x, 2.0f + s + std::sin(x * 3.0f) + (i / 10 % 2) * 0.5f);
            }
            strokes.push_back(zigzag);
        }
        const Scribble scribble = makeScribble(strokes);
        SplineFit fit;
        scribble.visitScribble(fit);
        expected.insert(expected.end(), fit.splines().begin(), fit.splines().end());
        page.addScribble(scribble);
    }
    const auto path = dir.path() / "three.dxf";
    zoq::test::writeFile(path, drawing(page));
    audit = zoq::test::runTool(python + " -m ezdxf audit " + path.string() + " 2>&1");
    EXPECT_EQ(audit.output, "auditing file: " + path.string() + "\nNo errors found.\n");

    // Prints one line per entity: type, handle, degree, the two counts, then the coordinate pairs.
    // Nine digits keep the printing from adding to the rounding already in the file.
    const auto read =
        zoq::test::runTool(python +
                           " -c \"import ezdxf,sys\n"
                           "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                           "  print(e.dxftype(), e.dxf.handle, e.dxf.degree, len(e.knots), "
                           "len(e.control_points), ' '.join('%.9g %.9g' % (p[0], p[1]) for p in "
                           "e.control_points))\" " +
                           path.string());
    ASSERT_EQ(read.exitCode, 0);
    std::istringstream lines(read.output);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // Stops before indexing past the end if the file holds more entities than were fitted; too
        // few are caught by the count after the loop.
        ASSERT_LT(count, expected.size());
        std::istringstream fields(line);
        std::string type, handle;
        int degree = 0, knots = 0, n = 0;
        fields >> type >> handle >> degree >> knots >> n;
        const InkArray<SplineVector>& points = expected[count].controlPoints;
        EXPECT_EQ(type, "SPLINE");
        // Decimal text matches the hexadecimal handles here because six strokes end at 105, before
        // any letter is needed.
        EXPECT_EQ(handle, std::to_string(100 + count));
        EXPECT_EQ(degree, 3);
        ASSERT_EQ(n, points.size());
        EXPECT_GT(n, 4);
        EXPECT_EQ(knots, n + 4);
        for (int j = 0; j < n; ++j) {
            double x = 0, y = 0;
            fields >> x >> y;
            const double wantX = points.at(j).x * 0.3937f;
            const double wantY = 11.0f - points.at(j).y * 0.3937f;
            // Six significant digits can be off by 5 parts in a million, so the tolerance grows
            // with the value: 1e-4 at 10 inches, but no less than 1e-5 near zero.
            EXPECT_NEAR(x, wantX, 1e-5 * std::max(1.0, std::abs(wantX)));
            EXPECT_NEAR(y, wantY, 1e-5 * std::max(1.0, std::abs(wantY)));
        }
    }
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(count, 6u);
}

}  // namespace
}  // namespace Lumora
