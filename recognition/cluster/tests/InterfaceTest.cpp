/*
 * Drives the cluster component through its entry points: its life cycle, its settings, stroke
 * input, and finally binding by name from a loaded module. Handles nest, as CLInit yields a
 * component, CLOpen a context inside it and CLNew an instance inside that, so teardown has to run
 * in the reverse order. Strokes go in through the fixture's add, online by default or as a batch
 * when its second argument is 1. CLDataComplete then closes the online group, or in batch mode
 * works out the words and hands them out over repeated calls that share one parameter block.
 * CLDataClear drops the finished run.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "recognition/cluster/tests/ClusterFixture.h"
#include "recognition/runtime/Binding.h"

namespace zoq::rec::cluster::test {
namespace {

// Builds one handle at each level by hand, since the fixture would hide the refusals. CLTerm must
// fail while a context is open and CLClose while an instance lives, and a refused call must leave
// its handle usable, because the same handles are closed successfully further down.
TEST(ClusterInterface, LevelsNestAndCountsGuardTheirEnds) {
    RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
    ASSERT_EQ(CLInit(nullptr, &init, nullptr), REC_SUCCESS);
    void* component = init.output;
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", "/nonexistent", 0, 0, nullptr, 0, nullptr};
    // SetupInfo takes an array of spec pointers with its length, so a single spec needs this extra
    // pointer, whose address serves as an array of one.
    ComponentSpec* list = &controller;
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, &list};
    RequestBlock open{sizeof(RequestBlock), &setup, nullptr};
    ASSERT_EQ(CLOpen(component, &open, nullptr), REC_SUCCESS);
    ClNewParams made{sizeof(ClNewParams), nullptr, nullptr};
    ASSERT_EQ(CLNew(open.output, &made, nullptr), REC_SUCCESS);

    EXPECT_EQ(CLTerm(component, nullptr, nullptr), REC_IN_USE);
    EXPECT_EQ(CLClose(open.output, nullptr, nullptr), REC_HAS_DEPENDENTS);
    EXPECT_EQ(CLFree(made.instance, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(CLTerm(component, nullptr, nullptr), REC_IN_USE);  // nothing destroyed yet
    EXPECT_EQ(CLClose(open.output, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(CLTerm(component, nullptr, nullptr), REC_SUCCESS);

    // The refusal code for a null handle depends on the entry: these eight report a missing
    // instance, while CLConfig and CLMetricsSet below report a bad argument. Callers that compare
    // codes rely on the difference.
    for (auto entry :
         {CLTerm, CLOpen, CLClose, CLNew, CLFree, CLDatumAdd, CLDataComplete, CLDataClear}) {
        EXPECT_EQ(entry(nullptr, nullptr, nullptr), REC_NO_INSTANCE);
    }
    EXPECT_EQ(CLConfig(nullptr, nullptr, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CLMetricsSet(nullptr, nullptr, nullptr), REC_INVALID_ARGUMENT);
}

TEST(ClusterInterface, WordGapsDefaultAndConfigure) {
    Component c;
    EXPECT_EQ(c.get(CL_GET_XWORDGAP), 52);
    EXPECT_EQ(c.get(CL_GET_YWORDGAP), 110);
    // 0x10040 has a bit set above the low half; masking to 16 bits leaves 0x40, which is 64, and
    // that is what the getter returns.
    c.set(CL_SET_XWORDGAP, 0x10040);  // only the low 16 bits count
    c.set(CL_SET_YWORDGAP, 90);
    EXPECT_EQ(c.get(CL_GET_XWORDGAP), 0x40);
    EXPECT_EQ(c.get(CL_GET_YWORDGAP), 90);
    int32_t value = 0;
    EXPECT_EQ(c.config(0x040007D2, value), REC_NOT_SUPPORTED);
    EXPECT_EQ(c.config(0x040007D7, value), REC_NOT_SUPPORTED);
    EXPECT_EQ(CLConfig(c.instance(), nullptr, nullptr), REC_INVALID_ARGUMENT);
}

TEST(ClusterInterface, TheEarliestClusterItemWinsByPrefix) {
    struct Case {
        std::vector<std::string> items;
        int32_t x;
        int32_t y;
    };
    // Items are tried in order and the first that sets a gap keeps it, so 60 never replaces 80 in
    // the first case. A gap that no item sets stays at its default, 52 for x or 110 for y. The
    // last case shows that a space may stand before the value in place of an equals sign.
    const Case cases[] = {
        {{"XWordGap=80", "XWordGap=60"}, 80, 110},
        {{"YWordGap=70", "XW=33"}, 33, 70},       // a shorter name matches by prefix
        {{"XWordGapX=40", "XWordGap"}, 52, 110},  // a longer name or no value sets nothing
        {{"Other=1", "YWordGap 95"}, 52, 95},
    };
    for (const Case& test : cases) {
        Component c("/nonexistent", test.items);
        ASSERT_EQ(c.newStatus(), REC_SUCCESS);
        EXPECT_EQ(c.get(CL_GET_XWORDGAP), test.x) << test.items[0];
        EXPECT_EQ(c.get(CL_GET_YWORDGAP), test.y) << test.items[0];
    }
}

// The null entry comes first and a well-formed one second, so the refusal shows that a usable
// later item does not rescue the list. A refused CLNew must also hand back no instance and leave
// the context's count alone, or a later CLClose would wait for an instance nobody can free.
TEST(ClusterInterface, ANullFirstClusterItemRefusesTheInstance) {
    Component c;
    ComponentSpec cluster{sizeof(ComponentSpec), "cluster", "", "", 0, 2, nullptr, 0, nullptr};
    char good[] = "XWordGap=70";
    char* items[] = {nullptr, good};
    cluster.compAttrs = items;
    ComponentSpec* list = &cluster;
    SetupInfo attributes{sizeof(SetupInfo), 0, nullptr, 1, &list};
    ClNewParams made{sizeof(ClNewParams), nullptr, &attributes};
    // The call goes to the fixture's own context, which already holds one instance, so a count
    // left raised by the failure would read 2.
    EXPECT_EQ(CLNew(c.open(), &made, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(made.instance, nullptr);
    EXPECT_EQ(static_cast<ClOpenContext*>(c.open())->instanceCount, 1);  // the fixture's only
}

TEST(ClusterInterface, BatchStrokesLeaveTheStatusAsTheControllerSetIt) {
    Component c;
    Page page;
    ClDatum* stroke = page.add(zigzag(0, 0, 30, 40));
    // In batch mode the status belongs to the caller: 0 and 2 go in and must come back unchanged,
    // whereas an online stroke gets its status from the grouping.
    for (const int32_t preset : {0, 2}) {
        EXPECT_EQ(c.add(stroke, 1, preset).status, preset);
    }
    EXPECT_EQ(c.instance()->temporalFlag, 1);
}

TEST(ClusterInterface, OnlineCompletionNeedsInk) {
    Component c;
    ClCompleteParams complete{};
    EXPECT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CLDataComplete(c.instance(), nullptr, nullptr), REC_INVALID_ARGUMENT);

    // With ruled guide lines from y = 100, 50 apart, a word written at y 160
    // lies on the second line.
    int32_t metrics[15] = {60, 8, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0, 0, 0};
    ClMetricsParams set{16, 60, 0, metrics};
    ASSERT_EQ(CLMetricsSet(c.instance(), &set, nullptr), REC_SUCCESS);
    Page page;
    c.add(page.add(zigzag(0, 140, 30, 40)));
    ASSERT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_SUCCESS);
    // The zigzag spans y 140 to 180, so its mean is 160. That lies 60 above the first guide line,
    // one whole pitch of 50 and a bit more, and lines count from 1, which gives 2.
    EXPECT_EQ(complete.line, 2);
    EXPECT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_INVALID_ARGUMENT);  // emptied
}

TEST(ClusterInterface, ANullMetricsReferenceKeepsTheOldOne) {
    Component c;
    int32_t metrics[15] = {60, 4, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0};
    ClMetricsParams set{16, 60, 0, metrics};
    ASSERT_EQ(CLMetricsSet(c.instance(), &set, nullptr), REC_SUCCESS);
    ClMetricsParams none{16, 60, 0, nullptr};
    EXPECT_EQ(CLMetricsSet(c.instance(), &none, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CLMetricsSet(c.instance(), nullptr, nullptr), REC_INVALID_ARGUMENT);
    // The instance keeps the caller's pointer and not a copy, so the array has to outlive its use.
    // Both refused calls must leave that pointer in place.
    EXPECT_EQ(c.instance()->metrics, metrics);
}

TEST(ClusterInterface, ABatchRunHandsOutItsWords) {
    Component c;
    Page page;
    // Letters 30 wide start 40 apart, leaving gaps of 10, well under the default x gap of 52, so
    // the four strokes form one word.
    for (int32_t i = 0; i < 4; ++i) {
        c.add(page.add(zigzag(i * 40, 0, 30, 40)), 1);
    }
    ClCompleteParams complete{};
    complete.strokes = page.set();
    // The first batch call only groups the strokes and reports the word count; its 2 in more
    // differs from the 1 and 0 that go with words handed out. The same block must go into the next
    // call, which delivers records 0 to 3.
    ASSERT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_SUCCESS);
    ASSERT_EQ(complete.wordCount, 1u);
    EXPECT_EQ(complete.more, 2);
    ASSERT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_SUCCESS);
    EXPECT_EQ(complete.firstRecord, 0u);
    EXPECT_EQ(complete.lastRecord, 3u);
    EXPECT_EQ(complete.more, 0);
    EXPECT_EQ(CLDataClear(c.instance(), nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(c.instance()->records, nullptr);

    complete = ClCompleteParams{};
    EXPECT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_INVALID_ARGUMENT);
}

TEST(ClusterInterface, LaterBatchCallsHandOutOneWordEach) {
    Component c;
    ClInstance& instance = *c.instance();
    instance.temporalFlag = 1;
    // A finished run: words 0 and 1 on the top line, word 2 on the next.
    const uint16_t words[] = {0, 0, 1, 2, 2};
    const uint16_t lines[] = {0, 0, 0, 1, 1};
    // The array comes from the instance's own heap directory, as the instance takes it over as its
    // run and CLDataClear disposes of it at the end.
    instance.records = static_cast<ClStroke*>(
        MemAllocFromHeapIdDir(&instance.directory, nullptr, 5 * sizeof(ClStroke)));
    ASSERT_NE(instance.records, nullptr);
    instance.recordCount = 5;
    for (int32_t i = 0; i < 5; ++i) {
        instance.records[i].word = words[i];
        instance.records[i].lineOrder = lines[i];
    }
    struct Expected {
        uint32_t first, last;
        int32_t status;
        uint8_t more;
    };
    // The status tells what follows a word, not how it began. Word 0 is followed by word 1 on the
    // same line, hence a new word; word 1 is followed by word 2 on the next line, hence a new
    // line. The last word has no successor and reports a new word with more at 0.
    const Expected expected[] = {
        {0, 1, CL_NEW_WORD, 1}, {2, 2, CL_NEW_LINE, 1}, {3, 4, CL_NEW_WORD, 0}};
    ClCompleteParams complete{};
    // The grouping call that would report the count is skipped here, so the count is filled in by
    // hand. The word index starts at 0 and each call moves it on by one.
    complete.wordCount = 3;
    for (uint32_t w = 0; w < 3; ++w) {
        ASSERT_EQ(CLDataComplete(&instance, &complete, nullptr), REC_SUCCESS);
        EXPECT_EQ(complete.firstRecord, expected[w].first) << w;
        EXPECT_EQ(complete.lastRecord, expected[w].last) << w;
        EXPECT_EQ(complete.status, expected[w].status) << w;
        EXPECT_EQ(complete.more, expected[w].more) << w;
        EXPECT_EQ(complete.wordIndex, w + 1);
    }
    EXPECT_EQ(CLDataComplete(&instance, &complete, nullptr), REC_INVALID_ARGUMENT);  // no word 3
    EXPECT_EQ(CLDataClear(&instance, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(instance.recordCount, 0);
}

// The module exports the eleven entries and nothing else; bound through a
// controller's table the four others answer "not bound".
TEST(ClusterInterface, TheModuleBindsAsTheClusterComponent) {
    void* module = dlopen(VELDRA_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name :
         {"CLInit", "CLTerm", "CLOpen", "CLClose", "CLNew", "CLFree", "CLConfig", "CLDatumAdd",
          "CLDataComplete", "CLDataClear", "CLMetricsSet", "CLTrainDataSet"}) {
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    }
    // A null from dlsym means that neither the module nor a library it depends on offers the name.
    // The first three names return in the table below as slots 8, 10 and 13.
    for (const char* name :
         {"CLResetToDefaults", "CLDatumDelete", "CLMetricsGet", "LogPrint", "GetParam"}) {
        EXPECT_EQ(dlsym(module, name), nullptr) << name;
    }
    dlclose(module);

    // Each entry's number equals its position, because calls are routed by slot. Slot 0 names the
    // component, and the function pointers start out null for SvcInit to fill.
    ComponentEntry table[16] = {{0, "cluster", nullptr},
                                {1, "CLInit", nullptr},
                                {2, "CLTerm", nullptr},
                                {3, "CLOpen", nullptr},
                                {4, "CLClose", nullptr},
                                {5, "CLNew", nullptr},
                                {6, "CLFree", nullptr},
                                {7, "CLConfig", nullptr},
                                {8, "CLResetToDefaults", nullptr},
                                {9, "CLDatumAdd", nullptr},
                                {10, "CLDatumDelete", nullptr},
                                {11, "CLDataComplete", nullptr},
                                {12, "CLDataClear", nullptr},
                                {13, "CLMetricsGet", nullptr},
                                {14, "CLMetricsSet", nullptr},
                                {15, "CLTrainDataSet", nullptr}};
    ComponentSpec spec{
        sizeof(ComponentSpec), "cluster", VELDRA_MODULE, "", 0, 0, nullptr, 0, nullptr};
    ComponentSpec* list = &spec;
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, &list};
    RequestBlock init{sizeof(RequestBlock), &setup, nullptr};
    ComponentEntry* bound = nullptr;
    // The 1 here and the 2 given to SvcTerm are the slots of CLInit and CLTerm, so reordering the
    // table means changing these numbers too.
    ASSERT_EQ(SvcInit(nullptr, &init, &bound, 1, 16, table), REC_SUCCESS);
    ASSERT_NE(init.output, nullptr);
    for (const uint16_t slot : {8, 10, 13}) {
        EXPECT_EQ(SvcRoute(init.output, nullptr, table, slot), REC_NOT_BOUND) << slot;
    }
    // Bound: the entry itself refuses a call without a request.
    EXPECT_NE(SvcRoute(init.output, nullptr, table, 15), REC_NOT_BOUND);
    EXPECT_EQ(SvcTerm(init.output, nullptr, table, 2), REC_SUCCESS);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
