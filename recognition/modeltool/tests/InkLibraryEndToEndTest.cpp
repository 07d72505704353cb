// Synthetic words through the ink library's recognizer front on a fresh
// machine: the library the profile names, the default one the forms and the
// upload reader use, and a label written on the device and read from an
// upload. The installation's lib/ is the build's, its default model one the
// tool built, with an empty data root and no registry values.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/pad/ScrivelloUploadReader.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "platform/testing/TempDir.h"
#include "profile/QVProfile.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

namespace fs = std::filesystem;

// The ink library's coordinates are centimetres; the generator's thousandths
// of an inch.
constexpr float kCmPerUnit = 2.54F / 1000.0F;

fs::path builtModel() {
    return fs::path(MODELTOOL_SHARE) / "small";
}

Lumora::InkArray<Lumora::Scribble> scribblesOf(const Ink& ink) {
    Lumora::InkArray<Lumora::Scribble> scribbles;
    for (const InkStroke& stroke : ink.strokes) {
        Lumora::InkArray<Lumora::Point> points;
        for (const InkPoint& p : stroke.points) {
            points.add(Lumora::Point(float(p.x) * kCmPerUnit, float(p.y) * kCmPerUnit));
        }
        scribbles.add(Lumora::Scribble(stroke.startTime, Lumora::Stroke(stroke.startTime, points)));
    }
    return scribbles;
}

class InkLibraryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveFonts() || !test::haveWordLists()) {
            GTEST_SKIP() << "the stroke fonts and word lists are not installed";
        }
        ASSERT_TRUE(fs::exists(builtModel() / "params"))
            << builtModel() << " is missing: the model fixture did not run";
        fs::create_directory_symlink(COMPONENT_LIBRARY_DIR, install_.path() / "lib");
        fs::create_directories(install_.path() / "share/recognition");
        fs::copy(builtModel(), install_.path() / "share/recognition/default",
                 fs::copy_options::recursive);
        std::string error;
        const auto recipe = Recipe::read(fs::path(MODELTOOL_RECIPES) / "small.recipe", &error);
        ASSERT_TRUE(recipe) << error;
        recipe_ = *recipe;
        ASSERT_TRUE(loadInputs(recipe_, DataPaths{}, &inputs_, &error)) << error;
    }
    void TearDown() override { Lumora::Recognition::cleanUp(); }

    // Held-out test words in the training designs, as ink; with `habits`,
    // by writers with an ordinary writer's habits.
    std::vector<Ink> words(std::size_t count, const char* task, bool habits = false) {
        Random random = Random::forTask(recipe_.seed, recipe_.name, task);
        const auto& pool = inputs_.split.test;
        std::vector<Ink> out;
        StyleRanges ranges;
        if (habits) {
            ranges.habits = StyleRanges::Habits{};
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t fontIndex = random.below(inputs_.fonts.size());
            WriterStyle style = ranges.draw(random);
            style.joinLetters = isScriptFont(inputs_.fontNames[fontIndex]);
            auto ink = renderText(pool[(2 * i + 1) * pool.size() / (2 * count)].word,
                                  inputs_.fonts[fontIndex], style, random, 1000, 3000);
            EXPECT_TRUE(ink);
            if (ink) {
                out.push_back(std::move(*ink));
            }
        }
        return out;
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv installRoot_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    Recipe recipe_;
    BuildInputs inputs_;
};

// The library the profile's recognizer setting names (no value: its default)
// and the process-wide default recognizer give the same texts, and those are
// the words written.
TEST_F(InkLibraryEndToEnd, TheProfilesLibraryAndTheDefaultRecognizerGiveTheWords) {
    Lumora::VornRecognizer recognizer(CQVProfile::GetMarrinDLL());
    ASSERT_TRUE(recognizer.isInitialized());
    std::size_t right = 0;
    std::string wrong;
    const std::vector<Ink> inks = words(8, "ink library");
    for (const Ink& ink : inks) {
        const auto scribbles = scribblesOf(ink);
        const std::string text = recognizer.recognize(scribbles);
        EXPECT_EQ(Lumora::Recognition::recognize(scribbles), text) << ink.text;
        if (text == ink.text) {
            ++right;
        } else {
            wrong.append(" ").append(ink.text).append("->").append(text);
        }
    }
    EXPECT_GE(right, inks.size() - 1) << wrong;
}

