// Each export draws with the display settings passed to it, and with nothing
// left over from an earlier export.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "export/CQVExportFormat.h"
#include "export/formats/tests/PluginFormats.h"
#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Lumora::Handle;
using Lumora::InkDisplayAttribute;
using zoq::test::formatFor;

// One page whose only scribble is a text note, drawn in whatever its class
// entry says.
Lumora::PageSet noteSet() {
    // A horizontal stroke from x = 2 to x = 10 at y = 3, long enough for the picture test to
    // sample well inside its ends.
    const float xs[] = {2, 10}, ys[] = {3, 3};
    Lumora::Scribble note(Lumora::Stroke(0, xs, ys, 2));
    Lumora::AttributeSet attributes;
    attributes.addAttribute(Lumora::makeHandle<Lumora::TextNoteAttribute>("note"));
    note.setAttributes(attributes);
    Lumora::Page page;
    page.addScribble(note);
    Lumora::PageSet set;
    set.addPage(page);
    return set;
}

// What a host passes with each export: the entries by class name, and the attribute for ink whose
// class has none.
struct Settings {
    CQVExportFormat::DisplayAttributes classes;
    Handle<InkDisplayAttribute> fallback;
};

// The fallback is black, so red in the output can come only from the text note's class entry.
Settings redNotes() {
    Settings settings;
    settings.classes.put(Lumora::TextNoteAttribute::className,
                         Lumora::makeHandle<InkDisplayAttribute>(255, 0, 0, 3));
    settings.fallback = Lumora::makeHandle<InkDisplayAttribute>(0, 0, 0, 1);
    return settings;
}

// Without a class entry the note must take the blue fallback. A red entry kept from an earlier
// export would win over it and show.
Settings blueDefault() {
    Settings settings;
    settings.fallback = Lumora::makeHandle<InkDisplayAttribute>(0, 0, 255, 1);
    return settings;
}

// The export commits its file before it returns, so the whole output can be read back at once.
std::string exportSet(CQVExportFormat& format, const fs::path& path, const Settings& settings) {
    EXPECT_TRUE(
        format.ExportPageSet(noteSet(), path.c_str(), 0, 0, settings.classes, settings.fallback));
    return zoq::test::readFile(path);
}

// One format object serves both exports, red first, so settings held in the object or in the
// plug-in would carry over to the second file.
TEST(DisplaySettingsTest, SetsExportedInARowUseTheirOwnSettings) {
    // Declared before the format handles so that it is destroyed after them; their code lives in
    // the plug-in.
    const auto plugin = zoq::platform::SharedLibrary::load("QVExportFormats.dll");
    zoq::test::TempDir dir;
    struct Case {
        const char* extension;
        std::string red;
        std::string blue;
    };
    // Colour channels from 0 to 255 appear in these files as 0 to 1, so (255, 0, 0) is written as
    // 1 0 0. The spaces in the PDF strings are part of the match.
    const Case cases[] = {
        {"ps", "1 0 0 setrgbcolor", "0 0 1 setrgbcolor"},
        {"pdf", "   1   0   0 RG", "   0   0   1 RG"},
    };
    for (const Case& c : cases) {
        const Handle<CQVExportFormat> format = formatFor(plugin, c.extension);
        ASSERT_TRUE(format) << c.extension;
        const std::string first =
            exportSet(*format, dir / (std::string("first.") + c.extension), redNotes());
        EXPECT_NE(first.find(c.red), std::string::npos) << c.extension;
        const std::string second =
            exportSet(*format, dir / (std::string("second.") + c.extension), blueDefault());
        // The missing red is what proves that nothing was left over; finding blue alone would not.
        EXPECT_EQ(second.find(c.red), std::string::npos) << c.extension << "\n" << second;
        EXPECT_NE(second.find(c.blue), std::string::npos) << c.extension;
    }
    // The process-wide settings are not the plug-in's to change.
    EXPECT_FALSE(Lumora::Export::getDisplayAttribute(Lumora::TextNoteAttribute::className));
}

// The same check for a raster format, which takes single pages and has to be judged by its pixels.
TEST(DisplaySettingsTest, PicturesOfPagesExportedInARowUseTheirOwnSettings) {
    const auto plugin = zoq::platform::SharedLibrary::load("QVExportFormats.dll");
    // Without the converter the test ends early and counts as passed.
    if (!zoq::test::haveProgram(zoq::test::tools::pngtopnm)) {
        return;
    }
    zoq::test::TempDir dir;
    const Handle<CQVExportFormat> png = formatFor(plugin, "png");
    ASSERT_TRUE(png);
    const Lumora::Page page = noteSet().pageAt(0);
    // The ink's colour on the stroke along y = 3 cm, 37.8 pixels a centimetre.
    const auto inkAt = [&](const Settings& settings, const char* name) {
        const fs::path path = dir / name;
        EXPECT_TRUE(
            png->ExportPage(page, path.c_str(), 0, 0, 0, settings.classes, settings.fallback));
        const zoq::test::Pnm pnm =
            zoq::test::parsePnm(zoq::test::runTool("pngtopnm '" + path.string() + "'").output);
        // Samples run row by row, three to a pixel. Row 113 is 3 x 37.8 rounded down, and column
        // 200 is about 5.3 cm, between the stroke's ends. In a picture 850 pixels wide the index
        // is (113 x 850 + 200) x 3 = 288750. The at() calls throw if the picture is smaller than
        // that.
        const std::size_t at = (113u * static_cast<std::size_t>(pnm.width) + 200u) * 3u;
        return std::array<int, 3>{pnm.samples.at(at), pnm.samples.at(at + 1),
                                  pnm.samples.at(at + 2)};
    };
    // Thin ink is blended with the paper, so only its hue is certain.
    const auto red = inkAt(redNotes(), "red.png");
    // Mixing red with white leaves the red channel at 255 and raises the other two from 0. Keeping
    // those under 100 accepts the blend but rejects bare paper, black and blue.
    EXPECT_TRUE(red[0] == 255 && red[1] < 100 && red[2] < 100) << red[0] << " " << red[1];
    const auto blue = inkAt(blueDefault(), "blue.png");
    EXPECT_TRUE(blue[2] == 255 && blue[0] < 100 && blue[1] < 100) << blue[0] << " " << blue[2];
}

}  // namespace
