// A failed write says why, and every writer leaves the caller's stream with
// the exception mask it had.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "export/lumcoreexp/BMP.h"
#include "export/lumcoreexp/DXF.h"
#include "export/lumcoreexp/JPEG.h"
#include "export/lumcoreexp/PDF.h"
#include "export/lumcoreexp/PNG.h"
#include "export/lumcoreexp/PostScript.h"
#include "export/lumcoreexp/TIFF.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

// Enough ink that every writer writes more than a stream buffer.
Page busyPage() {
    Page page;
    for (int s = 0; s < 400; ++s) {
        InkArray<Point> points;
        // Lays 400 strokes out in 20 columns, each row 0.1 cm lower. Stroke 45 is in row 2 and
        // column 5, so it runs down x = 6 from y = 1.2 to 3.1.
        const int row = s / 20;
        for (int i = 0; i < 20; ++i) {
            points.add(
                Point(1 + static_cast<float>(s % 20), 1 + static_cast<float>(row + i) * 0.1f));
        }
        page.addScribble(Scribble(s, points));
    }
    return page;
}

using Write = std::function<void(std::ostream&)>;

std::vector<std::pair<const char*, Write>> writers() {
    // Static because the lambdas below use the page and the set without capturing them and run
    // after this function has returned.
    static const Page page = busyPage();
    static const PageSet set = [] {
        PageSet pages;
        pages.addPage(page);
        return pages;
    }();
    // Every entry builds its writer as a temporary, so the writer is already destroyed when a test
    // looks at the stream's exception mask.
    return {
        {"bmp", [](std::ostream& o) { BMP(o, 850, 1100, 96, 96).pageToRaster(page); }},
        {"jpeg", [](std::ostream& o) { JPEG(o, 850, 1100, 96, 96).pageToRaster(page); }},
        {"png", [](std::ostream& o) { PNG(o, 850, 1100, 96, 96).pageToRaster(page); }},
        {"tiff", [](std::ostream& o) { TIFF(o, 850, 1100, 96, 96).pageToGroup4Tiff(page); }},
        {"pdf", [](std::ostream& o) { PDF(o, nullptr).pageSetToPDF(set, ""); }},
        {"ps", [](std::ostream& o) { PostScript(o, nullptr).pageSetToPS(set, ""); }},
        {"eps", [](std::ostream& o) { PostScript(o, nullptr).pageToPS(page, 0, true); }},
        {"dxf", [](std::ostream& o) { DXF(o, nullptr).scribblesToDXF(page); }},
    };
}

TEST(WriteErrorTest, FullDeviceGivesTheSystemsReason) {
    for (const auto& [name, write] : writers()) {
        std::ofstream full("/dev/full", std::ios::binary);
        ASSERT_TRUE(full.is_open());
        try {
            write(full);
            // Reached only if the writer returned normally. With the stream's default empty mask a
            // failed flush just sets state bits, so the exception has to come from the writer
            // itself.
            full.flush();
            ADD_FAILURE() << name << ": no exception";
        } catch (const IOException& e) {
            // Compares with strerror's own text, so the expectation follows the system's wording
            // instead of a fixed string.
            EXPECT_NE(e.getMessage().find(std::strerror(ENOSPC)), std::string::npos)
                << name << ": " << e.getMessage();
        }
        // Checks the mask after a throw; the next test covers writes that succeed.
        EXPECT_EQ(full.exceptions(), std::ios_base::goodbit) << name;
    }
}

TEST(WriteErrorTest, CallersExceptionMaskIsKept) {
    for (const auto& [name, write] : writers()) {
        std::ostringstream plain;
        write(plain);
        EXPECT_EQ(plain.exceptions(), std::ios_base::goodbit) << name;
        EXPECT_TRUE(plain.good()) << name;

        // A second, non-default mask is needed: a writer that simply reset the mask to empty would
        // pass the check above but fail this one.
        std::ostringstream strict;
        strict.exceptions(std::ios_base::badbit);
        write(strict);
        EXPECT_EQ(strict.exceptions(), std::ios_base::badbit) << name;
    }
}

}  // namespace
}  // namespace Lumora
