#include <dlfcn.h>

#include <cstring>

#include "recognition/penapi/Vorn.h"
#include "recognition/penapi/tests/VornFixture.h"
#include "recognition/penapi/tests/doubles/RecordingControl.h"

namespace zoq::rec::vorn::test {
namespace {

// Contexts against a controller that records what it is sent.
class ContextTest : public VornFixture {
protected:
    void SetUp() override {
        VornFixture::SetUp();
        rootKey()
            .createSubKey(styleKey("Script") + "\\Components\\controller")
            .setString("Module", RECORDING_CONTROLLER);
        module_ = dlopen(RECORDING_CONTROLLER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr);
        auto* get =
            reinterpret_cast<RecordingControl* (*)()>(dlsym(module_, "RecordingControllerControl"));
        control_ = get();
        *control_ = RecordingControl{};
        installed_.emplace();
        ASSERT_NE(installed_->handle(), 0);
        hrc_ = CreateCompatibleHRC(0, installed_->handle());
        ASSERT_NE(hrc_, 0);
    }
    void TearDown() override {
        DestroyHRC(hrc_);
        installed_.reset();
        dlclose(module_);
    }

    Context& context() { return *handleOf<Context>(hrc_); }

    int addStroke(std::vector<POINT> points, uint32_t pen = 1) {
        const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, pen, 0};
        return AddPenInputHRC(hrc_, points.data(), nullptr, 0, &info);
    }

    // A user list over a list of the controller's own.
    HWL userList() {
        auto list = std::make_unique<WordList>();
        list->owner = recognizer(installed_->handle());
        list->list = &fakeList_;
        return adoptHandle(std::move(list), HandleKind::wordList);
    }

    void* module_ = nullptr;
    RecordingControl* control_ = nullptr;
    std::optional<Installed> installed_;
    HRC hrc_ = 0;
    int fakeList_ = 0;
};

TEST_F(ContextTest, StrokesArriveFlippedAndNumbered) {
    EXPECT_EQ(addStroke({{10, 100}, {20, 0}}), 1);
    ASSERT_EQ(control_->strokes.size(), 1u);
    const RecordedStroke& s = control_->strokes[0];
    EXPECT_EQ(s.points, (std::vector<int32_t>{10, 65435, 20, 65535}));
    EXPECT_EQ(s.resolution, 1000);
    EXPECT_EQ(s.secondParam, 10);
    EXPECT_EQ(context().stroke.minY, 65435);
    EXPECT_EQ(context().stroke.maxX, 20);
    // Pen up: refused, and nothing changes.
    EXPECT_EQ(addStroke({{1, 1}}, 0), -1);
    EXPECT_EQ(addStroke({}), -1);
    EXPECT_EQ(context().strokeCount, 1u);
    EXPECT_EQ(context().state, 1);
    EXPECT_EQ(addStroke({{5, 5}}), 1);
    EXPECT_EQ(control_->strokes.back().number, 1u);
}

TEST_F(ContextTest, LongStrokeGrowsThePointBuffer) {
    ASSERT_EQ(addStroke(std::vector<POINT>(100, POINT{1, 2})), 1);
    EXPECT_EQ(context().points.size(), 2u * 512);
    std::vector<POINT> many(600);
    for (int i = 0; i < 600; ++i) {
        many[i] = POINT{i, i};
    }
    ASSERT_EQ(addStroke(many), 1);
    EXPECT_EQ(context().points.size(), 2u * 600);
    EXPECT_EQ(control_->strokes.back().points[std::size_t{2} * 599], 599);
    EXPECT_EQ(control_->strokes.back().points[2 * 599 + 1], 65535 - 599);
}

TEST_F(ContextTest, ProcessingFollowsTheController) {
    EXPECT_EQ(ProcessHRC(hrc_, 0), 1);
    EXPECT_EQ(EndPenInputHRC(hrc_), -1);  // no strokes yet
    ASSERT_EQ(addStroke({{1, 1}}), 1);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 1);
    control_->completionsLeft = 3;
    ASSERT_EQ(EndPenInputHRC(hrc_), 1);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 0);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 0);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 3);
    EXPECT_EQ(ProcessHRC(hrc_, 0), 3);
    EXPECT_EQ(addStroke({{1, 1}}), -1);  // input has ended
}

