/*
 * Drives the recognizer against a scripted fake library and checks both the answers and the exact
 * calls made. The fixture puts the fake where the recognizer finds it; a test then scripts texts,
 * scores or failures, calls the recognizer and reads the log. The fake answers from its script and
 * not from the ink, so most tests pass an empty one. After an operation, even a failed one, the
 * count of live handles must be back at 0, which shows that contexts, results and word lists were
 * released. Handle numbers in expected logs rely on a reset, which restarts them at 100.
 */
#include "lumcore/recognition/VornRecognizer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lumcore/base/Exception.h"
#include "lumcore/recognition/Context.h"
#include "lumcore/recognition/tests/VornTestSupport.h"

namespace Lumora {
namespace {

using test::FakeVornInstall;
using test::scribbleThrough;

// Lines of `log` that start with one of `prefixes`, in order.
std::string only(const std::string& log, std::initializer_list<std::string_view> prefixes) {
    // Relies on a newline after the last line, which the fake writes. Without it `find` would give
    // npos, `end + 1` would wrap to 0 and the loop would begin again at the start.
    std::string kept;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string_view line(log.data() + start, end - start);
        for (std::string_view p : prefixes) {
            if (line.substr(0, p.size()) == p) {
                kept.append(line).append("\n");
                break;
            }
        }
        start = end + 1;
    }
    return kept;
}

class VornRecognizerTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the default recognizer is
    // dropped while its fake is still in place. Without this it would outlive the test and serve
    // the next one.
    ~VornRecognizerTest() override { Recognition::cleanUp(); }

    FakeVornInstall vorn{FAKE_VORN};
    InkArray<Scribble> ink;
};

TEST_F(VornRecognizerTest, BindsInstallsAndUninstallsWithTheLastCopy) {
    {
        VornRecognizer recognizer("Vorn.dll");
        EXPECT_TRUE(recognizer.isInitialized());
        VornRecognizer copy = recognizer;
        // Both already share one installed recognizer, so the assignment must neither uninstall
        // nor install.
        recognizer = copy;
        EXPECT_EQ(vorn.log(), "InstallRecognizer\n");
    }
    // 42 is the handle the fake gave on install; it is handed back only after both copies have
    // gone.
    EXPECT_EQ(vorn.log(), "InstallRecognizer\nUninstallRecognizer 42\n");
}

TEST_F(VornRecognizerTest, UninitialisedLibrariesThrowOnEveryOperation) {
    FakeVornInstall noInstall(FAKE_VORN_NO_INSTALL);
    FakeVornInstall noQuery(FAKE_VORN_NO_QUERY);
    FakeVornInstall refusing(FAKE_VORN);
    refusing.answer("InstallRecognizer", 0);
    // Four ways to fail: no such file, no `InstallRecognizer`, no `QueryWordHWL`, and an install
    // answered with 0. All must end in the same state and message.
    const std::string names[] = {"absent.dll", noInstall.path().string(), noQuery.path().string(),
                                 refusing.path().string()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        VornRecognizer recognizer(name);
        EXPECT_FALSE(recognizer.isInitialized());
        Context context;
        std::string out[2];
        const auto expectFailure = [](auto&& operation) {
            try {
                operation();
                // Leaves only the lambda, so the remaining operations are still tried.
                FAIL() << "no exception";
            } catch (const RecognitionException& e) {
                EXPECT_STREQ(e.what(), "VORN: initialization failed");
            }
        };
        expectFailure([&] { recognizer.recognize(ink); });
        expectFailure([&] { recognizer.recognize(context, ink); });
        expectFailure([&] { recognizer.recognize(ink, out, 2); });
        expectFailure([&] { recognizer.recognize(context, ink, out, 2); });
        expectFailure([&] { recognizer.wordlistContains(Wordlist(), "x"); });
        expectFailure([&] { recognizer.addToWordlist(Wordlist(), {"x"}); });
        expectFailure([&] { recognizer.writeWordlist(Wordlist(), "x"); });
    }
    // A library lacking a called function is never installed at all.
    EXPECT_EQ(noQuery.log(), "");
}

