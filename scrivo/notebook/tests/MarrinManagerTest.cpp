#include "scrivo/notebook/MarrinManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "lumcore/recognition/VornRecognizer.h"
#include "lumcore/recognition/tests/VornTestSupport.h"
#include "platform/log/Log.h"
#include "platform/testing/TempDir.h"

namespace {

using Lumora::test::FakeVornInstall;

// How often the library was asked to start its recognizer.
int installTries(const FakeVornInstall& vorn) {
    const std::string log = vorn.log();
    int tries = 0;
    for (std::size_t at = log.find("InstallRecognizer"); at != std::string::npos;
         at = log.find("InstallRecognizer", at + 1)) {
        tries += at == 0 || log[at - 1] == '\n' ? 1 : 0;
    }
    return tries;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Lumora::InkArray<Lumora::Scribble> someInk() {
    Lumora::InkArray<Lumora::Scribble> ink;
    ink.add(Lumora::test::scribbleThrough({{1, 1}, {2, 2}}));
    return ink;
}

TEST(MarrinManagerTest, RegisteringTwiceKeepsTheCurrentEntry) {
    MarrinManager manager;
    EXPECT_TRUE(manager.addRecognizer("vorn.dll", "", true, true));
    EXPECT_FALSE(manager.addRecognizer("vorn.dll", "", false, true));
    EXPECT_TRUE(manager.addRecognizer("other.dll", "", false, false));
    // The first registration stands, and "other" never became current.
    EXPECT_TRUE(manager.getAddWordsToDictionary());

    MarrinManager::MarrinEntry unnamed("", "words.txt", true);
    EXPECT_FALSE(unnamed.getAddWords());
}

// Without a model the recognizer cannot start: that is said once, with the
// folder that is missing and how to build the model.
TEST(MarrinManagerTest, AMissingModelIsSaidOnceWithTheRemedy) {
    const zoq::test::TempDir install;
    const zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", install.path().string());
    std::vector<std::string> said;
    {
        const zoq::platform::log::ScopedSink sink(
            [&](const zoq::platform::log::Category&, zoq::platform::log::Level,
                std::string_view text) { said.emplace_back(text); });
        MarrinManager::MarrinEntry entry("no-such-recognizer.dll", "", false);
        EXPECT_EQ(entry.getRecognizer(), nullptr);
        EXPECT_EQ(entry.getRecognizer(), nullptr);
        ASSERT_EQ(said.size(), 1u);
        // A model that appears is tried once, and its failure said once.
        std::filesystem::create_directories(install.path() / "share/recognition/default");
        writeFile(install.path() / "share/recognition/default/params", "model");
        EXPECT_EQ(entry.getRecognizer(), nullptr);
        EXPECT_EQ(entry.getRecognizer(), nullptr);
    }
    ASSERT_EQ(said.size(), 2u);
    const std::string model = (install.path() / "share/recognition/default").string();
    EXPECT_NE(said[0].find("no handwriting recognition model is installed (" + model),
              std::string::npos)
        << said[0];
    EXPECT_NE(said[0].find("build-recognition-model.sh"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("./run.sh"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("could not be started with the model in " + model), std::string::npos)
        << said[1];
}

TEST(MarrinManagerTest, CutsAlternativesToOneHundredCharacters) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    std::string euros;
    for (int i = 0; i < 120; ++i) {
        euros += euro;
    }
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {std::string(100, 'a'), std::string(100, 'a')},
        {std::string(150, 'b'), std::string(100, 'b')},
        {euros, euros.substr(0, 300)},
        // Short in bytes: whole, whatever it holds.
        {"ab\xFF", "ab\xFF"},
        // A byte that starts no character ends the cut early.
        {std::string(50, 'c') + "\xFF" + std::string(60, 'd'), std::string(50, 'c')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarrinManager::cutAlternative(c.text), c.expected) << c.text.size();
    }
}

TEST(MarrinManagerTest, RecognisesThroughTheCurrentLibrary) {
    FakeVornInstall vorn{FAKE_VORN};
    MarrinManager manager;
    manager.addRecognizer("vorn.dll", "", true, true);
    vorn.results({"one", std::string(150, 'x').c_str()});
    std::vector<std::string> alternatives{"kept"};
    EXPECT_EQ(manager.recognize(someInk(), alternatives, 2), 2);
    ASSERT_EQ(alternatives.size(), 3u);
    EXPECT_EQ(alternatives[1], "one");
    EXPECT_EQ(alternatives[2], std::string(100, 'x'));
    // Without a dictionary path the run takes no word list.
    EXPECT_EQ(vorn.log().find("SetWordlistHRC"), std::string::npos) << vorn.log();

    ASSERT_NE(manager.getPadMarrin(), nullptr);
    EXPECT_EQ(manager.getPadMarrin(), manager.getPadMarrin());
    vorn.results({"label"});
    EXPECT_EQ(manager.getPadMarrin()->recognize(someInk()), "label");
}

TEST(MarrinManagerTest, UnavailableRecognitionAnswersHarmlessly) {
    FakeVornInstall vorn{FAKE_VORN};
    vorn.answer("InstallRecognizer", 0);
    MarrinManager manager;
    manager.addRecognizer("vorn.dll", "words.txt", true, true);
    std::vector<std::string> alternatives;
    EXPECT_EQ(manager.recognize(someInk(), alternatives, 3), 0);
    EXPECT_TRUE(alternatives.empty());
    EXPECT_EQ(manager.getPadMarrin(), nullptr);
    EXPECT_TRUE(manager.isWordInDictionary("anything"));
    EXPECT_FALSE(manager.addWordsToDictionary({"word"}));

    // A failed start is not tried again at every pad read, even once the
    // library would start; a change in the installation gets a new try.
    vorn.answer("InstallRecognizer", 1);
    for (int read = 0; read < 50; ++read) {
        EXPECT_EQ(manager.getPadMarrin(), nullptr);
    }
    EXPECT_EQ(installTries(vorn), 1) << vorn.log();
    std::filesystem::create_directories(vorn.root() / "share/recognition/default");
    writeFile(vorn.root() / "share/recognition/default/params", "model");
    EXPECT_NE(manager.getPadMarrin(), nullptr);
    EXPECT_EQ(installTries(vorn), 2) << vorn.log();
    EXPECT_NE(manager.getPadMarrin(), nullptr);
    EXPECT_EQ(installTries(vorn), 2) << vorn.log();

    MarrinManager missing;
    missing.addRecognizer("nowhere.dll", "", true, true);
    EXPECT_EQ(missing.recognize(someInk(), alternatives, 1), 0);
    EXPECT_TRUE(missing.isWordInDictionary("x"));
    EXPECT_FALSE(missing.addWordsToDictionary({"x"}));
}

TEST(MarrinManagerTest, DictionaryNeedsTheAddWordsFlag) {
    FakeVornInstall vorn{FAKE_VORN};
    MarrinManager manager;
    manager.addRecognizer("vorn.dll", "words.txt", false, true);
    EXPECT_TRUE(manager.isWordInDictionary("zzz"));
    EXPECT_FALSE(manager.addWordsToDictionary({"zzz"}));

    MarrinManager none;
    EXPECT_TRUE(none.isWordInDictionary("zzz"));
    EXPECT_FALSE(none.addWordsToDictionary({"zzz"}));
    EXPECT_FALSE(none.getAddWordsToDictionary());
    EXPECT_EQ(none.getPadMarrin(), nullptr);
}

}  // namespace
