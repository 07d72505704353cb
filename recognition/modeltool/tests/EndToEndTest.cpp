// Synthetic words through the pen recognizer interface on a fresh machine:
// a temporary installation whose lib/ is the build's and whose default model
// is one the tool built, an empty data root and no registry values. The
// interface writes its first-run defaults, binds the real controller,
// recognizer, clustering and word-list components, copies the system models
// into the new user's folder and recognises.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/tests/PackagedData.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Vorn.h"

using namespace zoq::modeltool;

namespace {

namespace fs = std::filesystem;
using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

// The model the fixtures built; MODELTOOL_E2E_MODEL names another one of
// them (the sanitizer run uses "tiny").
fs::path builtModel() {
    const char* name = std::getenv("MODELTOOL_E2E_MODEL");
    return fs::path(MODELTOOL_SHARE) / (name != nullptr && *name != '\0' ? name : "small");
}

Recipe recipeOf(const fs::path& model) {
    std::string error;
    auto recipe =
        Recipe::read(fs::path(MODELTOOL_RECIPES) / (model.filename().string() + ".recipe"), &error);
    EXPECT_TRUE(recipe) << error;
    return recipe ? *recipe : Recipe{};
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveFonts() || !test::haveWordLists()) {
            GTEST_SKIP() << "the stroke fonts and word lists are not installed";
        }
        ASSERT_TRUE(fs::exists(builtModel() / "params"))
            << builtModel() << " is missing: the model fixture did not run";
        fs::create_directory_symlink(COMPONENT_LIBRARY_DIR, install_ / "lib");
        fs::create_directories(install_ / "share/recognition");
        fs::copy(builtModel(), install_ / "share/recognition/default", fs::copy_options::recursive);
        hrec_ = ::InstallRecognizer(nullptr);
        ASSERT_NE(hrec_, 0);
        std::string error;
        recipe_ = recipeOf(builtModel());
        ASSERT_TRUE(loadInputs(recipe_, DataPaths{}, &inputs_, &error)) << error;
    }
    void TearDown() override {
        if (hrec_ != 0) {
            ::UninstallRecognizer(hrec_);
        }
    }

    // The symbols the interface gives for `ink`'s best result, none when it
    // gives no result.
    std::vector<Lumora::vorn::SYV> recogniseSymbols(const Ink& ink) {
        const Lumora::vorn::HRC hrc = ::CreateCompatibleHRC(0, hrec_);
        EXPECT_NE(hrc, 0);
        for (const InkStroke& stroke : ink.strokes) {
            std::vector<POINT> points;
            points.reserve(stroke.points.size());
            for (const InkPoint& p : stroke.points) {
                points.push_back(POINT{p.x, p.y});
            }
            const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
            ::AddPenInputHRC(hrc, points.data(), nullptr, 0, &info);
        }
        ::EndPenInputHRC(hrc);
        while (::ProcessHRC(hrc, 0) == 0) {
        }
        std::vector<Lumora::vorn::SYV> symbols;
        Lumora::vorn::HRCRESULT result = 0;
        if (::GetResultsHRC(hrc, 0, &result, 1) == 1) {
            symbols.resize(256);
            const int count = ::GetSymbolsHRCRESULT(result, 0, symbols.data(),
                                                    static_cast<uint32_t>(symbols.size()));
            symbols.resize(static_cast<std::size_t>(std::max(count, 0)));
            ::DestroyHRCRESULT(result);
        }
        ::DestroyHRC(hrc);
        return symbols;
    }

    // The text the interface recognises in `ink`, "" when it gives none.
    std::string recognise(const Ink& ink) {
        const std::vector<Lumora::vorn::SYV> symbols = recogniseSymbols(ink);
        std::string text(symbols.size(), '\0');
        int converted = 0;
        ::SymbolToCharacter(symbols.data(), static_cast<int>(symbols.size()), text.data(),
                            &converted);
        text.resize(static_cast<std::size_t>(std::max(converted, 0)));
        return text;
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv installRoot_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    Lumora::vorn::HREC hrec_ = 0;
    Recipe recipe_;
    BuildInputs inputs_;
};

TEST_F(EndToEnd, HeldOutWordsComeBackThroughTheInterface) {
    Random random = Random::forTask(recipe_.seed, recipe_.name, "end-to-end");
    const auto& words = inputs_.split.test;
    ASSERT_FALSE(words.empty());
    constexpr std::size_t kWords = 10;
    std::size_t right = 0;
    std::string wrong;
    for (std::size_t i = 0; i < kWords; ++i) {
        const std::string& word = words[i * words.size() / kWords].word;
        const std::size_t fontIndex = random.below(inputs_.fonts.size());
        WriterStyle style = StyleRanges{}.draw(random);
        style.joinLetters = isScriptFont(inputs_.fontNames[fontIndex]);
        const auto ink = renderText(word, inputs_.fonts[fontIndex], style, random, 1000, 3000);
        ASSERT_TRUE(ink);
        const std::string text = recognise(*ink);
        if (text == word) {
            ++right;
        } else {
            wrong.append(" ").append(word).append("->").append(text);
        }
    }
    // The small model gets nearly all of them; any recognizer that reads the
    // ink at all gets more than half.
    EXPECT_GE(right, kWords / 2 + 1) << wrong;
    // The interface copied the system model into the new user's folder.
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
        copied = copied || entry.path().filename() == "pgc0.int";
    }
    EXPECT_TRUE(copied);
}

// A page of two lines, one word each: the clustering component splits the
// lines and the interface gives exactly one line break (symbol 32, where a
// blank within a line is the character symbol) between the two words.
TEST_F(EndToEnd, ATwoLinePageGivesOneLineBreakBetweenItsLines) {
    Random random = Random::forTask(recipe_.seed, recipe_.name, "end-to-end page");
    const auto& words = inputs_.split.test;
    ASSERT_GE(words.size(), 2U);
    const std::vector<std::vector<std::string>> lines = {{words[0].word}, {words[1].word}};
    const std::size_t fontIndex = 0;
    WriterStyle style = StyleRanges{}.draw(random);
    style.joinLetters = isScriptFont(inputs_.fontNames[fontIndex]);
    const auto ink = renderPage(lines, inputs_.fonts[fontIndex], style, PageLayout{}, random);
    ASSERT_TRUE(ink);
    const std::vector<Lumora::vorn::SYV> symbols = recogniseSymbols(*ink);
    constexpr Lumora::vorn::SYV kLineBreak = 32;
    ASSERT_EQ(std::count(symbols.begin(), symbols.end(), kLineBreak), 1) << symbols.size();
    const auto split = std::find(symbols.begin(), symbols.end(), kLineBreak);
    // A word on each side, and no blank within either line.
    EXPECT_NE(split, symbols.begin());
    EXPECT_NE(split + 1, symbols.end());
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), Lumora::vorn::SYV{0x10020}), 0);
    // The tiny model reads words only now and then (see above): the words
    // themselves are the small model's to get right.
    if (builtModel().filename() != "tiny") {
        EXPECT_EQ(recognise(*ink), words[0].word + " " + words[1].word);
    }
}

}  // namespace