TEST_F(VornRecognizerTest, ContextSettingsBecomeCalls) {
    const std::string dictionary = (vorn.root() / "user.dic").string();
    std::ofstream(dictionary) << "alpha\n";
    // `calls` lists what the settings must produce. Alphabet 0 and coercion 0 make no call, while
    // the system dictionary flag is sent either way. The word list is 101 because the context took
    // 100.
    struct Case {
        int alphabet;
        int coercion;
        bool system;
        bool oneWord;
        const char* file;
        std::vector<std::string> words;
        const char* calls;
    } cases[] = {
        {0, 0, true, false, "", {}, "EnableSystemDictionaryHRC 100 1\n"},
        {4, 0, false, false, "", {}, "SetAlphabetHRC 100 4\nEnableSystemDictionaryHRC 100 0\n"},
        {0,
         2,
         true,
         false,
         "",
         {},
         "EnableSystemDictionaryHRC 100 1\nSetWordlistCoercionHRC 100 2\n"},
        {0,
         0,
         true,
         false,
         dictionary.c_str(),
         {"beta"},
         "EnableSystemDictionaryHRC 100 1\nCreateHWL 2 -> 101\nReadFileHWL 101 *\n"
         "AddWordsHWL 101 beta\nSetWordlistHRC 100 101\n"},
        // One word: the ink is never divided into words, nor is it split.
        {0,
         0,
         true,
         true,
         "",
         {},
         "EnableSystemDictionaryHRC 100 1\nConfigHRC 100 2003 201\nConfigHRC 100 2013 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        VornRecognizer recognizer("vorn.dll");
        // Must follow the construction, which logs the install, and precede the recognition, whose
        // context has to be 100.
        vorn.reset();
        Context context;
        context.setAlphabet(Context::Alphabet(c.alphabet));
        context.useSystemDictionary(c.system);
        context.setWordlistCoercion(Context::Coercion(c.coercion));
        context.setOneWord(c.oneWord);
        Wordlist words(c.file);
        for (const auto& w : c.words) {
            words.addWord(w);
        }
        context.setWordlist(words);
        EXPECT_EQ(recognizer.recognize(context, ink), "");
        // The prefix "SetWordlistHRC 100 1" keeps the attaching of list 101 and leaves out a call
        // that passes 0.
        std::string calls =
            only(vorn.log(), {"SetAlphabet", "EnableSystem", "SetWordlistCoercion", "CreateHWL",
                              "ReadFileHWL", "AddWordsHWL", "SetWordlistHRC 100 1", "ConfigHRC"});
        if (const auto at = calls.find(dictionary); at != std::string::npos) {
            calls.replace(at, dictionary.size(), "*");
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(vorn.live(), 0) << vorn.log();
    }
}

TEST_F(VornRecognizerTest, InkIsHandedOverInThousandthsOfAnInch) {
    VornRecognizer recognizer("vorn.dll");
    // Lengths are centimetres: 2.54 gives 1000, and 1 gives 393.7. The expected 394 and -393 fit
    // adding a half and then cutting towards zero: 394.2 becomes 394 and -393.2 becomes -393.
    // 0.001 is 0.39 and becomes 0.
    ink.add(scribbleThrough({{2.54f, 0.001f}, {0.0006f, 0.0f}}));
    ink.add(Scribble(100, InkArray<Stroke>()));
    ink.add(scribbleThrough({{-1.0f, 1.0f}}));
    vorn.reset();
    vorn.results({"hi"});
    EXPECT_EQ(recognizer.recognize(ink), "hi");
    // Processing repeats until the library answers something other than 0, here on the third call.
    // The result is destroyed before the context it came from. One context suffices, since a
    // single word needs no second reading.
    EXPECT_EQ(vorn.log(),
              "CreateCompatibleHRC 42 -> 100\n"
              "AddPenInputHRC 100 {2,0,1,0} (1000,0) (0,0)\n"
              "AddPenInputHRC 100 {1,0,1,0} (-393,394)\n"
              "EndPenInputHRC 100\n"
              "ProcessHRC 100 4294967295 -> 0\n"
              "ProcessHRC 100 4294967295 -> 0\n"
              "ProcessHRC 100 4294967295 -> 1\n"
              "GetResultsHRC 100 1 -> 1\n"
              "DestroyHRCRESULT 101\n"
              "DestroyHRC 100\n");
}

TEST_F(VornRecognizerTest, ResultCounts) {
    VornRecognizer recognizer("vorn.dll");
    Context context;
    // Makes the calls with a context create a word list too, so its release is covered.
    context.getWordlist().addWord("w");
    // A count given outright bypasses the fake's limit, as from a library that reports more than
    // was asked. With 2, the single-answer forms fail while a caller with room for two gets both;
    // with -1 they fail too, and the array forms return 0.
    struct Case {
        int reported;
        int many;
        const char* single;  // text, or the message of the failure
        const char* withContext;
    } cases[] = {
        {0, 0, "", ""},
        {1, 1, "one", "one"},
        {2, 2, "defaultRecognize method returned multiple results.",
         "doRecognize method returned multiple results."},
        {-1, 0, "defaultRecognize method returned multiple results.",
         "doRecognize method returned multiple results."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        vorn.results({"one", "two"}, c.reported);
        const auto text = [](auto&& operation) {
            try {
                return operation();
            } catch (const InternalRecognitionException& e) {
                return std::string(e.what());
            }
        };
        EXPECT_EQ(text([&] { return recognizer.recognize(ink); }), c.single);
        EXPECT_EQ(text([&] { return recognizer.recognize(context, ink); }), c.withContext);
        // The third slot lies past the given room of 2 and must keep its "x".
        std::string out[3] = {"x", "x", "x"};
        EXPECT_EQ(recognizer.recognize(context, ink, out, 2), c.many);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i], i < c.many ? (i == 0 ? "one" : "two") : "x");
        }
        EXPECT_EQ(recognizer.recognize(ink, out, 2), c.many);
        EXPECT_EQ(vorn.live(), 0) << vorn.log();
    }
}