TEST_F(ContextTest, AlphabetCodesAndBitmaps) {
    struct Case {
        int code;
        uint32_t sent;
    };
    for (const Case c :
         {Case{0, 0}, Case{0x437F, 0x537F}, Case{0x437E, 0x437E}, Case{0xFF80000, 0xFF80000},
          Case{0xFF00000, 0}, Case{static_cast<int>(0xE0003000), 0xF0002000}}) {
        EXPECT_EQ(SetAlphabetHRC(hrc_, c.code, nullptr), 1) << c.code;
        EXPECT_EQ(control_->alphabet, c.sent) << std::hex << c.code;
    }
    uint8_t bitmap[32] = {};
    bitmap[128 >> 3] = 1;
    EXPECT_EQ(SetAlphabetHRC(hrc_, 0x8000, bitmap), 1);
    ASSERT_EQ(control_->symbols.size(), 1u);
    EXPECT_EQ(control_->symbols[0].kind, 2);
    EXPECT_EQ(control_->symbols[0].code, 164);
    uint8_t back[32] = {};
    int code = 0;
    EXPECT_EQ(GetAlphabetHRC(hrc_, &code, back), 1);
    EXPECT_EQ(code, 0x8000);
    EXPECT_EQ(std::memcmp(back, bitmap, 32), 0);
    EXPECT_EQ(GetAlphabetHRC(hrc_, &code, nullptr), -1);
    const uint8_t empty[32] = {};
    EXPECT_EQ(SetAlphabetHRC(hrc_, 0x8000, const_cast<uint8_t*>(empty)), -1);
    EXPECT_EQ(SetAlphabetHRC(hrc_, 0x8000, nullptr), -1);
    control_->symStatus = REC_NOT_SUPPORTED;
    EXPECT_EQ(SetAlphabetHRC(hrc_, 1, nullptr), -5);
}

