// JPEG export draws the page a band of rows at a time: the file is the one a
// canvas of the whole picture gives, and memory stays below the picture's
// three bytes a pixel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/JPEG.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

Scribble stroke(std::initializer_list<std::pair<float, float>> points, int width) {
    InkArray<Point> ink;
    for (const auto& [x, y] : points) {
        ink.add(Point(x, y));
    }
    Scribble scribble(1, ink);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<InkDisplayAttribute>(200, 20, 40, width));
    scribble.setAttributes(attributes);
    return scribble;
}

// Strokes that cross band edges in every direction, thin and wide pens, dots.
Page crossingPage(float width, float height) {
    Page page(PageSize(width, height));
    for (int i = 0; i < 12; ++i) {
        const float x = 1 + static_cast<float>(i) * width / 13;
        page.addScribble(stroke({{x, 0.5f}, {x + 1.3f, height - 0.5f}}, 1 + i % 4 * 7));
        page.addScribble(
            stroke({{0.5f, x * height / width}, {width - 1, x * height / width + 2}}, 1 + i % 3));
        page.addScribble(stroke({{x, x * height / width}}, 12));
    }
    return page;
}

TEST(JPEGBandTest, BandsGiveTheFileOfTheWholeCanvas) {
    // 2000 pixels wide: bands of 262 rows, so 1000 rows make four.
    const Page page = crossingPage(52.9f, 26.5f);
    const DisplaySettings settings;
    std::ostringstream banded, whole;
    JPEG(banded, 2000, 1000, 96, 96).pageToRaster(page, settings);
    JPEG writer(whole, 2000, 1000, 96, 96);
    Raster::IntArray canvas = writer.newCanvas();
    writer.drawPage(page, canvas, settings);
    writer.writePixels(canvas);
    ASSERT_GT(banded.str().size(), 1000u);
    EXPECT_TRUE(banded.str() == whole.str());
}

// Takes every byte and keeps none.
class DiscardingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(JPEGBandTest, ExportFitsInTheThreeBytesOfThePicture) {
    const int side = 4000;  // 16 megapixels: 48 MB at three bytes, 64 MB at four
    const Page page = crossingPage(105.8f, 105.8f);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit limit{addressSpaceInUse() + std::size_t{3} * side * side,
                           addressSpaceInUse() + std::size_t{3} * side * side};
        ::setrlimit(RLIMIT_AS, &limit);
        int code = 0;
        try {
            DiscardingBuffer sink;
            std::ostream out(&sink);
            JPEG(out, side, side, 96, 96).pageToRaster(page, DisplaySettings());
        } catch (...) {
            code = 1;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export needed more than 3 bytes a pixel";
}

}  // namespace
}  // namespace Lumora
