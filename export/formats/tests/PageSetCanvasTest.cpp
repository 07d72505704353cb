// A page set exported as Group 4 TIFF keeps the ink of every page, whatever
// their sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/formats/tests/PluginFormats.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/testing/TempDir.h"

namespace {

Lumora::Page pageWithStroke(Lumora::PageSize size, float x, float y) {
    const float xs[] = {x, x + 1}, ys[] = {y, y};
    Lumora::Page page(size);
    page.addScribble(Lumora::Scribble(Lumora::Stroke(0, xs, ys, 2)));
    return page;
}

TEST(PageSetCanvasTest, LandscapePageAmongPortraitOnesKeepsItsRightSide) {
    if (!zoq::test::haveProgram(zoq::test::tools::tiffcp) ||
        !zoq::test::haveProgram(zoq::test::tools::tifftopnm)) {
        return;
    }
    const auto plugin = zoq::platform::SharedLibrary::load("QVExportFormats.dll");
    const Lumora::Handle<CQVExportFormat> tif = zoq::test::formatFor(plugin, "tif");
    ASSERT_TRUE(tif);
    zoq::test::TempDir dir;
    Lumora::PageSet set;
    set.addPage(pageWithStroke(Lumora::PageSize::_letterSize, 2, 5));
    // Ink 25 cm from the left: beyond a portrait letter page's 21.59 cm.
    set.addPage(pageWithStroke(Lumora::PageSize::_letterLsSize, 25, 5));
    const CQVExportFormat::DisplayAttributes classes;
    const auto fallback = Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 0, 1);
    const auto path = dir / "set.tif";
    ASSERT_TRUE(tif->ExportPageSet(set, path.c_str(), 0, 0, classes, fallback));

    const auto second = dir / "second.tif";
    ASSERT_EQ(
        zoq::test::runTool("tiffcp '" + path.string() + ",1' '" + second.string() + "'").exitCode,
        0);
    const auto page = zoq::test::parsePnm(
        zoq::test::runTool("tifftopnm '" + second.string() + "' 2>/dev/null").output);
    ASSERT_EQ(page.magic, "P4");
    EXPECT_EQ(page.width, 1100);  // 27.94 cm at 39.4 pixels a centimetre
    // The stroke from 25 to 26 cm along y = 5 cm, 37.8 pixels a centimetre.
    bool inked = false;
    for (int y = 186; y <= 192; ++y) {
        for (int x = 950; x <= 975; ++x) {
            inked = inked || page.samples.at(static_cast<std::size_t>(y) * page.width + x) == 1;
        }
    }
    EXPECT_TRUE(inked);
}

}  // namespace
