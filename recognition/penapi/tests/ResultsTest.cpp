/*
 * Runs recognitions through the interface and checks the result handles, symbols, scores and
 * stroke ranges that come out. SetUp resets the search and cluster doubles, notes the heap level,
 * then installs a recognizer and opens one context; recognise feeds a stroke, take collects
 * handles, and destroyContext gives them back with the context. The lifetime tests compare heap
 * bytes with an earlier level and check that the controller's module was unloaded. The last two
 * tests convert text and symbols without a recognizer.
 */
#include <dlfcn.h>

#include "recognition/controller/tests/doubles/DoubleControl.h"
#include "recognition/penapi/Vorn.h"
#include "recognition/penapi/tests/VornFixture.h"
#include "recognition/runtime/MemTesting.h"

namespace zoq::rec::vorn::test {
namespace {

using zoq::rec::test::ArcSpec;
using zoq::rec::test::ClusterControl;
using zoq::rec::test::SearchControl;
using zoq::rec::test::SegmentSpec;

// Null stands for a module that did not load or lacks the entry, and SetUp asserts on it. The
// module is not closed here, so the returned control stays valid after the call.
template <typename Control>
Control* doubleControl(const char* path, const char* entry) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto* get =
        module != nullptr ? reinterpret_cast<Control* (*)()>(dlsym(module, entry)) : nullptr;
    return get != nullptr ? get() : nullptr;
}

// Recognition through VORN and the real controller over the doubles.
class ResultsTest : public VornFixture {
protected:
    void SetUp() override {
        VornFixture::SetUp();
        search_ = doubleControl<SearchControl>(SEARCH_DOUBLE, "SearchDoubleControl");
        cluster_ = doubleControl<ClusterControl>(CLUSTER_DOUBLE, "ClusterDoubleControl");
        ASSERT_NE(search_, nullptr);
        ASSERT_NE(cluster_, nullptr);
        *search_ = SearchControl{};
        *cluster_ = ClusterControl{};
        // Read before the install, so an equal reading later shows that the recognizer, its
        // context and their answers were all freed.
        heldBeforeInstall_ = heapBytes();
        installed_.emplace();
        ASSERT_NE(installed_->handle(), 0);
        hrc_ = CreateCompatibleHRC(0, installed_->handle());
        ASSERT_NE(hrc_, 0);
    }
    void TearDown() override {
        destroyContext();
        installed_.reset();
    }

    // Results go before their context, including any zero slots left by a short take. Emptying the
    // list and zeroing hrc_ keeps a later call, such as the one in TearDown, from ending the same
    // handles twice.
    void destroyContext() {
        for (HRCRESULT r : results_) {
            DestroyHRCRESULT(r);
        }
        results_.clear();
        DestroyHRC(hrc_);
        hrc_ = 0;
    }

    // One stroke; the search double answers each text as an alternative.
    void recognise(const std::vector<std::string>& texts, uint32_t kind = 0) {
        SegmentSpec segment;
        // Each further text scores 10 less, so "a", "b", "c" get -10, -20, -30; the unidentified
        // case starts from 0 instead.
        int32_t score = kind == SEG_ARC_MAY_BE_UNIDENTIFIED ? 0 : -10;  // unidentified: score 0
        for (const std::string& text : texts) {
            std::vector<std::vector<SegFragment>> fragments(text.size(), {SegFragment{0, 0, 0, 0}});
            segment.arcs.push_back(ArcSpec{0, 1, text, score, score, kind, fragments});
            score -= 10;
        }
        search_->segments = {segment};
        search_->nextSegment = 0;
        cluster_->segments = {{0, 0, 12}};
        const POINT points[] = {{10, 100}, {20, 200}};
        const STROKEINFO info{2, 0, 1, 0};
        ASSERT_EQ(AddPenInputHRC(hrc_, points, nullptr, 0, &info), 1);
        ASSERT_EQ(EndPenInputHRC(hrc_), 1);
        // A return of 0 is taken as unfinished. The bound of 50 makes a recognition that never
        // ends show up in the later checks instead of hanging the run.
        for (int guard = 0; guard < 50 && ProcessHRC(hrc_, 0) == 0; ++guard) {
        }
    }

    int take(std::uint32_t length) {
        results_.assign(length, 0);
        const int n = GetResultsHRC(hrc_, 0, results_.data(), length);
        return n;
    }

    std::vector<SYV> symbols(HRCRESULT result) {
        // Needs a live result: a negative count cast to size_t would ask for a huge vector.
        std::vector<SYV> out(static_cast<std::size_t>(GetSymbolCountHRCRESULT(result)));
        GetSymbolsHRCRESULT(result, 0, out.data(), static_cast<std::uint32_t>(out.size()));
        return out;
    }

    // What the engine's heaps hold, in every module.
    static int64_t heapBytes() { return MemTestSetSystemBudget(-1); }

