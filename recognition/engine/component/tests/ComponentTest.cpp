/*
 * Drives the component's entry points against model folders written into a temporary directory,
 * and checks the statuses together with the fields they leave in the open and instance structures.
 * A set-up fixture owns the texts and lends pointers to them, the component fixture turns such a
 * set-up into an open, and the instance fixture adds one instance on top of that open. Teardown
 * runs the other way: the instance is freed before the open is closed. Tests change the folder
 * specification or single files first and open afterwards, since the folder is already written
 * when a test body starts.
 */
#include "recognition/engine/component/Component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/OpenInfo.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/neural/NeuralNet.h"
#include "recognition/engine/testsupport/LogCapture.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace fs = std::filesystem;

namespace {

// Set-up information with a "controller" component naming the two data
// folders and a "search" component with the given attributes.
class SetupFixture {
public:
    // Takes the texts by value and owns them, because the set-up structures hold only raw
    // pointers. The fixture must therefore outlive every call that is given info().
    SetupFixture(const std::string& folders, std::vector<std::string> searchAttrs,
                 std::vector<std::string> general = {})
        : folders_(folders),
          searchTexts_(std::move(searchAttrs)),
          generalTexts_(std::move(general)) {
        // Pointers are taken only after the strings have reached their final place in the member
        // vector. Adding to that vector later could move the strings and leave these pointers
        // dangling.
        for (auto& t : searchTexts_) {
            search_.push_back(t.data());
        }
        for (auto& t : generalTexts_) {
            generalPtrs_.push_back(t.data());
        }
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", folders_.c_str(), 0, 0, nullptr, 0, nullptr};
        // The attribute count and array come from search_, so this has to follow the loop that
        // fills it. With no attributes the count is 0 and the pointer is not meant to be read.
        searchSpec_ = ComponentSpec{
            sizeof(ComponentSpec), "search", "",     "", 0, static_cast<uint32_t>(search_.size()),
            search_.data(),        0,        nullptr};
        components_ = {&controller_, &searchSpec_};
        info_ = SetupInfo{sizeof(SetupInfo), static_cast<uint32_t>(generalPtrs_.size()),
                          generalPtrs_.data(), 2, components_.data()};
    }
    // A copy would carry pointers to the members and strings of the object it was copied from, so
    // copying is ruled out.
    SetupFixture(const SetupFixture&) = delete;
    SetupFixture& operator=(const SetupFixture&) = delete;
    const SetupInfo* info() const { return &info_; }

private:
    std::string folders_;
    std::vector<std::string> searchTexts_;
    std::vector<std::string> generalTexts_;
    std::vector<char*> search_;
    std::vector<char*> generalPtrs_;
    ComponentSpec controller_{};
    ComponentSpec searchSpec_{};
    std::vector<ComponentSpec*> components_;
    SetupInfo info_{};
};

// A tiny network over a 2 x 2 image and no tests: two outputs.
const char* const kNetwork =
    "Version: 1.2\nOutput-Map: 97 98\nGeometry: 2 2\nExtra-Features: 0\n"
    "Network: 1 4 2\nLayer: 1 4 2\nModule: full 4 2\n"
    "States:\nf: 0 0 1 1 1 1 -1 -1 -1 -1\n";

class ComponentTest : public ::testing::Test {
protected:
    // Writes a default model folder before any test body runs. A test that changes spec_ has to
    // write the folder again for the change to reach the disk.
    ComponentTest() { zoq::test::writeModelFolder(system_, spec_); }
    // Closes whatever a test left open, including after a failed assertion ended the test early.
    ~ComponentTest() override {
        if (open_ != nullptr) {
            CVClose(open_, nullptr, nullptr);
        }
    }