// One recognizer reads each word as a fresh one does, whatever it read
// before: the same ink after different ink gives the same answers.
TEST_F(InkLibraryEndToEnd, AReadingDoesNotDependOnTheInkReadBeforeIt) {
    const std::vector<Ink> inks = words(40, "carry over", true);
    Lumora::VornRecognizer shared(CQVProfile::GetMarrinDLL());
    ASSERT_TRUE(shared.isInitialized());
    for (const Ink& ink : inks) {
        const auto scribbles = scribblesOf(ink);
        Lumora::VornRecognizer fresh(CQVProfile::GetMarrinDLL());
        EXPECT_EQ(shared.recognize(scribbles), fresh.recognize(scribbles)) << ink.text;
    }
}

// Asking one recognizer for one answer and for five gives the same best
// answer, and the five are different readings, not re-splits of one reading
// into the same words.
TEST_F(InkLibraryEndToEnd, OneAnswerIsTheBestOfFiveAndTheFiveAreDifferentReadings) {
    Lumora::VornRecognizer recognizer(CQVProfile::GetMarrinDLL());
    ASSERT_TRUE(recognizer.isInitialized());
    for (const Ink& ink : words(40, "one and five", true)) {
        const auto scribbles = scribblesOf(ink);
        const std::string one = recognizer.recognize(scribbles);
        std::string five[5];
        const std::int32_t count = recognizer.recognize(scribbles, five, 5);
        // No answer at all (ink the search cannot finish) is no answer either way.
        EXPECT_EQ(count > 0 ? five[0] : std::string(), one) << ink.text;
        for (std::int32_t i = 0; i < count; ++i) {
            for (std::int32_t j = 0; j < i; ++j) {
                EXPECT_NE(five[i], five[j]) << ink.text << ": answers " << j << " and " << i;
            }
        }
    }
}

// The device's stroke event: the encoded points, then their count.
void addStroke(Lumora::test::Upload& upload, std::int64_t seconds,
               const Lumora::InkArray<Lumora::Point>& points) {
    Lumora::HuffmanDeviceCodec codec;
    const Lumora::Bytes data = codec.encode(Lumora::Stroke(0, points));
    upload.event(2,
                 Lumora::test::Upload::be16(static_cast<std::int32_t>(data.length()) + 2) +
                     std::string(data.data(), data.length()) +
                     Lumora::test::Upload::be16(points.size()),
                 seconds);
}

// A word written on the device, framed and marked with a label that asks for
// recognition: the label's text is the word, read through the upload
// reader's recognition on the default recognizer.
TEST_F(InkLibraryEndToEnd, AnUploadsLabelInkIsRecognised) {
    const Ink ink = words(1, "upload label").at(0);
    Lumora::test::Upload upload;
    upload.start3().menuList(false, {{3, "Todo"}}).page(1, 10);
    std::int64_t seconds = 11;
    float left = 1e9F, top = 1e9F, right = -1e9F, bottom = -1e9F;
    const auto scribbles = scribblesOf(ink);
    for (std::int32_t s = 0; s < scribbles.size(); ++s) {
        const Lumora::Stroke stroke = scribbles.at(s).strokeAt(0);
        Lumora::InkArray<Lumora::Point> points;
        for (std::int32_t i = 0; i < stroke.pointCount(); ++i) {
            const Lumora::Point p = stroke.pointAt(i);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
            points.add(p);
        }
        addStroke(upload, seconds++, points);
    }
    // The label picked, then its frame drawn: a rectangle half a centimetre
    // around the word, sampled as densely as the pen would (the device's
    // steps are small).
    upload.leftItem(3, seconds++);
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
    addStroke(upload, seconds, frame);

    const zoq::test::TempDir folder;
    const fs::path file = folder.path() / "upload";
    std::ofstream(file, std::ios::binary) << upload.bytes();
    Lumora::ScrivelloUploadReader::registerLabel("Todo", Lumora::TextNoteAttribute::factory, true);
    Lumora::ScrivelloUploadReader reader(file.string());
    Lumora::ScrivelloUploadReader::Notebooks notebooks;
    const bool read = reader.readUploadFile(notebooks, nullptr);
    Lumora::ScrivelloUploadReader::deregisterLabel("Todo");
    ASSERT_TRUE(read);
    ASSERT_EQ(notebooks.size(), 1);
    const Lumora::Page page = notebooks.at(0)->getNotebook().pageAt(0);
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
        const auto label = Lumora::TextNoteAttribute::getTextNoteAttribute(page.scribbleAt(i));
        if (!label.isNull()) {
            texts.push_back(label->getText());
        }
    }
    EXPECT_EQ(texts, std::vector<std::string>{ink.text});
}

}  // namespace