    // Whether the controller's module is loaded: a recognizer that closed it
    // has unloaded it.
    static bool controllerLoaded() {
        // RTLD_NOLOAD finds the module only if it is already loaded, but a hit still adds a
        // reference; without the dlclose this probe would itself keep the module in memory.
        void* controller = dlopen(BRASKA_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (controller != nullptr) {
            dlclose(controller);
        }
        return controller != nullptr;
    }

    SearchControl* search_ = nullptr;
    ClusterControl* cluster_ = nullptr;
    int64_t heldBeforeInstall_ = 0;
    std::optional<Installed> installed_;
    HRC hrc_ = 0;
    std::vector<HRCRESULT> results_;
};

TEST_F(ResultsTest, AsksForAtMostTheWantedResults) {
    ASSERT_EQ(SetMaxResultsHRC(hrc_, 5), 1);
    recognise({"a", "b", "c", "d", "e", "f", "g"});
    ASSERT_EQ(take(3), 3);
    EXPECT_EQ(symbols(results_[0]), (std::vector<SYV>{0x10061}));
    EXPECT_EQ(symbols(results_[2]), (std::vector<SYV>{0x10063}));
    EXPECT_EQ(GetScoreHRCRESULT(results_[0]), -10);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 3);
    EXPECT_EQ(GetResultsHRC(hrc_, 0, results_.data(), 3), -1);  // taken already
}

TEST_F(ResultsTest, SymbolsConvertAndCopyFromAnyPosition) {
    // The literal is split because a hex escape takes every hex digit that follows, so "\xA4de"
    // would be read as one oversized character.
    recognise(
        {"ab\xA4"
         "de"});
    ASSERT_EQ(take(1), 1);
    const std::vector<SYV> all = symbols(results_[0]);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[2], 0x10080u);  // the engine's 164 is the client's 128
    SYV part[10] = {};
    // Two symbols remain from position 3, so a request for 10 is cut to 2. A start at 5, the count
    // itself, is an error, while room for 0 is not.
    EXPECT_EQ(GetSymbolsHRCRESULT(results_[0], 3, part, 10), 2);
    EXPECT_EQ(part[0], 0x10064u);
    EXPECT_EQ(GetSymbolsHRCRESULT(results_[0], 5, part, 10), -1);
    EXPECT_EQ(GetSymbolsHRCRESULT(results_[0], 0, part, 0), 0);
    char text[6] = {};
    int converted = 0;
    EXPECT_EQ(SymbolToCharacter(all.data(), 5, text, &converted), 1);
    EXPECT_EQ(converted, 5);
    EXPECT_EQ(static_cast<unsigned char>(text[2]), 128);
    // Each character has one stroke range.
    EXPECT_EQ(GetStrokeMapCountHRCRESULT(results_[0], 0, 5), 5);
    StrokeRange ranges[5] = {};
    EXPECT_EQ(GetStrokeMapHRCRESULT(results_[0], 1, 2, ranges), 2);
    EXPECT_EQ(ranges[0].symbol, 1);
    EXPECT_EQ(ranges[0].count, -1);
    // Unlike the symbol copy, this request is not cut short: 4 + 2 runs past the 5 symbols and
    // fails.
    EXPECT_EQ(GetStrokeMapCountHRCRESULT(results_[0], 4, 2), -1);
    EXPECT_EQ(DestroyHRCRESULT(results_[0]), 1);
    EXPECT_EQ(DestroyHRCRESULT(results_[0]), -1);
    results_.clear();
}

TEST_F(ResultsTest, LoneUnidentifiedWordIsNoResult) {
    recognise({SEG_UNIDENTIFIED_TEXT}, SEG_ARC_MAY_BE_UNIDENTIFIED);
    EXPECT_EQ(take(1), 0);
    EXPECT_EQ(results_[0], 0);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 3);
}

// The controller keeps a recognition's answers until the last of its result
// handles goes, so each one a context does not hand out is given back.
TEST_F(ResultsTest, ContextsGiveBackTheHeapsOfTheirRecognitions) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        uint32_t kind;
        uint32_t taken;
    };
    const Case cases[] = {
        {"fewer taken than made", {"a", "b", "c", "d", "e"}, 0, 2},
        {"all taken", {"a", "b"}, 0, 5},
        {"none taken", {"a", "b", "c"}, 0, 0},
        {"nothing to show", {SEG_UNIDENTIFIED_TEXT, "x"}, SEG_ARC_MAY_BE_UNIDENTIFIED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readings are taken with one unused context open, so they match only if the eight
        // rounds left nothing behind.
        const int64_t held = heapBytes();
        for (int round = 0; round < 8; ++round) {
            ASSERT_EQ(SetMaxResultsHRC(hrc_, 5), 1);
            recognise(c.texts, c.kind);
            if (c.taken != 0) {
                take(c.taken);
            }
            destroyContext();
            hrc_ = CreateCompatibleHRC(0, installed_->handle());
            ASSERT_NE(hrc_, 0);
        }
        EXPECT_EQ(heapBytes(), held);
    }
}