// A reading of several words stands only when the library is clearly more
// confident of it than of the same ink read as one word; else the one word
// comes first and the free reading's answers follow it. One answer asked for
// is always the first of five.
TEST_F(VornRecognizerTest, AReadingOfSeveralWordsMustOutscoreTheInkReadAsOneWord) {
    VornRecognizer recognizer("vorn.dll");
    // A lead of 200 (1300 to 1100) is enough here and one of 50 (950 to 900) is not. When the one
    // word wins, its texts come first and the free ones follow, giving four in the first case.
    // `contexts` is 2 where the ink was read again as one word.
    struct Case {
        std::vector<const char*> free;
        std::vector<std::string> five;
        int freeScore;
        int oneWordScore;
        int contexts;  // recognition contexts made for one answer
        bool contextOneWord;
    } cases[] = {
        // A divided word the library is less sure of than the whole.
        {{"mur ders", "macro ns"},
         {"macrons", "macro", "mur ders", "macro ns"},
         600,
         900,
         2,
         false},
        // A phrase the library is clearly surer of stands; one it is barely
        // surer of gives way.
        {{"two words", "tow words"}, {"two words", "tow words"}, 1300, 1100, 2, false},
        {{"two words"}, {"twowords", "macro", "two words"}, 950, 900, 2, false},
        // Numbers, a date and a time: read as one word they run together.
        {{"5/24/2020 5:41"}, {"5/24/2020 5:41"}, 900, 1400, 1, false},
        // One word read freely: nothing to check.
        {{"word", "ward"}, {"word", "ward"}, 100, 1400, 1, false},
        // Ink the context keeps one word is read once, as one word.
        {{"mur ders"}, {"macrons", "macro"}, 600, 900, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free.front());
        vorn.reset();
        vorn.results(c.free);
        vorn.oneWordResults({c.five.front() == "twowords" ? "twowords" : "macrons", "macro"});
        vorn.scores(c.freeScore, c.oneWordScore);
        Context context;
        context.setOneWord(c.contextOneWord);
        std::string five[5];
        const std::int32_t count = recognizer.recognize(context, ink, five, 5);
        EXPECT_EQ(std::vector<std::string>(five, five + count), c.five);
        const std::string log = vorn.log();
        EXPECT_EQ(recognizer.recognize(context, ink), c.five.front());
        // The log only grows here, so cutting off its earlier length leaves just the calls of the
        // single-answer request.
        const std::string one = vorn.log().substr(log.size());
        std::size_t made = 0;
        for (std::size_t at = one.find("CreateCompatibleHRC"); at != std::string::npos;
             at = one.find("CreateCompatibleHRC", at + 1)) {
            ++made;
        }
        EXPECT_EQ(made, static_cast<std::size_t>(c.contexts));
        // This form takes no context, so it cannot carry the one-word setting and would read
        // freely.
        if (!c.contextOneWord) {
            EXPECT_EQ(recognizer.recognize(ink), c.five.front());
        }
        EXPECT_EQ(vorn.live(), 0) << vorn.log();
    }
}

