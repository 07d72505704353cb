/*
 * Checks what training sends to a controller and what the training requests of ConfigHREC return.
 * The fixture names a recording module as the style's controller and opens that same module
 * itself, so what the recognizer sends can be read back through control_. Tests build pen data
 * stroke by stroke, train or send a request, then compare the recording. The first test covers the
 * symbol conversion alone and needs no recognizer.
 */
#include <dlfcn.h>

#include <string>
#include <vector>

#include "recognition/penapi/Training.h"
#include "recognition/penapi/tests/VornFixture.h"
#include "recognition/penapi/tests/doubles/RecordingControl.h"

namespace zoq::rec::vorn::test {
namespace {

using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

// The kind fills the low 16 bits and the value the high 16, so kind 1 with value 7 is 0x00070001.
// The value is widened first because shifting it as an int could overflow.
uint32_t controllerSymbol(uint16_t kind, uint16_t value) {
    return kind | (uint32_t{value} << 16);
}

TEST(TrainingSymbols, InterfaceSymbolsBecomeControllerSymbols) {
    const SYV symbols[] = {0x10000 + 'a', 0x10000 + ' ', 1, 32, 0x50007, 0x30001, 0x10000 + 'b'};
    uint32_t out[7] = {};
    // Codes 1 and 32 without the 0x10000 become the unidentified and line break controls, while a
    // space character becomes the space control. A 0 ends the input, so stopped yields 1.
    ASSERT_EQ(toControllerSymbols(symbols, 7, out), 6u);  // kind 3 is left out, no gap
    EXPECT_EQ(out[0], controllerSymbol(SYM_KIND_CHAR, 'a'));
    EXPECT_EQ(out[1], controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_SPACE));
    EXPECT_EQ(out[2], controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_UNIDENTIFIED));
    EXPECT_EQ(out[3], controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_LINE_BREAK));
    EXPECT_EQ(out[4], controllerSymbol(1, 7));
    EXPECT_EQ(out[5], controllerSymbol(SYM_KIND_CHAR, 'b'));
    const SYV stopped[] = {0x10000 + 'a', 0, 0x10000 + 'b'};
    EXPECT_EQ(toControllerSymbols(stopped, 3, out), 1u);
}

// Training against a controller that records what it is sent.
class TrainingTest : public VornFixture {
protected:
    void SetUp() override {
        VornFixture::SetUp();
        // The key must name the recording module before the recognizer is installed, since
        // installing binds the controller.
        rootKey()
            .createSubKey(styleKey("Script") + "\\Components\\controller")
            .setString("Module", RECORDING_CONTROLLER);
        module_ = dlopen(RECORDING_CONTROLLER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr);
        control_ = reinterpret_cast<RecordingControl* (*)()>(
            dlsym(module_, "RecordingControllerControl"))();
        *control_ = RecordingControl{};
        installed_.emplace();
        ASSERT_NE(installed_->handle(), 0);
        pen_ = CreatePenDataEx(nullptr, 2, 0, 0);
    }
    void TearDown() override {
        DestroyPenData(pen_);
        installed_.reset();
        // control_ points into this module, so the test's own reference goes last.
        dlclose(module_);
    }
    HREC hrec() const { return installed_->handle(); }
    void addStroke(std::vector<POINT> points) {
        const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1 | 0x10, 250};
        ASSERT_EQ(AddPointsPenData(pen_, points.data(), nullptr, &info), pen_);
    }
    size_t calls(const std::string& name) const {
        return static_cast<size_t>(
            std::count(control_->calls.begin(), control_->calls.end(), name));
    }

    void* module_ = nullptr;
    RecordingControl* control_ = nullptr;
    std::optional<Installed> installed_;
    HPENDATA pen_ = 0;
};

TEST_F(TrainingTest, ASampleReachesTheControllerAsSymbolsAndStrokes) {
    addStroke({{10, 100}, {20, 0}});
    addStroke({{30, 5}});
    SetStrokeAttributes(pen_, 1, nullptr, 7);  // pen up: not sent
    addStroke({{40, 300}});
    const SYV symbols[] = {0x10000 + 'o', 0x10000 + ' ', 0x10000 + 'k'};
    ASSERT_EQ(TrainHREC(hrec(), symbols, 3, pen_, 1), 1);
    ASSERT_EQ(control_->trainSymbols.size(), 3u);
    EXPECT_EQ(control_->trainSymbols[1], controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_SPACE));
    ASSERT_EQ(control_->strokes.size(), 2u);
    // Points arrive as x, y pairs with y turned over as 65535 - y: 100 becomes 65435 and 0 becomes
    // 65535. The pen-up stroke leaves no gap in the numbering, so the third stroke added is number
    // 1.
    EXPECT_EQ(control_->strokes[0].points, (std::vector<int32_t>{10, 65435, 20, 65535}));
    EXPECT_EQ(control_->strokes[1].number, 1u);
    EXPECT_EQ(control_->strokes[1].points, (std::vector<int32_t>{40, 65235}));
    EXPECT_EQ(calls("REDataComplete:none"), 1u);
    EXPECT_EQ(calls("RETrainStatusGet"), 1u);
}

