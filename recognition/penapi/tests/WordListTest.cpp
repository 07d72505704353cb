/*
 * Exercises word lists and a word grammar through the public handle calls, against the real
 * controller and word modules. The fixture first writes the registry defaults, then a recognizer
 * is installed, and each test makes its handles from that recognizer and destroys them before
 * teardown uninstalls it. The calls tested here answer 1 for success or a match, 0 for no match
 * and -1 for a refused request, while the create calls answer a null handle on failure.
 */
#include <dlfcn.h>

#include <fstream>

#include "platform/fs/TempFolders.h"
#include "recognition/controller/tests/doubles/DoubleControl.h"
#include "recognition/penapi/Vorn.h"
#include "recognition/penapi/tests/VornFixture.h"

namespace zoq::rec::vorn::test {
namespace {

// Word lists through VORN, the real controller and its word-list module.
class WordListTest : public VornFixture {
protected:
    // The fixture must run first because it writes the module names and the install root that the
    // installation depends on.
    void SetUp() override {
        VornFixture::SetUp();
        installed_.emplace();
        ASSERT_NE(hrec(), 0);
    }
    // Uninstalls while temp_ still exists. Left to the destructors, temp_ would go first, since it
    // is declared after installed_.
    void TearDown() override { installed_.reset(); }
    HREC hrec() const { return installed_->handle(); }