// A recognizer uninstalled, or destroyed while installed as the handle table
// does at exit, frees its results' answers, its contexts' instances and its
// word lists, closes its user and its controller and unloads the
// controller's module; the records left answer as stale ones.
TEST_F(ResultsTest, ARecognizerThatGoesFirstClosesWhatItOpened) {
    const std::pair<const char*, void (*)(HREC)> ways[] = {
        {"uninstalled", [](HREC handle) { UninstallRecognizer(handle); }},
        {"destroyed while installed", [](HREC handle) { destroyHandle(handle); }},
    };
    for (const auto& [name, end] : ways) {
        SCOPED_TRACE(name);
        // The first way uses the installation from SetUp; the second needs a new one, as each pass
        // ends by resetting it.
        if (!installed_) {
            installed_.emplace();
            hrc_ = CreateCompatibleHRC(0, installed_->handle());
            ASSERT_NE(hrc_, 0);
        }
        const HWL list = CreateHWL(installed_->handle(), "a\0", 1, 0);
        const HWG grammar = CreateHWG(installed_->handle(), nullptr, 2, 0);
        ASSERT_NE(list, 0);
        ASSERT_NE(grammar, 0);
        recognise({"a", "b"});
        ASSERT_EQ(take(1), 1);
        // The list, grammar, context and result are all still open here. Their heap memory must go
        // with the recognizer, while the handles are destroyed one by one afterwards.
        end(installed_->handle());
        EXPECT_EQ(heapBytes(), heldBeforeInstall_);
        EXPECT_FALSE(controllerLoaded());
        EXPECT_EQ(ProcessHRC(hrc_, 0), kError);
        EXPECT_EQ(GetResultsHRC(hrc_, 0, results_.data(), 1), kError);
        EXPECT_EQ(GetSymbolCountHRCRESULT(results_[0]), 1);  // its copy stays readable
        EXPECT_EQ(DestroyHRCRESULT(results_[0]), kOk);
        results_.clear();
        EXPECT_EQ(DestroyHRC(hrc_), kOk);
        hrc_ = 0;
        EXPECT_EQ(QueryWordHWL(list, "a"), kError);
        EXPECT_EQ(DestroyHWL(list), kOk);
        EXPECT_EQ(DestroyHWG(grammar), kOk);
        installed_.reset();
    }
}

// The controller closes a user that is switched away from while a context
// still recognises for it once that context goes.
TEST_F(ResultsTest, AUserSwitchedAwayFromClosesWithItsLastContext) {
    recognise({"a"});
    // The switch falls between the recognition and the taking of its result, so the context still
    // belongs to the earlier user. The heap level returns to its start only if that user is closed
    // too.
    ASSERT_EQ(ConfigHREC(installed_->handle(), 12, 0, reinterpret_cast<std::intptr_t>("bob")), 1);
    ASSERT_EQ(take(1), 1);
    destroyContext();
    installed_.reset();
    EXPECT_EQ(heapBytes(), heldBeforeInstall_);
    EXPECT_FALSE(controllerLoaded());
}

// With room to spare a 0 is written after the symbols but not counted: "ab" into 5 slots returns 2
// and clears slot 2. With exactly 2 slots there is no terminator, and the third keeps its 9.
TEST(SymbolTextTest, CharacterToSymbol) {
    SYV symbols[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(CharacterToSymbol("ab", 5, symbols), 2);
    EXPECT_EQ(symbols[0], 0x10061u);
    EXPECT_EQ(symbols[1], 0x10062u);
    EXPECT_EQ(symbols[2], 0u);
    SYV two[3] = {9, 9, 9};
    EXPECT_EQ(CharacterToSymbol("ab", 2, two), 2);
    EXPECT_EQ(two[2], 9u);
    EXPECT_EQ(CharacterToSymbol("ab", 0, two), 0);
}

// A symbol with no character becomes '?' and turns the return to 0, though the text is still
// written. A 0 symbol ends the conversion, so spaced gives 'a' and two spaces; the x's in out show
// that the call writes the terminator itself.
TEST(SymbolTextTest, SymbolToCharacter) {
    const SYV foreign[] = {0x10041, 0x50003};
    char text[3] = {};
    EXPECT_EQ(SymbolToCharacter(foreign, 2, text, nullptr), 0);
    EXPECT_STREQ(text, "A?");
    const SYV spaced[] = {0x10061, 32, 0x10020, 0, 0x10062};
    char out[6] = "xxxxx";
    int converted = -1;
    EXPECT_EQ(SymbolToCharacter(spaced, 5, out, &converted), 1);
    EXPECT_STREQ(out, "a  ");
    EXPECT_EQ(converted, 3);
}

}  // namespace
}  // namespace zoq::rec::vorn::test