TEST_F(TrainingTest, TrainHRECRefusesBeforeItCallsAnything) {
    const SYV symbols[] = {0x10000 + 'a'};
    // Flag 0 succeeds without training, and missing pen data has its own code, -4, apart from
    // kError.
    EXPECT_EQ(TrainHREC(hrec(), symbols, 1, pen_, 0), 1);  // flag 0: nothing to do
    EXPECT_EQ(TrainHREC(hrec(), symbols, 0, pen_, 1), kError);
    EXPECT_EQ(TrainHREC(hrec(), nullptr, 1, pen_, 1), kError);
    EXPECT_EQ(TrainHREC(hrec(), symbols, 1, 0, 1), -4);
    EXPECT_EQ(TrainHREC(0, symbols, 1, pen_, 1), kError);
    EXPECT_EQ(calls("RETrainDataSet"), 0u);

    addStroke({{1, 1}});
    SetStrokeAttributes(pen_, 0, nullptr, 7);  // every stroke pen up
    EXPECT_EQ(TrainHREC(hrec(), symbols, 1, pen_, 1), kError);
    EXPECT_TRUE(control_->strokes.empty());
    EXPECT_EQ(calls("REDataComplete:none"), 0u);
}

TEST_F(TrainingTest, TrainedSymbolsStateAndRevert) {
    SYV buffer[1] = {0x10000 + 'a'};
    // With no trained symbols the request returns 0 and still writes the ending 0 over the 'a'; a
    // size of 0 is refused.
    EXPECT_EQ(ConfigHREC(hrec(), 1026, 1, reinterpret_cast<std::intptr_t>(buffer)), 0);
    EXPECT_EQ(buffer[0], 0u);
    EXPECT_EQ(ConfigHREC(hrec(), 1026, 0, reinterpret_cast<std::intptr_t>(buffer)), kError);

    // The state is a selection of these words: 40, 9 and 100 are words 0, 5 and 6, while 16, 0 and
    // 1 are not passed on.
    const uint32_t ability[8] = {40, 16, 0, 1, 2, 9, 100, 2};
    std::copy(std::begin(ability), std::end(ability), control_->abilityWords);
    uint32_t state[5] = {};
    ASSERT_EQ(ConfigHREC(hrec(), 1032, 0, reinterpret_cast<std::intptr_t>(state)), 1);
    EXPECT_EQ((std::vector<uint32_t>(state, state + 5)),
              (std::vector<uint32_t>{2, 40, 9, 100, 2}));  // level, progress, time, percent, state

    EXPECT_EQ(ConfigHREC(hrec(), 1031, 3, 0), kError);
    ASSERT_EQ(ConfigHREC(hrec(), 1031, 2, 0), 1);
    EXPECT_EQ(calls("RETrainRevert:0"), 1u);
}

struct Progress {
    std::vector<std::string> messages;
    std::vector<uint32_t> percents;
    int stopAfter = 1000;
};
// A plain function pointer carries no captures, so onProgress finds its record here. Set it before
// each request; it points at a test's local and is cleared at the end.
Progress* gProgress = nullptr;

// Returns 1 to go on and 0 to stop: with stopAfter 1 the first message already fails 1 < 1.
int onProgress(std::uint32_t value, std::uint32_t percent, const char* message) {
    EXPECT_EQ(value, 77u);
    gProgress->messages.emplace_back(message);
    gProgress->percents.push_back(percent);
    return static_cast<int>(gProgress->messages.size()) < gProgress->stopAfter ? 1 : 0;
}

TEST_F(TrainingTest, TrainingProcessReportsThroughTheCallback) {
    Progress stopped;
    stopped.stopAfter = 1;
    gProgress = &stopped;
    const auto callback = reinterpret_cast<std::intptr_t>(&onProgress);
    ASSERT_EQ(ConfigHREC(hrec(), 1033, 77, callback), 1);
    EXPECT_EQ(stopped.messages, std::vector<std::string>{"Training Process Started."});
    // Stopping at the first report still counts as success, but no training step ran, so the 2
    // counted below belongs wholly to the full run.
    EXPECT_EQ(calls("RETrainProcess"), 0u);

    Progress full;
    gProgress = &full;
    ASSERT_EQ(ConfigHREC(hrec(), 1033, 77, callback), 1);
    EXPECT_EQ(full.percents, (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_EQ(calls("RETrainProcess"), 2u);

    Progress failing;
    gProgress = &failing;
    control_->processStatus = 5;
    EXPECT_EQ(ConfigHREC(hrec(), 1033, 77, callback), kError);
    EXPECT_EQ(failing.messages.back(), "Error in Training.");
    gProgress = nullptr;
}

}  // namespace
}  // namespace zoq::rec::vorn::test
