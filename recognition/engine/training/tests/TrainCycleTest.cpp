/*
 * Runs the training calls end to end on a model folder and a user folder built afresh for each
 * test. The fixture's open() must come first: it writes the folders and fills the open and the
 * instance that the tests pass on. One test labels and stores a word, one replays a file of
 * samples in training mode, and one finishes a pass. Results are read back from the user folder
 * and from fields of the open and the instance.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/component/Component.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/engine/testsupport/ModelFolder.h"
#include "recognition/engine/training/TrainComplete.h"
#include "recognition/engine/training/Training.h"
#include "recognition/engine/training/TrainingOutputs.h"

namespace {

namespace fs = std::filesystem;

// An open of the model-folder helper's model with a user folder of its own,
// and one instance.
class TrainCycleTest : public ::testing::Test {
protected:
    void open(std::vector<std::string> searchAttrs) {
        zoq::test::writeModelFolder(model_, spec_);
        fs::create_directories(user_);
        folders_ = model_.string() + ";" + user_.string();
        attrs_ = std::move(searchAttrs);
        // The component takes raw char pointers, so attrs_ must be complete before this loop and
        // stay unchanged after it, or attrPtrs_ would dangle.
        for (std::string& a : attrs_) {
            attrPtrs_.push_back(a.data());
        }
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", folders_.c_str(), 0, 0, nullptr, 0, nullptr};
        search_ = ComponentSpec{
            sizeof(ComponentSpec), "search", "",     "", 0, static_cast<uint32_t>(attrPtrs_.size()),
            attrPtrs_.data(),      0,        nullptr};
        components_ = {&controller_, &search_};
        setup_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 2, components_.data()};
        RequestBlock record{sizeof(RequestBlock), &setup_, nullptr};
        ASSERT_EQ(CVOpen(nullptr, &record, nullptr), REC_SUCCESS);
        open_ = static_cast<CVOpenStruct*>(record.output);
        CVNewRequest request{0, &store_, nullptr, nullptr};
        ASSERT_EQ(CVNew(open_, &request, nullptr), REC_SUCCESS);
        n_ = static_cast<NewInfo*>(request.output);
    }
    // The instance is freed before the open it was made from, and the store goes last because
    // CVNew was handed its address. The null checks let a test whose open failed part way still
    // release what it got.
    ~TrainCycleTest() override {
        if (n_ != nullptr) {
            CVFree(n_, nullptr, nullptr);
        }
        if (open_ != nullptr) {
            CVClose(open_, nullptr, nullptr);
        }
        if (store_.heaps.heap != nullptr) {
            MemDestroyHeapIdDir(&store_.heaps);
        }
    }
    // Adds one stroke of 24 points, stored as x and y in turn. x runs from dx to dx + 138, and y
    // wraps below 40: 35 at i = 5, then 42 % 40 = 2 at i = 6. The buffers stay in points_ for the
    // whole test, and growing the outer vector does not move them.
    int32_t add(int32_t dx) {
        std::vector<int32_t>& points = points_.emplace_back();
        for (int32_t i = 0; i < 24; ++i) {
            points.push_back(dx + i * 6);
            points.push_back((i * 7) % 40);
        }
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.pointCount = 24;
        datum.points = points.data();
        CVDatumRequest record{};
        record.datum = &datum;
        return CVDatumAdd(n_, &record, nullptr);
    }
    uint32_t storedWords() const {
        uint32_t words = 0;
        uint32_t characters = 0;
        double ratio = 0;
        // The status is dropped, so words starts at 0 in case the call finds no records and leaves
        // it as it is.
        GetRCardStats(user_.c_str(), "worddata", &words, &characters, &ratio);
        return words;
    }

    zoq::test::TempDir dir_;
    fs::path model_ = dir_ / "model";
    fs::path user_ = dir_ / "user";
    zoq::test::ModelFolderSpec spec_;
    std::string folders_;
    std::vector<std::string> attrs_;
    std::vector<char*> attrPtrs_;
    ComponentSpec controller_{};
    ComponentSpec search_{};
    std::vector<ComponentSpec*> components_;
    SetupInfo setup_{};
    CVOpenStruct* open_ = nullptr;
    NewInfo* n_ = nullptr;
    SegAnswerStore store_{};
    std::vector<std::vector<int32_t>> points_;
};

TEST_F(TrainCycleTest, TheWordOfTheCycleIsStoredAsASample) {
    open({"NormalizeFlag=0"});
    CVClearRequest clear{0, &store_};
    ASSERT_EQ(CVDataClear(n_, &clear, nullptr), REC_SUCCESS);  // a clear empties the label
    const RecSymbol symbols[] = {{SYM_KIND_CHAR, 'a'}, {SYM_KIND_CHAR, 'b'}};
    RETrainDataRequest data{sizeof data, 2, const_cast<RecSymbol*>(symbols), 0};
    ASSERT_EQ(CVTrainDataSet(n_, &data, nullptr), REC_SUCCESS);
    ASSERT_EQ(add(0), REC_SUCCESS);
    ASSERT_EQ(add(200), REC_SUCCESS);
    ASSERT_EQ(CVTrainComplete(n_, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(storedWords(), 1u) << std::ifstream(user_ / "worddata").rdbuf();
    EXPECT_TRUE(fs::exists(user_ / "protlvl.usr"));
}

TEST_F(TrainCycleTest, TrainingModeRunsTheNormalisedSamplesAgain) {
    open({"NormalizeFlag=0", "NZOutFile=normalised"});
    std::ofstream samples(user_ / "normalised");
    for (int word = 0; word < 2; ++word) {
        // Each record holds one stroke: =T gives the length of the text and the text, =S the
        // number of points that follow.
        samples << "=R 1 999 210 0 0\n=T 2 ab\n=S 24\n";
        for (int i = 0; i < 24; ++i) {
            samples << ' ' << i * 6 << ' ' << (i * 7) % 40 << '\n';
        }
    }
    // Closing flushes the samples to disk before the engine reads them.
    samples.close();
    open_->engineMode = 'p';
    const uint32_t before = n_->completedCount;
    SegAnswerStore* const controllerStore = n_->answerDir;
    ASSERT_EQ(CVTrainComplete(n_, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(n_->completedCount, before + 2);
    EXPECT_EQ(open_->marrinMode, 'l');
    // The open was made with NormalizeFlag=0, so the 1 comes from the run itself.
    EXPECT_EQ(open_->normalizeFlag, 1);
    EXPECT_EQ(n_->answerDir, controllerStore);  // the controller's store is back
    EXPECT_EQ(storedWords(), 0u);               // nothing was stored as a sample
}

TEST_F(TrainCycleTest, AFinishedPassBuildsTheUsersModels) {
    open({"NormalizeFlag=0"});
    std::ofstream samples(user_ / "worddata");
    for (int i = 0; i < 60; ++i) {
        samples << "=R 1 999 210 0 0\n=T 1 a\n=S 1\n 1 1\n";
    }
    samples.close();
    const std::string spec = model_.string() + ";" + user_.string();
    // CVTrainProcess is given no open here, so the search component has to name the folders, which
    // open() puts on the controller instead.
    ComponentSpec search{
        sizeof(ComponentSpec), "search", "", spec.c_str(), 0, 0, nullptr, 0, nullptr};
    ComponentSpec* components[] = {&search};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, components};
    RETrainProcessRequest request{};
    request.size = sizeof request;
    request.setup = &setup;
    // At 100 the pass counts as finished and the level goes from 1 to 2; TrainingTest.cpp expects
    // 99 to leave it at 1.
    request.percent = 100;
    ASSERT_EQ(CVTrainProcess(nullptr, &request, nullptr), REC_SUCCESS);
    TrainState state;
    ASSERT_EQ(marrin::readTrainState(user_.string(), &state), REC_SUCCESS);
    EXPECT_EQ(state.level, 2u);
    EXPECT_EQ(state.progress, 100u);
    RETrainAbilityRequest ability{sizeof ability, {}};
    ASSERT_EQ(CVTrainAbilityGet(open_, &ability, nullptr), REC_SUCCESS);
    EXPECT_EQ(ability.words[7], TRAIN_CAN_BUILD);
}

}  // namespace