    // Replaces open_ without closing the earlier one, so a test that opens twice calls close() in
    // between. A failed open leaves open_ null, which keeps the destructor from closing it.
    int32_t open(const SetupFixture& setup) {
        RequestBlock record{sizeof(RequestBlock), const_cast<SetupInfo*>(setup.info()), nullptr};
        const int32_t status = CVOpen(nullptr, &record, nullptr);
        open_ = status == REC_SUCCESS ? static_cast<CVOpenStruct*>(record.output) : nullptr;
        return status;
    }
    int32_t openSystemOnly(std::vector<std::string> attrs = {},
                           std::vector<std::string> general = {}) {
        // The text after the semicolon is the user folder, left empty here. The set-up is
        // destroyed when this returns, so the tests inspect open_ after the strings passed to
        // CVOpen are gone.
        const SetupFixture setup(system_.string() + ";", std::move(attrs), std::move(general));
        return open(setup);
    }
    int32_t close() {
        const int32_t status = CVClose(open_, nullptr, nullptr);
        // Cleared whatever the status is, so the destructor can't close the same open a second
        // time.
        open_ = nullptr;
        return status;
    }

    // The declaration order matters: system_ and user_ are built from dir_, and the constructor
    // body needs both system_ and spec_ initialised.
    zoq::test::TempDir dir_;
    fs::path system_ = dir_ / "system";
    fs::path user_ = dir_ / "user";
    zoq::test::ModelFolderSpec spec_;
    CVOpenStruct* open_ = nullptr;
};

TEST_F(ComponentTest, OpensTheHelpersFolderAndClosesCleanly) {
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_EQ(open_->systemFolder, system_.string());
    EXPECT_STREQ(open_->userFolder, "");
    EXPECT_EQ(open_->cbActiveNum, 1);
    // The window is the centre plus halfWin on either side; a halfWin of 2, for instance, gives 2
    // * 2 + 1 = 5.
    EXPECT_EQ(open_->spliceSize[0], 1 * (2 * spec_.halfWin + 1));
    EXPECT_NE(open_->lexLengths.data, nullptr);
    EXPECT_NE(open_->decoderSettings, nullptr);
    EXPECT_EQ(open_->possibleCount, 2);
    EXPECT_EQ(open_->charModel.engineFlags, 1U);  // the default decode style
    EXPECT_EQ(open_->gapModel.data, nullptr);     // the built-in gap tables
    EXPECT_EQ(open_->network, nullptr);
    EXPECT_EQ(open_->cacheEntries[0], nullptr);
    EXPECT_EQ(close(), REC_SUCCESS);
}

TEST_F(ComponentTest, UserFolderMissingAModelReceivesTheSystemSet) {
    fs::create_directories(user_);
    zoq::test::ModelFolderSpec other = spec_;
    // A setting that only the user's params file has; its absence after the open shows that the
    // file was replaced.
    other.extraParams = {"set SCALEX = 77"};
    zoq::test::writeModelFolder(user_, other);
    // One missing model is enough: the checks below expect the whole system set in the user
    // folder, not just this file.
    fs::remove(user_ / "fen0.int");
    const SetupFixture setup(system_.string() + ";" + user_.string(), std::vector<std::string>{});
    ASSERT_EQ(open(setup), REC_SUCCESS);
    for (const std::string& name : zoq::test::modelFolderFiles(spec_)) {
        EXPECT_TRUE(fs::exists(user_ / name)) << name;
    }
    // The params came along: the user's own setting is gone.
    std::ifstream params(user_ / "params");
    const std::string text((std::istreambuf_iterator<char>(params)), {});
    EXPECT_EQ(text.find("SCALEX"), std::string::npos);
    EXPECT_STREQ(open_->userFolder, user_.c_str());
}

TEST_F(ComponentTest, MissingModelWithoutUserFolderFails) {
    // With no user folder given there is nowhere else to look, so a missing file is an error.
    fs::remove(system_ / "basf.mmf");
    EXPECT_EQ(openSystemOnly(), REC_FILE_ERROR);
}

TEST_F(ComponentTest, LexemeLengthsFromTheMmfName) {
    // Leaves the lengths under the .mmf name only. The open has to accept that and bring the .int
    // name back, as the last check shows.
    fs::rename(system_ / "lxlen.int", system_ / "lxlen.mmf");
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_TRUE(fs::exists(system_ / "lxlen.int"));
}

TEST_F(ComponentTest, UnsoundCodebookSettingsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint16_t> codebooks;
        uint16_t halfWin;
    };
    // Each case breaks one rule. The nine-codebook list repeats 0 so that every number in it stays
    // within 0 to 7 and only the count is wrong.
    const Case cases[] = {
        {"codebook number 8", {8}, 2},
        {"nine codebooks", {0, 1, 2, 3, 4, 5, 6, 7, 0}, 2},
        {"spliced size above 65535", {0}, 6600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spec_.codebooks = c.codebooks;
        spec_.halfWin = c.halfWin;
        // Clears the files of the previous case, which has a different set of codebooks.
        fs::remove_all(system_);
        zoq::test::writeModelFolder(system_, spec_);
        EXPECT_EQ(openSystemOnly(), REC_INVALID_ARGUMENT);
    }
}

TEST_F(ComponentTest, GapModelIsLoadedWhenPresentAndCheckedByPreprocessing) {
    spec_.gapModel = true;
    // The constructor wrote the folder before gapModel was set, so it is written again.
    zoq::test::writeModelFolder(system_, spec_);
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_NE(open_->gapModel.data, nullptr);
    // Needed before the next open, which overwrites open_ and would lose this one.
    close();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the open reads it. A gap model that is present but malformed is refused; there is no falling
    // back to the built-in tables.
    std::ofstream(system_ / "gap.probs", std::ios::trunc) << "not a gap model at all";
    EXPECT_EQ(openSystemOnly(), REC_INVALID_ARGUMENT);
}

TEST_F(ComponentTest, HistogramIsLoadedWithFrameStats) {
    spec_.histogram = true;
    zoq::test::writeModelFolder(system_, spec_);
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_EQ(open_->frameStats, 1);
    EXPECT_NE(open_->lengthHistogram.data, nullptr);
}

// Models trained on upright ink say so; older ones read ink as written.
TEST_F(ComponentTest, TheModelSaysWhetherWordsAreShearedUpright) {
    zoq::test::writeModelFolder(system_, spec_);
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_EQ(open_->upright, 0);
    close();
    // Appending keeps the rest of the params intact. The first open above shows that a file
    // without this setting counts as 0.
    std::ofstream(system_ / "params", std::ios::app) << "set UPRIGHT = 1\n";
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    EXPECT_EQ(open_->upright, 1);
}

TEST_F(ComponentTest, NetworkAndItsCache) {
    spec_.network = kNetwork;
    zoq::test::writeModelFolder(system_, spec_);
    const std::string net = (system_ / zoq::test::kNetworkFileName).string();
    // The network is named by a search attribute with its full path, independent of the folder
    // pair.
    ASSERT_EQ(openSystemOnly({"NNFileName=" + net}), REC_SUCCESS);
    ASSERT_NE(open_->network, nullptr);
    for (void* entry : open_->cacheEntries) {
        EXPECT_NE(entry, nullptr);
    }
    close();

    // A file that yields no network: the open succeeds without a cache.
    std::ofstream(net, std::ios::trunc) << "hello\n";
    // Text without any network content is not an error: the open succeeds with a null network and
    // no cache entries.
    ASSERT_EQ(openSystemOnly({"NNFileName=" + net}), REC_SUCCESS);
    EXPECT_EQ(open_->network, nullptr);
    EXPECT_EQ(open_->cacheEntries[0], nullptr);
    close();

    // A file that fails to read fails the open and leaves nothing behind.
    std::ofstream(net, std::ios::trunc) << "Geometry: 1 2 3\n";
    // Capturing has to begin before the open whose message is checked.
    zoq::test::LogCapture log;
    EXPECT_EQ(openSystemOnly({"NNFileName=" + net}), 1);
    EXPECT_TRUE(log.contains("NNetOpen: problem while reading file"));
    // A file that does not exist gives a different status from one that exists but can't be
    // parsed, which gives 1 above.
    EXPECT_EQ(openSystemOnly({"NNFileName=" + (dir_ / "none").string()}), REC_FILE_ERROR);
}

// These modes are passed as general items of the set-up, not as attributes of the search
// component. Both levels are checked: the open has no decoder settings, and an instance made from
// it has a null decoder yet is still created and freed normally.
TEST_F(ComponentTest, LexemeAndNormalisationModesSkipTheWordDecoder) {
    for (const char* mode : {"MarrinMode=l", "MarrinMode=s", "EngineMode=p"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(openSystemOnly({}, {mode}), REC_SUCCESS);
        EXPECT_EQ(open_->decoderSettings, nullptr);
        CVNewRequest record{0, nullptr, nullptr, nullptr};
        ASSERT_EQ(CVNew(open_, &record, nullptr), REC_SUCCESS);
        auto* instance = static_cast<NewInfo*>(record.output);
        EXPECT_EQ(instance->decoder, nullptr);
        // The instance goes before its open, and both are released in each round because the next
        // round opens again.
        EXPECT_EQ(CVFree(instance, nullptr, nullptr), REC_SUCCESS);
        EXPECT_EQ(close(), REC_SUCCESS);
    }
}

TEST_F(ComponentTest, FailedNewLeavesNothingAndNoHandle) {
    ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
    char* broken[] = {nullptr};  // an attribute that cannot be split
    SetupInfo attributes{sizeof(SetupInfo), 1, broken, 0, nullptr};
    CVNewRequest record{0, nullptr, &attributes, nullptr};
    EXPECT_EQ(CVNew(open_, &record, nullptr), REC_INVALID_ARGUMENT);
    // A null output tells the caller that there is nothing to free after a failure.
    EXPECT_EQ(record.output, nullptr);
    EXPECT_EQ(CVNew(nullptr, &record, nullptr), REC_INVALID_ARGUMENT);
}

TEST(ReadSCCfgTest, EarliestItemWinsAndLeadingPartsNameKeys) {
    MemDirectory dir{};
    // The open information is made from this heap directory and is not freed by itself; destroying
    // the directory at the end ends its use.
    ASSERT_EQ(MemCreateHeapIdDir(&dir), REC_SUCCESS);
    EngineOpenInfo* info = nullptr;
    ASSERT_EQ(OpenInfoDefaults(&info, &dir), REC_SUCCESS);
    char lmDir[256] = "";
    // NNFile and NNFileName address the same setting, so the first in the list decides. NZOut has
    // no value and still switches its flag to 1, and the unknown key does not make the read fail.
    const SetupFixture setup("a;b", {"NNFile=first.nn", "NNFileName=second.nn", "NZOut", "Dec=24",
                                     "LMDir=/lm", "LoadLM=1", "Unknown=3"});
    ASSERT_EQ(ReadSCCfg(setup.info(), info, lmDir), REC_SUCCESS);
    EXPECT_STREQ(info->nnFile, "first.nn");
    EXPECT_EQ(info->nzOutFlag, 1);
    EXPECT_EQ(info->decodeStyle, 24);
    EXPECT_EQ(info->loadLM, 1);
    EXPECT_STREQ(lmDir, "/lm");

    // Texts longer than their buffers are refused, never cut.
    struct Case {
        std::string item;
        int32_t status;
    };
    // The pairs sit on either side of a limit: 127 characters and a terminator fill 128 bytes, 511
    // fill 512. The LMDir text of 256 characters leaves no room for its terminator in the 256-byte
    // lmDir.
    const Case cases[] = {
        {"AlignOutFile=" + std::string(127, 'x'), REC_SUCCESS},
        {"AlignOutFile=" + std::string(128, 'x'), REC_INVALID_ARGUMENT},
        {"DefaultWL=" + std::string(511, 'x'), REC_SUCCESS},
        {"DefaultWL=" + std::string(512, 'x'), REC_INVALID_ARGUMENT},
        {"LMDir=" + std::string(256, 'x'), REC_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        const SetupFixture one("a;b", {c.item});
        // The same info is reused for each case, since only the status is compared. The message
        // shows just the first 12 characters, enough to tell the keys apart.
        EXPECT_EQ(ReadSCCfg(one.info(), info, lmDir), c.status) << c.item.substr(0, 12);
    }
    MemDestroyHeapIdDir(&dir);
}

// Adds a live instance to the open of the base fixture. If an assertion in SetUp fails, instance_
// stays null and TearDown skips the free; the base destructor closes the open afterwards.
class InstanceTest : public ComponentTest {
protected:
    void SetUp() override {
        ASSERT_EQ(openSystemOnly(), REC_SUCCESS);
        CVNewRequest record{0, &answers_, nullptr, nullptr};
        ASSERT_EQ(CVNew(open_, &record, nullptr), REC_SUCCESS);
        instance_ = static_cast<NewInfo*>(record.output);
    }
    void TearDown() override {
        if (instance_ != nullptr) {
            EXPECT_EQ(CVFree(instance_, nullptr, nullptr), REC_SUCCESS);
        }
    }

    // The instance keeps a pointer to this store, so it is a member and lives until after TearDown
    // has freed the instance.
    SegAnswerStore answers_{};
    NewInfo* instance_ = nullptr;
};

TEST_F(InstanceTest, NewBuildsEveryStageAndTheDecoder) {
    ASSERT_NE(instance_->decoder, nullptr);
    EXPECT_EQ(instance_->answerDir, &answers_);
    EXPECT_EQ(instance_->matchType, 1);
    EXPECT_EQ(instance_->labelCapacity, 200);
    ASSERT_NE(CurrentWordSlot(instance_), nullptr);
    // -1 stands for no stroke received yet; stroke numbers would otherwise be confused with the
    // first one, 0.
    EXPECT_EQ(CurrentWordSlot(instance_)->strokeInfo.newestStroke, -1);
}

TEST_F(InstanceTest, ConfigurationTable) {
    struct Case {
        uint32_t code;
        bool onOpen;
        int32_t value;
        int32_t status;
        int32_t expected;  // the value after the call
    };
    // The rows run in order on the same open and instance, so a get row sees what an earlier set
    // row stored: 7 is set, then read back. Gets that pass 9 prove the value is overwritten, while
    // the unsupported codes must leave the record's value as it was. Setting 0x101 leaves the
    // record alone, but the following get reports 1.
    const Case cases[] = {
        {CV_CFG_BREAK_SET, false, 0x101, REC_SUCCESS, 0x101},
        {CV_CFG_BREAK_GET, false, 0, REC_SUCCESS, 1},
        {CV_CFG_BLCOUNT_SET, false, 7, REC_SUCCESS, 7},
        {CV_CFG_BLCOUNT_GET, false, 0, REC_SUCCESS, 7},
        {CV_CFG_MARRIN_MODE_SET, true, 'a', REC_SUCCESS, 'a'},
        {CV_CFG_MATCH_TYPE_GET, false, 0, REC_SUCCESS, 1},
        {0x040007DB, false, 5, REC_NOT_SUPPORTED, 5},
        {CV_CFG_UPPER_ONLY_GET, false, 9, REC_SUCCESS, 0},
        {CV_CFG_ONE_WORD_SET, false, 1, REC_SUCCESS, 1},
        {CV_CFG_ONE_WORD_GET, false, 0, REC_SUCCESS, 1},
        {CV_CFG_CHAR_NGRAM_GET, false, 9, REC_SUCCESS, 0},
        {0x040007E2, false, 0, REC_NOT_SUPPORTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        REConfigItem record{sizeof(REConfigItem), c.code, c.value, nullptr};
        // The same call accepts either kind of handle; the Marrin mode row goes to the open and
        // the others to the instance.
        void* handle = c.onOpen ? static_cast<void*>(open_) : static_cast<void*>(instance_);
        EXPECT_EQ(CVConfig(handle, &record, nullptr), c.status);
        EXPECT_EQ(record.value, c.expected);
    }
    EXPECT_EQ(open_->marrinMode, 'a');
    EXPECT_EQ(instance_->frameRef.mustBreakAtStroke, 1);  // no stroke yet
    EXPECT_EQ(instance_->frameRef.onlyOneWord, 1);
    EXPECT_EQ(CVConfig(instance_, nullptr, nullptr), REC_INVALID_ARGUMENT);
    REConfigItem record{0, CV_CFG_BREAK_GET, 0, nullptr};
    EXPECT_EQ(CVConfig(nullptr, &record, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(InstanceTest, SymbolsWordSetsAndLanguageModelUse) {
    RecSymbol symbols[] = {{1, 0}, {2, 0}, {3, 0}};
    RESymRequest record{sizeof(RESymRequest), 0, nullptr, 0, 3, symbols};
    ASSERT_EQ(CVSymbolSet(instance_, &record, nullptr), REC_SUCCESS);
    EXPECT_EQ(instance_->symbolCount, 3);
    EXPECT_EQ(instance_->symbols[2], 3U);
    // A count of 0 with a valid list empties the symbol set, whereas a null list is refused even
    // at count 0.
    record.count = 0;
    EXPECT_EQ(CVSymbolSet(instance_, &record, nullptr), REC_SUCCESS);
    EXPECT_EQ(instance_->symbolCount, 0);
    record.list = nullptr;
    EXPECT_EQ(CVSymbolSet(instance_, &record, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CVSymbolGet(instance_, nullptr, nullptr), REC_SUCCESS);

    // Any address will do, because the test only compares the stored pointers with it.
    int marker = 0;
    EXPECT_EQ(CVWordSet(instance_, &marker, nullptr), REC_SUCCESS);
    EXPECT_EQ(CVGrammarSet(instance_, &marker, nullptr), REC_SUCCESS);
    EXPECT_EQ(instance_->wordSet, &marker);
    EXPECT_EQ(instance_->grammar, &marker);

    // The first word is 16, the byte size of these four words, and the same call with 12 is
    // refused below. The last word is the one set to 64, zeroed locally and read back.
    uint32_t lm[4] = {16, 9, 9, 64};
    EXPECT_EQ(CVLangMdlUseSet(instance_, lm, nullptr), REC_SUCCESS);
    lm[3] = 0;
    EXPECT_EQ(CVLangMdlUseGet(instance_, lm, nullptr), REC_SUCCESS);
    EXPECT_EQ(lm[3], 64U);
    lm[0] = 12;
    EXPECT_EQ(CVLangMdlUseGet(instance_, lm, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(InstanceTest, CallsMayMoveBetweenThreadsButNeverOverlap) {
    REConfigItem record{0, CV_CFG_BLCOUNT_SET, 3, nullptr};
    // The join ends the first call before the second begins, so the two threads take turns and
    // never overlap.
    std::thread([&] { EXPECT_EQ(CVConfig(instance_, &record, nullptr), REC_SUCCESS); }).join();
    EXPECT_EQ(CVConfig(instance_, &record, nullptr), REC_SUCCESS);
#ifndef NDEBUG
    // Assertions of this kind exist in debug builds only, hence the NDEBUG guard. The death test
    // runs the call in a child process, so this process carries on.
    open_->callThread = 1;  // as if another thread were inside a call on this open
    open_->callDepth = 1;
    EXPECT_DEATH(CVConfig(instance_, &record, nullptr), "two threads");
    // The faked owner is removed again because TearDown and the destructor still make calls on
    // this instance and open.
    open_->callThread = 0;
    open_->callDepth = 0;
#endif
}

TEST(ComponentHandleTest, InitWritesTheHandle) {
    RequestBlock record{sizeof(RequestBlock), nullptr, nullptr};
    EXPECT_EQ(CVInit(nullptr, &record, nullptr), REC_SUCCESS);
    // The handle is a fixed constant rather than an allocation, and CVTerm takes that same value
    // back.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.output), CV_COMPONENT_HANDLE);
    EXPECT_EQ(CVTerm(record.output, nullptr, nullptr), REC_SUCCESS);
}

}  // namespace
