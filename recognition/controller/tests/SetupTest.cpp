/*
 * Checks how attributes steer the controller's setup, how a failed setup is undone, and how
 * handles, configuration items and metrics blocks are validated. Handles form a chain of
 * controller, open and instance, and a parent cannot go while a child lives. Tests that need
 * special attributes or component specs put them in place before init() or start(). Results are
 * read from returned blocks or from the doubles, whose event list shows the order of initialise
 * and terminate calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/controller/tests/ControllerFixture.h"

namespace zoq::rec::test {
namespace {

using ControllerSetup = ControllerFixture;

TEST_F(ControllerSetup, EngineModeChoosesTheSearchTable) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "search"},
        {{"EngineMode=e"}, "search"},
        {{"EngineMode=o"}, "search_tr"},
        {{"EngineMode=o", "EngineMode=e"}, "search_tr"},  // the first item wins
    };
    for (const auto& [attributes, bound] : cases) {
        attributes_ = attributes;
        // In the "search" cases this changes nothing; in the others it leaves no component called
        // "search", so a controller that chose the wrong table could not bind.
        spec("search")->name = bound;  // only the expected table finds its component
        ASSERT_EQ(init(), REC_SUCCESS) << bound;
        EXPECT_EQ(search_->boundName, bound);
        EXPECT_EQ(RETerm(controller_), REC_SUCCESS);
        controller_ = nullptr;
        // The entry now goes by the bound name and is looked up under it; renaming it back lets
        // the next round find "search" again.
        spec(bound)->name = "search";
    }
}

TEST_F(ControllerSetup, AFailingInitialiseUnwindsTheEarlierComponentsInReverse) {
    cluster_->failInit = true;
    EXPECT_EQ(init(), REC_WRONG_STATE);
    EXPECT_EQ(controller_, nullptr);
    // The cluster double notes its event before it fails, hence "cluster:init". It gets no
    // terminate call, because its initialise did not succeed.
    EXPECT_EQ(events_, (std::vector<std::string>{"search:init", "cluster:init", "search:term"}));

    // A word grammar module without an initialise entry: search, cluster and
    // word list are bound and go again, the latest first.
    cluster_->failInit = false;
    events_.clear();
    // The cluster double's module loads but has no word grammar entries, which gives
    // REC_NOT_BOUND. Only the two doubles write to events_, so the word list's own start and end
    // do not show in the expected list.
    spec("wordgrammar")->module = CLUSTER_DOUBLE;
    EXPECT_EQ(init(), REC_NOT_BOUND);
    EXPECT_EQ(events_, (std::vector<std::string>{"search:init", "cluster:init", "cluster:term",
                                                 "search:term"}));
}

TEST_F(ControllerSetup, OpenHandlesAndInstancesKeepTheirParentsAlive) {
    start();
    EXPECT_EQ(RETerm(controller_), REC_IN_USE);
    EXPECT_EQ(REClose(open_, nullptr, nullptr), REC_SUCCESS);  // refused silently
    // The controller is still in use, which is how the refused close shows: REClose returned
    // REC_SUCCESS although the open stayed. A caller has to free the instances first.
    EXPECT_EQ(RETerm(controller_), REC_IN_USE);
    EXPECT_EQ(freeInstance(instance_), REC_SUCCESS);
    EXPECT_EQ(REClose(open_, nullptr, nullptr), REC_SUCCESS);
    open_ = nullptr;
    EXPECT_EQ(RETerm(controller_), REC_SUCCESS);
    controller_ = nullptr;
}

TEST_F(ControllerSetup, HandlesOfAnotherKindAreRefused) {
    start();
    // Each call below gets a live handle of the wrong kind, such as an instance where a controller
    // is due. The answer is REC_NO_INSTANCE whichever kind was wanted.
    EXPECT_EQ(RETerm(instance_), REC_NO_INSTANCE);
    EXPECT_EQ(REClose(controller_, nullptr, nullptr), REC_NO_INSTANCE);
    REWordCreateRequest create{nullptr, WORD_SOURCE_EMPTY, 2, 0, nullptr};
    EXPECT_EQ(REWordCreate(instance_, &create), REC_NO_INSTANCE);
    EXPECT_EQ(REFree(open_, nullptr, nullptr), REC_NO_INSTANCE);
    RENewRequest request{sizeof(RENewRequest), nullptr, nullptr};
    EXPECT_EQ(RENew(controller_, &request, nullptr), REC_NO_INSTANCE);
    uint32_t choices = 0;
    EXPECT_EQ(REAnsChoicesMaxGet(open_, &choices), REC_NO_INSTANCE);
}

TEST_F(ControllerSetup, TheFirstMarrinModeItemCounts) {
    // The two items disagree, so the result tells which one was used.
    attributes_ = {"MarrinMode=s", "MarrinMode=d"};
    start();
    // Recognition mode 's' bypasses the cluster: strokes go straight to search.
    addStrokes(2);
    EXPECT_EQ(search_->datums, 2);
}

TEST_F(ControllerSetup, InstanceDefaultsAndAttributes) {
    start({"OperatingMode=7", "TemporalMode=5", "TemporalMode=0"});
    // Preset to -1 so that a query that writes nothing cannot pass for an answer of 0.
    REConfigItem item{sizeof(REConfigItem), RE_CFG_OPERATING_GET, -1, nullptr};
    ASSERT_EQ(REConfig(instance_, &item, nullptr), REC_SUCCESS);
    EXPECT_EQ(item.value, 0);  // outside 0 to 2
    item.code = RE_CFG_TEMPORAL_GET;
    ASSERT_EQ(REConfig(instance_, &item, nullptr), REC_SUCCESS);
    EXPECT_EQ(item.value, 1);  // the first item, 5, is read as batch
    uint32_t choices = 0;
    EXPECT_EQ(REAnsChoicesMaxGet(instance_, &choices), REC_SUCCESS);
    EXPECT_EQ(choices, 1u);
    EXPECT_EQ(REAnsChoicesMaxSet(instance_, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(ControllerSetup, ConfigurationItems) {
    start();
    struct Case {
        uint32_t code;
        int32_t value;
        int32_t status;
    };
    // The cases run in turn on one instance, so accepted sets persist: operating mode 2 and
    // temporal mode 0 are what the queries after the loop read. Operating mode 3 and temporal mode
    // 2 lie just past the accepted values.
    const Case cases[] = {
        {RE_CFG_OPERATING_SET, 3, REC_INVALID_ARGUMENT},
        {RE_CFG_TEMPORAL_SET, 2, REC_INVALID_ARGUMENT},
        {RE_CFG_OPERATING_SET, 2, REC_SUCCESS},
        {RE_CFG_TEMPORAL_SET, 0, REC_SUCCESS},
        {RE_CFG_MATCH_TYPE_GET, 0, REC_NOT_SUPPORTED},
        {RE_CFG_SEARCH_E1, 0, REC_NOT_SUPPORTED},
        {0x4000000, 0, REC_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        REConfigItem item{sizeof(REConfigItem), c.code, c.value, nullptr};
        EXPECT_EQ(REConfig(instance_, &item, nullptr), c.status) << std::hex << c.code;
    }
    REConfigItem get{sizeof(REConfigItem), RE_CFG_OPERATING_GET, 0, nullptr};
    ASSERT_EQ(REConfig(instance_, &get, nullptr), REC_SUCCESS);
    EXPECT_EQ(get.value, 2);  // the refused 3 left the mode alone
    get.code = RE_CFG_TEMPORAL_GET;
    ASSERT_EQ(REConfig(instance_, &get, nullptr), REC_SUCCESS);
    EXPECT_EQ(get.value, 0);

    // The recognition mode goes to the open's search handle and is kept.
    REConfigItem mode{sizeof(REConfigItem), RE_CFG_RECOGNITION_MODE, 's', nullptr};
    EXPECT_EQ(REConfig(instance_, &mode, nullptr), REC_SUCCESS);
    EXPECT_EQ(search_->config[RE_CFG_RECOGNITION_MODE], 's');
}

TEST_F(ControllerSetup, TheSummaryIsFilledInQueryOrder) {
    start();
    search_->config[RE_CFG_BREAK_GET] = 1;
    search_->config[RE_CFG_BLCOUNT_GET] = 0x01020304;
    search_->config[RE_CFG_UPPER_ONLY_GET] = 7;
    REConfigSummary summary{};
    // The 0xEE pattern separates bytes the call writes from bytes it leaves alone. It also
    // overwrites size, which the call checks, so size has to be set afterwards.
    std::memset(&summary, 0xEE, sizeof summary);
    summary.size = sizeof summary;
    REConfigItem item{sizeof(REConfigItem), RE_CFG_SUMMARY, 0, &summary};
    ASSERT_EQ(REConfig(instance_, &item, nullptr), REC_SUCCESS);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&summary);
    // The structure is packed, as 22 bytes with 4-byte fields shows, and EXPECT_EQ takes
    // references, which cannot bind to packed fields. The unary plus passes a copy instead, and
    // makes byte fields print as numbers.
    EXPECT_EQ(+summary.size, 22u);
    EXPECT_EQ(bytes[4], 0);              // operating mode
    EXPECT_EQ(bytes[5], 1);              // temporal mode
    EXPECT_EQ(bytes[6], 1);              // 0x40007D1
    EXPECT_EQ(+summary.xWordGap, 0xD5);  // the cluster double answers the item's low byte
    EXPECT_EQ(+summary.yWordGap, 0xD6);
    EXPECT_EQ(bytes[13], 0xEE);  // not written
    EXPECT_EQ(+summary.blCount, 0x01020304u);
    EXPECT_EQ(+summary.languageModelUse, 32);
    EXPECT_EQ(+summary.upperCaseOnly, 7);
    EXPECT_EQ(bytes[21], 0xEE);

    // A failing query ends the fill: fields of later queries keep their bytes.
    std::memset(&summary, 0xEE, sizeof summary);
    summary.size = sizeof summary;
    // As an item of its own this code is refused by the controller, but the summary does put it to
    // the search component, so failing it there stops the fill midway.
    search_->failConfigCode = RE_CFG_MATCH_TYPE_GET;
    EXPECT_EQ(REConfig(instance_, &item, nullptr), REC_NOT_SUPPORTED);
    EXPECT_EQ(+summary.yWordGap, 0xD6);  // queried before
    EXPECT_EQ(+summary.matchType, 0xEE);
    EXPECT_EQ(+summary.upperCaseOnly, 0xEE);
    EXPECT_EQ(+summary.blCount, 0xEEEEEEEEu);

    // One byte short of the full 22. The failing query is still armed, so REC_INVALID_ARGUMENT
    // rather than REC_NOT_SUPPORTED shows that the size is checked first.
    summary.size = 21;
    EXPECT_EQ(REConfig(instance_, &item, nullptr), REC_INVALID_ARGUMENT);
}

TEST_F(ControllerSetup, MetricsChecks) {
    start();
    uint32_t metrics[RE_METRICS_WORDS] = {};
    // Capacity counts bytes, and 59 is one short of the 60 that the block reports as its length in
    // its first word.
    REMetricsRequest request{sizeof(REMetricsRequest), 59, 0, metrics};
    EXPECT_EQ(REMetricsGet(instance_, &request), REC_OUT_OF_MEMORY);
    request.capacity = sizeof metrics;
    ASSERT_EQ(REMetricsGet(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(metrics[0], 60u);
    EXPECT_EQ(metrics[1], 8u);
    EXPECT_EQ(metrics[13], 1u);
    // Two separate checks: first the block's length word is wrong in a good request, then that
    // word is put back to 60 and the request's own size is wrong.
    metrics[0] = 56;
    EXPECT_EQ(REMetricsSet(instance_, &request), REC_INVALID_ARGUMENT);
    request.size = 16 + 4;
    metrics[0] = 60;
    EXPECT_EQ(REMetricsSet(instance_, &request), REC_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zoq::rec::test
