/*
 * Sends alphabet and training requests to the controller and checks both the status returned and
 * what arrived at the search and cluster doubles. Each test fills a request block that begins with
 * its own size, makes the call, then reads the doubles' control records through search_ and
 * cluster_. Setting a status in the search double makes that component refuse, which shows what
 * the controller keeps and which component it asks first. Most tests use start(); the training
 * process test calls init() itself, once per attribute set.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "recognition/controller/tests/ControllerFixture.h"

// Symbols compare by kind and code (found by argument lookup, so global).
static bool operator==(const RecSymbol& a, const RecSymbol& b) {
    return a.kind == b.kind && a.code == b.code;
}

namespace zoq::rec::test {
namespace {

using Routing = ControllerFixture;

RecSymbol character(char c) {
    // Goes through unsigned char so that a code above 127 is not sign-extended where char is
    // signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    return RecSymbol{SYM_KIND_CHAR, static_cast<uint16_t>(static_cast<unsigned char>(c))};
}

TEST_F(Routing, AFreshInstanceHasEverySubset) {
    start();
    RESymRequest request{sizeof(RESymRequest), 0, nullptr, 0, 0, nullptr};
    ASSERT_EQ(RESymGet(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.alphabet, 0x107Fu);
    EXPECT_EQ(request.list, nullptr);
}

TEST_F(Routing, SubsetBitsBuildTheirSymbols) {
    start();
    RESymRequest request{sizeof(RESymRequest), 0, nullptr, 4, 0, nullptr};
    ASSERT_EQ(RESymSet(instance_, &request), REC_SUCCESS);
    std::vector<RecSymbol> digits;
    for (char c = '0'; c <= '9'; ++c) {
        digits.push_back(character(c));
    }
    EXPECT_EQ(search_->symbolsSet, digits);
    EXPECT_EQ(request.list, nullptr);  // the built list is released
    RESymRequest get{sizeof(RESymRequest), 0, nullptr, 0, 0, nullptr};
    ASSERT_EQ(RESymGet(instance_, &get), REC_SUCCESS);
    EXPECT_EQ(get.alphabet, 4u);

    // Refused by the search component: the alphabet stays.
    search_->symbolSetStatus = REC_NOT_SUPPORTED;
    request = RESymRequest{sizeof(RESymRequest), 0, nullptr, 1, 0, nullptr};
    EXPECT_EQ(RESymSet(instance_, &request), REC_NOT_SUPPORTED);
    ASSERT_EQ(RESymGet(instance_, &get), REC_SUCCESS);
    EXPECT_EQ(get.alphabet, 4u);
}

TEST_F(Routing, ExplicitListsAreSortedWithoutDuplicates) {
    start();
    RecSymbol list[] = {character('b'), character('a'), character('b')};
    // Three symbols go in as b, a, b; the caller's own count comes back as 2.
    RESymRequest request{sizeof(RESymRequest), 0, nullptr, 0, 3, list};
    ASSERT_EQ(RESymSet(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.count, 2u);
    EXPECT_EQ(search_->symbolsSet, (std::vector<RecSymbol>{character('a'), character('b')}));

    // The alphabet is now the search component's explicit list.
    for (int i = 0; i < 40; ++i) {
        // Runs down from 'z' (122) to 83, so the double holds the reverse of the order expected
        // back.
        search_->explicitSymbols.push_back(character(static_cast<char>('z' - i)));
    }
    std::vector<RecSymbol> buffer(40);
    // Forty symbols of 4 bytes need 160 bytes, so 100 is refused and the needed size is written
    // into capacity. The same block then succeeds on the second call.
    RESymRequest get{sizeof(RESymRequest), 100, buffer.data(), 0, 0, nullptr};
    EXPECT_EQ(RESymGet(instance_, &get), REC_OUT_OF_MEMORY);
    EXPECT_EQ(get.capacity, 160u);
    ASSERT_EQ(RESymGet(instance_, &get), REC_SUCCESS);
    EXPECT_EQ(get.alphabet, SYM_ALPHABET_LIST);
    ASSERT_EQ(get.count, 40u);
    EXPECT_EQ(get.list[0], character('z' - 39));  // sorted
}

TEST_F(Routing, TrainProcessRunsATrainingController) {
    component("search_tr", SEARCH_DOUBLE);
    const std::vector<std::vector<std::string>> attributeSets = {{"EngineMode=e", "X=1"}, {"X=1"}};
    for (const auto& attributes : attributeSets) {
        // The double's record outlives each controller; without this the second round would find
        // four modes instead of two.
        search_->processEngineModes.clear();
        attributes_ = attributes;
        ASSERT_EQ(init(), REC_SUCCESS);
        RETrainProcessRequest request{sizeof(RETrainProcessRequest), setup(), {}, 0, {}};
        SetupInfo* given = request.setup;
        EXPECT_EQ(RETrainProcess(controller_, &request), REC_SUCCESS);
        EXPECT_EQ(request.setup, given);
        // The temporary controller, then this one, both with engine mode o.
        EXPECT_EQ(search_->processEngineModes, (std::vector<char>{'o', 'o'}));
        EXPECT_EQ(search_->boundName, "search_tr");
        ASSERT_EQ(RETerm(controller_), REC_SUCCESS);
        controller_ = nullptr;
    }
}

TEST_F(Routing, TrainingRequestsCheckTheirState) {
    start();
    // Refused while the instance lives; the same call succeeds at the end, once the instance is
    // freed.
    EXPECT_EQ(RETrainRevert(open_), REC_HAS_DEPENDENTS);
    EXPECT_EQ(RETrainSave(open_), REC_NOT_BOUND);  // the double has no save entry
    RETrainDataRequest data{sizeof(RETrainDataRequest), 7, nullptr, 0};
    EXPECT_EQ(RETrainDataGet(instance_, &data), REC_SUCCESS);
    EXPECT_EQ(data.count, 0u);
    EXPECT_EQ(RETrainDataSet(instance_, &data), REC_SUCCESS);  // search, then the cluster
    EXPECT_EQ(cluster_->trainDataSets, 1);
    // Search is asked first and its refusal ends the call, so the cluster's count stays at 1.
    search_->trainDataSetStatus = REC_WRONG_STATE;
    EXPECT_EQ(RETrainDataSet(instance_, &data), REC_WRONG_STATE);
    EXPECT_EQ(cluster_->trainDataSets, 1);
    // The search double would still answer REC_WRONG_STATE, so REC_INVALID_ARGUMENT shows that the
    // size is checked before search is asked.
    data.size = 20;
    EXPECT_EQ(RETrainDataSet(instance_, &data), REC_INVALID_ARGUMENT);
    EXPECT_EQ(RETrainOffline(nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(freeInstance(instance_), REC_SUCCESS);
    EXPECT_EQ(RETrainRevert(open_), REC_SUCCESS);
}

TEST_F(Routing, BackupCreatesAMissingFileOnly) {
    start();
    const auto missing = temp_.path() / "backup.bin";
    RETrainFileRequest request{sizeof(RETrainFileRequest), "user", nullptr};
    const std::string missingPath = missing.string();
    request.path = missingPath.c_str();
    ASSERT_EQ(RETrainBackup(controller_, &request), REC_SUCCESS);
    std::ifstream in(missing, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The explicit length keeps the three zero bytes, which a plain C string conversion would
    // drop.
    EXPECT_EQ(bytes.str(), std::string("\x04\x00\x00\x00", 4));

    const auto existing = temp_.path() / "kept.bin";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // backup runs.
    std::ofstream(existing) << "user data";
    const std::string existingPath = existing.string();
    request.path = existingPath.c_str();
    ASSERT_EQ(RETrainBackup(controller_, &request), REC_SUCCESS);
    std::ifstream kept(existing);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "user data");
    EXPECT_EQ(search_->backups, 2);

    // The parent folder does not exist, so backup cannot create the file and restore cannot read
    // it.
    const std::string nowhere = (temp_.path() / "no" / "folder").string();
    request.path = nowhere.c_str();
    EXPECT_EQ(RETrainBackup(controller_, &request), REC_FILE_ERROR);
    EXPECT_EQ(RETrainRestore(controller_, &request), REC_FILE_ERROR);
}

}  // namespace
}  // namespace zoq::rec::test
