// The label road with the real recognizer: a word written on the device and
// framed after a label choice that asks for recognition is read when the pad
// is loaded, its text lands in the pad's label index, and a search for the
// written word finds it. The installation's lib/ is the build's, its default
// model the small one the model fixture built.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/index/TokenIndex.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "platform/testing/TempDir.h"
#include "profile/QVProfile.h"
#include "recognition/modeltool/InkGenerator.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/tests/PackagedData.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

namespace fs = std::filesystem;
using Lumora::test::Upload;

// The generator's thousandths of an inch in the ink library's centimetres.
constexpr float kCmPerInkUnit = 2.54F / 1000.0F;

// The device's stroke event: the encoded points, then their count.
void addStroke(Upload& upload, std::int64_t seconds,
               const Lumora::InkArray<Lumora::Point>& points) {
    Lumora::HuffmanDeviceCodec codec;
    const Lumora::Bytes data = codec.encode(Lumora::Stroke(0, points));
    upload.event(2,
                 Upload::be16(static_cast<std::int32_t>(data.length()) + 2) +
                     std::string(data.data(), data.length()) + Upload::be16(points.size()),
                 seconds);
}

// A rectangle half a centimetre around the box, sampled as densely as the
// pen would.
Lumora::InkArray<Lumora::Point> frameAround(float left, float top, float right, float bottom) {
    const std::pair<float, float> corners[] = {{left - 0.5F, top - 0.5F},
                                               {right + 0.5F, top - 0.5F},
                                               {right + 0.5F, bottom + 0.5F},
                                               {left - 0.5F, bottom + 0.5F},
                                               {left - 0.5F, top - 0.5F}};
    Lumora::InkArray<Lumora::Point> frame;
    for (std::size_t c = 0; c + 1 < std::size(corners); ++c) {
        const auto [x0, y0] = corners[c];
        const auto [x1, y1] = corners[c + 1];
        const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0) / 0.05F) + 1;
        for (int i = 0; i < steps; ++i) {
            const float t = float(i) / float(steps);
            frame.add(Lumora::Point(x0 + t * (x1 - x0), y0 + t * (y1 - y0)));
        }
    }
    frame.add(Lumora::Point(corners[0].first, corners[0].second));
    return frame;
}

class LabelRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace zoq::modeltool;
        if (!test::haveFonts() || !test::haveWordLists()) {
            GTEST_SKIP() << "the stroke fonts and word lists are not installed";
        }
        const fs::path model = fs::path(MODEL_SHARE) / "small";
        ASSERT_TRUE(fs::exists(model / "params"))
            << model << " is missing: the model fixture did not run";
        fs::create_directory_symlink(COMPONENT_LIBRARY_DIR, install_.path() / "lib");
        fs::create_directories(install_.path() / "share/recognition");
        fs::copy(model, install_.path() / "share/recognition/default", fs::copy_options::recursive);
        std::string error;
        const auto recipe = Recipe::read(fs::path(MODEL_RECIPES) / "small.recipe", &error);
        ASSERT_TRUE(recipe) << error;
        recipe_ = *recipe;
        ASSERT_TRUE(loadInputs(recipe_, DataPaths{}, &inputs_, &error)) << error;
        MarrinManager::instance().addRecognizer(CQVProfile::GetMarrinDLL(), "", false, true);
        Handler::registerLabel("Keyword", Lumora::KeywordAttribute::factory, true);
        Lumora::ScribbleAttributeIndexValue::registerIndexEntry(
            Lumora::KeywordAttribute::entryFactory);
    }
    void TearDown() override {
        Handler::deregisterLabel("Keyword");
        MarrinManager::instance().releaseRecognizers();
    }

    // `word` written by a neat writer in a print training design, framed
    // after the label choice, on the pad's one page. Answers the pad's end.
    std::int64_t writeFramedWord(const fs::path& pad, const std::string& word) {
        using namespace zoq::modeltool;
        Random random = Random::forTask(recipe_.seed, recipe_.name, "label road");
        const StyleRanges neat = StyleRanges::neat();
        const auto print = std::find(inputs_.fontNames.begin(), inputs_.fontNames.end(), "futural");
        EXPECT_NE(print, inputs_.fontNames.end());
        const auto design =
            static_cast<std::size_t>(std::distance(inputs_.fontNames.begin(), print));
        const auto ink =
            renderText(word, inputs_.fonts.at(design), neat.draw(random), random, 1000, 3000);
        EXPECT_TRUE(ink);
        Upload upload = Lumora::test::standardHead();
        upload.menuList(false, {{3, "Keyword"}}).page(1, 10);
        std::int64_t seconds = 11;
        float left = 1e9F, top = 1e9F, right = -1e9F, bottom = -1e9F;
        for (const InkStroke& stroke : ink ? ink->strokes : std::vector<InkStroke>{}) {
            Lumora::InkArray<Lumora::Point> points;
            for (const InkPoint& p : stroke.points) {
                const Lumora::Point point(float(p.x) * kCmPerInkUnit, float(p.y) * kCmPerInkUnit);
                left = std::min(left, point.x());
                right = std::max(right, point.x());
                top = std::min(top, point.y());
                bottom = std::max(bottom, point.y());
                points.add(point);
            }
            addStroke(upload, seconds++, points);
        }
        upload.leftItem(3, seconds++);
        addStroke(upload, seconds, frameAround(left, top, right, bottom));
        return notebook::test::appendUpload(pad, upload);
    }

    using Handler = Lumora::ScrivelloPadAttributeHandler;
    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv installRoot_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    zoq::modeltool::Recipe recipe_;
    zoq::modeltool::BuildInputs inputs_;
};

TEST_F(LabelRoadTest, AFramedWordIsIndexedAndFoundBySearch) {
    const std::string word = "garden";
    const fs::path file = home_.path() / "R1.pad";
    const std::int64_t end = writeFramedWord(file, word);
    auto pad = Lumora::makeHandle<ScrivelloPad>(file.string(), (home_.path() / "R1.ppi").string(),
                                                1, 0, end, 10);
    const Lumora::ScribbleAttributeIndex index = pad->getIndex();
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index.getEntryAt(0)->getText(), word);
    const Lumora::TokenIndex search(index);
    Lumora::TokenIndex::TokenReferenceIterator found = search.findToken(word);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.next()->getPageNumber(), 0);
}

}  // namespace