    // Optional so that a test can uninstall, change the registry and install again. hrec()
    // dereferences it, so it must be filled whenever a handle is asked for.
    std::optional<Installed> installed_;
    zoq::test::TempDir temp_;
};

TEST_F(WordListTest, QueriesFlipTheFirstLetter) {
    const HWL list = CreateHWL(hrec(), "Word", 0, 0);
    ASSERT_NE(list, 0);
    EXPECT_EQ(QueryWordHWL(list, "Word"), 1);
    EXPECT_EQ(QueryWordHWL(list, "word"), 1);
    EXPECT_EQ(QueryWordHWL(list, "words"), 0);
    // An empty word is an error, not a word that is missing, hence -1 and not 0.
    EXPECT_EQ(QueryWordHWL(list, ""), -1);
    EXPECT_EQ(DestroyHWL(list), 1);
}

TEST_F(WordListTest, WordsAreUtf8WithinLatin1) {
    const HWL list = CreateHWL(hrec(), nullptr, 2, 0);
    ASSERT_NE(list, 0);
    EXPECT_EQ(AddWordsHWL(list, "caf\xC3\xA9", 0), 1);
    EXPECT_EQ(QueryWordHWL(list, "caf\xC3\xA9"), 1);
    // The bytes C3 A9 are U+00E9, which fits Latin-1. Only the leading c differs in case here, so
    // the first-letter flip finds the stored word.
    EXPECT_EQ(QueryWordHWL(list, "Caf\xC3\xA9"), 1);
    EXPECT_EQ(AddWordsHWL(list,
                          "\xE2\x82\xAC"
                          "uro",
                          0),
              -1);                                   // U+20AC
    EXPECT_EQ(AddWordsHWL(list, "caf\xE9", 0), -1);  // not UTF-8
    EXPECT_EQ(CreateHWL(hrec(), "\xE2\x82\xAC", 0, 0), 0);
    EXPECT_EQ(DestroyHWL(list), 1);
}

TEST_F(WordListTest, SystemListIsTheControllersGlobalList) {
    // A dictionary folder of images for the word-list component's global list.
    const auto dict = temp_ / "dict";
    // The literal's own terminator follows the written zero, so the data ends in two zeros, which
    // close the list of strings.
    const HWL words = CreateHWL(hrec(), "ALPHA\0omega\0", 1, 0);
    ASSERT_EQ(WriteFileHWL(words, dict.c_str(), 2), 1);
    DestroyHWL(words);
    // DataDir is changed between uninstalling and installing, so that the word-list component
    // starts with the new folder. Handles from before this point are not used again.
    installed_.reset();
    rootKey()
        .createSubKey(styleKey("Script") + "\\Components\\wordlist")
        .setString("DataDir", dict.string());
    installed_.emplace();
    ASSERT_NE(hrec(), 0);
    HWL system = 0;
    EXPECT_EQ(GetSystemWordlistHREC(hrec(), &system), 1);
    ASSERT_NE(system, 0);
    EXPECT_EQ(QueryWordHWL(system, "omega"), 1);
    EXPECT_EQ(QueryWordHWL(system, "alpha"), 0);  // only the first letter is tried in both cases
    // The system list belongs to the controller, so a caller may query it but neither destroy it
    // nor add to it.
    EXPECT_EQ(DestroyHWL(system), -1);
    EXPECT_EQ(AddWordsHWL(system, "x", 0), -1);
    // A list handle passed where a recognizer handle belongs is refused.
    EXPECT_EQ(GetSystemWordlistHREC(system, &system), -1);
}

TEST_F(WordListTest, OpenFilesAreReadWholeAndKeepTheirPosition) {
    const auto path = temp_ / "words.txt";
    std::ofstream(path) << "alpha\nbeta\n";
    const HWL list = CreateHWL(hrec(), nullptr, 2, 0);
    ASSERT_NE(list, 0);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Offset 3 lies inside "alpha". Finding the whole word afterwards shows that reading starts at
    // the beginning of the file, and the position must then be back at 3.
    std::fseek(in, 3, SEEK_SET);
    EXPECT_EQ(ReadHWL(list, in), 1);
    EXPECT_EQ(std::ftell(in), 3);
    std::fclose(in);
    EXPECT_EQ(QueryWordHWL(list, "alpha"), 1);
    EXPECT_EQ(QueryWordHWL(list, "beta"), 1);

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(WriteHWL(list, out), 1);
    std::fseek(out, 0, SEEK_END);
    EXPECT_GT(std::ftell(out), 0);
    std::fclose(out);
    // The temporaries are gone.
    for (const auto& entry : std::filesystem::directory_iterator(platform::privateTempFolder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("INWL")) << entry.path();
    }
    const auto copy = temp_ / "copy.txt";
    EXPECT_EQ(WriteFileHWL(list, copy.c_str(), 0), 1);
    const HWL again = CreateHWL(hrec(), nullptr, 2, 0);
    EXPECT_EQ(ReadFileHWL(again, copy.c_str(), 0), 1);
    EXPECT_EQ(QueryWordHWL(again, "beta"), 1);
    EXPECT_EQ(ReadFileHWL(again, "", 0), -1);
    DestroyHWL(again);
    DestroyHWL(list);
}

TEST_F(WordListTest, GrammarFileReachesTheRecognizer) {
    // Opening a module that is already loaded gives the same instance, so this control is the one
    // the installed recognizer's search calls change.
    auto* search = [] {
        void* module = dlopen(SEARCH_DOUBLE, RTLD_NOW | RTLD_LOCAL);
        using Get = zoq::rec::test::SearchControl* (*)();
        return reinterpret_cast<Get>(dlsym(module, "SearchDoubleControl"))();
    }();
    search->grammarSet = nullptr;
    const auto path = temp_ / "greeting.grammar";
    std::ofstream(path) << "states 3\narc 0 1 dear hello\narc 1 2 world friend\n";
    const HWG grammar = CreateHWG(hrec(), nullptr, 2, 0);
    ASSERT_NE(grammar, 0);
    EXPECT_EQ(ReadFileHWG(grammar, path.c_str(), 0), 1);
    const HRC hrc = CreateCompatibleHRC(0, hrec());
    ASSERT_NE(hrc, 0);
    EXPECT_EQ(SetWordGrammarHRC(hrc, grammar), 1);
    EXPECT_NE(search->grammarSet, nullptr);
    HWG bound = 0;
    EXPECT_EQ(GetWordGrammarHRC(hrc, &bound), 1);
    EXPECT_EQ(bound, grammar);
    // Unbinds the grammar before either handle is destroyed, so the context no longer refers to
    // it.
    EXPECT_EQ(SetWordGrammarHRC(hrc, 0), 1);
    EXPECT_EQ(DestroyHRC(hrc), 1);
    EXPECT_EQ(DestroyHWG(grammar), 1);
    EXPECT_EQ(DestroyHWG(grammar), -1);
}

}  // namespace
}  // namespace zoq::rec::vorn::test