TEST_F(ContextTest, GuideMustBeZero) {
    GUIDE guide{};
    EXPECT_EQ(SetGuideHRC(hrc_, &guide, 7), 1);
    guide.words[4] = 3;
    EXPECT_EQ(SetGuideHRC(hrc_, &guide, 9), -5);
    GUIDE back{};
    back.words[0] = 99;
    std::uint32_t value = 0;
    EXPECT_EQ(GetGuideHRC(hrc_, &back, &value), 1);
    EXPECT_EQ(back.words[0], 0);
    EXPECT_EQ(back.words[4], 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(GetGuideHRC(hrc_, nullptr, nullptr), -1);
}

TEST_F(ContextTest, UserListWithSystemDictionaryIsMerged) {
    ASSERT_EQ(context().systemDictionary, 1);
    const HWL list = userList();
    control_->calls.clear();
    EXPECT_EQ(SetWordlistHRC(hrc_, list), 1);
    EXPECT_EQ(control_->calls, (std::vector<std::string>{"REWordCreate:6,2", "REWordAdd:5,2",
                                                         "REWordAdd:5,2", "REWordSet"}));
    EXPECT_NE(context().mergedList, nullptr);
    HWL bound = 0;
    EXPECT_EQ(GetWordlistHRC(hrc_, &bound), 1);
    EXPECT_EQ(bound, list);
    control_->calls.clear();
    EXPECT_EQ(SetWordlistHRC(hrc_, 0), 1);
    EXPECT_EQ(control_->calls, (std::vector<std::string>{"REWordDelete:5", "REWordDelete:5",
                                                         "REWordDestroy", "REWordSet"}));
    EXPECT_EQ(context().mergedList, nullptr);
    EXPECT_EQ(control_->wordSet, controllerList(recognizer(installed_->handle())->systemWordList));
    // The system list cannot be bound as a user list.
    EXPECT_EQ(SetWordlistHRC(hrc_, recognizer(installed_->handle())->systemWordList), -1);
    destroyHandle(list);
}

TEST_F(ContextTest, CoercionNeedsAUserList) {
    EXPECT_EQ(SetWordlistCoercionHRC(hrc_, 1), -1);
    const HWL list = userList();
    ASSERT_EQ(SetWordlistHRC(hrc_, list), 1);
    EXPECT_EQ(SetWordlistCoercionHRC(hrc_, 3), 1);
    EXPECT_EQ(control_->coercion, 4u);
    EXPECT_EQ(GetWordlistCoercionHRC(hrc_), 3);
    EXPECT_EQ(SetWordlistCoercionHRC(hrc_, 4), -1);
    ASSERT_EQ(SetWordlistHRC(hrc_, 0), 1);
    destroyHandle(list);
}

TEST_F(ContextTest, WrongHandlesAreRefused) {
    EXPECT_EQ(ConfigHREC(hrc_, 5, 0, 0), -1);
    EXPECT_EQ(GetHRECFromHRC(hrc_), installed_->handle());
    EXPECT_EQ(GetHRECFromHRC(installed_->handle()), 0);
    EXPECT_EQ(CreateCompatibleHRC(hrc_, installed_->handle()), 0);
    EXPECT_EQ(ProcessHRC(installed_->handle(), 0), -1);
    EXPECT_EQ(ConfigHRC(hrc_, 2017, 0, 0), -1);
    EXPECT_EQ(ConfigHRC(hrc_, 2002, 0, 0), -1);
    const HRC other = CreateCompatibleHRC(0, installed_->handle());
    ASSERT_NE(other, 0);
    EXPECT_EQ(DestroyHRC(other), 1);
    EXPECT_EQ(DestroyHRC(other), -1);  // freed: refused without touching it
    EXPECT_EQ(EnableSystemDictionaryHRC(other, 0), -1);
    // A context that outlives its recognizer is refused, and can still go.
    const HRC orphan = CreateCompatibleHRC(0, installed_->handle());
    DestroyHRC(hrc_);
    hrc_ = 0;
    installed_.reset();
    EXPECT_EQ(ProcessHRC(orphan, 0), -1);
    EXPECT_EQ(GetHRECFromHRC(orphan), 0);
    EXPECT_EQ(DestroyHRC(orphan), 1);
}

TEST_F(ContextTest, WordRequestsCarryTheirSources) {
    const HWL list = CreateHWL(installed_->handle(), nullptr, 2, 0);
    ASSERT_NE(list, 0);
    const HWL other = CreateHWL(installed_->handle(), "x", 0, 0);
    ASSERT_NE(other, 0);
    control_->calls.clear();
    EXPECT_EQ(AddWordsHWL(list, "one\0two\0", 1), 1);
    EXPECT_EQ(control_->lastWords, std::string("one\0two\0\0", 9));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the API takes a list handle as the text too
    const auto* handle = reinterpret_cast<const char*>(other);
    EXPECT_EQ(AddWordsHWL(list, handle, 3), 1);
    EXPECT_EQ(control_->calls, (std::vector<std::string>{"REWordAdd:2,2", "REWordAdd:5,0"}));
    EXPECT_EQ(AddWordsHWL(1, "x", 0), -5);
    EXPECT_EQ(QueryWordHWL(1, "x"), -5);
    EXPECT_EQ(CreateHWL(installed_->handle(), "\0second\0", 1, 0), 0);
    EXPECT_EQ(DestroyHWL(other), 1);
    EXPECT_EQ(DestroyHWL(list), 1);
    EXPECT_EQ(DestroyHWL(list), -1);
}

TEST_F(ContextTest, MaxResults) {
    EXPECT_EQ(GetMaxResultsHRC(hrc_), 5);
    EXPECT_EQ(SetMaxResultsHRC(hrc_, 0), -1);
    SetMaxResultsHRC(hrc_, 3);  // this controller has no REAnsChoicesMaxSet
    EXPECT_EQ(GetMaxResultsHRC(hrc_), 3);
}

}  // namespace
}  // namespace zoq::rec::vorn::test