TEST_F(VornRecognizerTest, FailuresReleaseEverything) {
    VornRecognizer recognizer("vorn.dll");
    Context context;
    context.getWordlist().addWord("w");
    // Checks the message, then the live count, then clears the script, so each failure must be
    // scripted anew.
    const auto expectMessage = [&](auto&& operation, const char* message) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const RecognitionException& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_EQ(vorn.live(), 0) << vorn.log();
        vorn.reset();
    };
    vorn.results({"one"});
    vorn.answer("GetSymbolCountHRCRESULT", -1);
    expectMessage([&] { recognizer.recognize(context, ink); },
                  "error result from GetSymbolCountHRCRESULT");
    vorn.results({"one"});
    vorn.answer("GetSymbolsHRCRESULT", -1);
    std::string out[1];
    expectMessage([&] { recognizer.recognize(context, ink, out, 1); },
                  "error result from GetSymbolsHRCRESULT");
    vorn.answer("CreateCompatibleHRC", 0);
    expectMessage([&] { recognizer.recognize(ink); }, "null context from CreateCompatibleHRC");
    // Opening fails after the context and the word list were made; both must be destroyed.
    context.setWordlist(Wordlist((vorn.root() / "missing.dic").c_str()));
    expectMessage([&] { recognizer.recognize(context, ink); }, "Error opening wordlist file");
}

TEST_F(VornRecognizerTest, Wordlists) {
    VornRecognizer recognizer("vorn.dll");
    const std::string file = (vorn.root() / "user.dic").string();
    Wordlist user(file.c_str());
    std::ofstream(file) << "alpha\n";
    user.addWord("beta");

    EXPECT_TRUE(recognizer.wordlistContains(user, "system"));
    EXPECT_TRUE(recognizer.wordlistContains(user, "alpha"));
    EXPECT_TRUE(recognizer.wordlistContains(user, "beta"));
    EXPECT_FALSE(recognizer.wordlistContains(user, "gamma"));
    EXPECT_FALSE(recognizer.wordlistContains(user, std::string(300, 'g')));

    vorn.reset();
    recognizer.addToWordlist(user, {});
    // With no words to add, the file is not written at all.
    EXPECT_EQ(only(vorn.log(), {"WriteFileHWL"}), "");
    recognizer.addToWordlist(user, {"gamma", std::string(300, 'd')});
    EXPECT_EQ(user.getWordCount(), 1);
    EXPECT_TRUE(recognizer.wordlistContains(Wordlist(file.c_str()), "gamma"));
    EXPECT_TRUE(recognizer.wordlistContains(Wordlist(file.c_str()), std::string(300, 'd')));

    const std::string copy = (vorn.root() / "copy.dic").string();
    recognizer.writeWordlist(user, copy);
    std::ifstream in(copy);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The add read "alpha", appended the list's own "beta", then the new words, and wrote the
    // file. Writing the copy reads those four and appends "beta" again, since duplicates are kept.
    EXPECT_EQ(written, "alpha\nbeta\ngamma\n" + std::string(300, 'd') + "\nbeta\n");

    const struct {
        const char* answer;
        const char* message;
        std::function<void()> operation;
    } failures[] = {
        {"GetSystemWordlistHREC", "Error reading system wordlist",
         [&] { recognizer.wordlistContains(user, "x"); }},
        {"AddWordsHWL", "Error adding word to wordlist",
         [&] { recognizer.addToWordlist(user, {"x"}); }},
        {"WriteFileHWL", "Error writing wordlist", [&] { recognizer.addToWordlist(user, {"x"}); }},
        {"WriteFileHWL", "Error writing wordlist", [&] { recognizer.writeWordlist(user, copy); }},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        vorn.reset();
        // Must come after the reset, which clears the script. 0 is a failure for these calls, as 1
        // is what they return on success.
        vorn.answer(f.answer, 0);
        try {
            f.operation();
            ADD_FAILURE() << "no exception";
        } catch (const InternalRecognitionException& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
        EXPECT_EQ(vorn.live(), 0) << vorn.log();
    }
}

TEST_F(VornRecognizerTest, DefaultRecognizerLoadsOnFirstUseAndAfterCleanUp) {
    vorn.results({"abc"});
    EXPECT_TRUE(Recognition::isInitialized());
    EXPECT_EQ(Recognition::recognize(ink), "abc");
    Recognition::cleanUp();
    EXPECT_EQ(only(vorn.log(), {"Install", "Uninstall"}),
              "InstallRecognizer\nUninstallRecognizer 42\n");
    Context context;
    std::string out[1];
    EXPECT_EQ(Recognition::recognize(context, ink, out, 1), 1);
    EXPECT_EQ(Recognition::recognize(context, ink), "abc");
    // The second install has no uninstall yet, because the default recognizer is still held; the
    // fixture's destructor drops it. Log and script survive the clean-up, so "abc" is returned
    // again.
    EXPECT_EQ(only(vorn.log(), {"Install", "Uninstall"}),
              "InstallRecognizer\nUninstallRecognizer 42\nInstallRecognizer\n");
}

}  // namespace
}  // namespace Lumora
