/*
 * Checks how a component table is bound to a shared module, called through and released again. The
 * fixture builds a configuration of named components, SvcInit finds the one named in slot 0 of the
 * table and loads its module, SvcRoute calls by slot, and SvcTerm unbinds. What the loader really
 * holds is checked separately through isLoaded. Because loaded modules outlive a test object, each
 * test that binds a module also terminates it; otherwise later checks that the module is absent
 * would fail.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/runtime/Binding.h"

namespace zoq::rec::test {
namespace {

// Indexes into the component table. kBeyond is 5, the count init passes by default, so the sixth
// entry lies just outside the bound range although it carries the name of a function the full
// module has.
enum Slot : uint16_t { kName, kInit, kRun, kTerm, kExtra, kBeyond, kSlots };

// Whether the module at `path` is loaded in this process now.
bool isLoaded(const char* path) {
    // RTLD_NOLOAD gives a handle only for a module already in the process, but that handle adds a
    // reference. Without the dlclose the check itself would keep the module loaded.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// A configuration of named components and a component table for one of them.
class Binding : public ::testing::Test {
protected:
    void configure(const std::vector<std::pair<const char*, const char*>>& components,
                   std::vector<char*> attributes = {}) {
        specs_.clear();
        for (auto [name, module] : components) {
            specs_.push_back(
                ComponentSpec{sizeof(ComponentSpec), name, module, "", 0, 0, nullptr, 0, nullptr});
        }
        pointers_.clear();
        // Pointers are taken in a second pass, after the last push_back, because growth of specs_
        // moves its elements and would leave earlier addresses dangling.
        for (ComponentSpec& spec : specs_) {
            pointers_.push_back(&spec);
        }
        // setup_ keeps only the raw address of the array, so the vector has to live in the fixture
        // and not in the parameter. The strings it points to stay with the caller.
        attributes_ = std::move(attributes);
        setup_ = SetupInfo{sizeof(SetupInfo), static_cast<uint32_t>(attributes_.size()),
                           attributes_.data(), static_cast<uint32_t>(pointers_.size()),
                           pointers_.data()};
        // The output starts as null, which lets tests tell whether the module's initialise entry
        // ran.
        request_ = RequestBlock{sizeof(RequestBlock), &setup_, nullptr};
    }
    void name(const char* component) { table_[kName].name = component; }

    int32_t init(uint16_t initSlot = kInit, uint16_t count = kBeyond) {
        return SvcInit(nullptr, &request_, &bound_, initSlot, count, table_);
    }

    ComponentEntry table_[kSlots] = {{0, "search", nullptr},  {1, "RtInit", nullptr},
                                     {2, "RtRun", nullptr},   {3, "RtTerm", nullptr},
                                     {4, "RtExtra", nullptr}, {5, "RtRun", nullptr}};
    std::vector<ComponentSpec> specs_;
    std::vector<ComponentSpec*> pointers_;
    std::vector<char*> attributes_;
    SetupInfo setup_{};
    RequestBlock request_{};
    ComponentEntry* bound_ = nullptr;
    int handle_ = 0;
};

// The wanted component comes second and under another module than the first, so a search that took
// the first entry would load the wrong one.
TEST_F(Binding, BindsByExactNameAndRoutesBySlot) {
    configure({{"cluster", RT_COMP_PARTIAL}, {"search", RT_COMP_FULL}});
    ASSERT_EQ(init(), REC_SUCCESS);
    EXPECT_EQ(bound_, table_);
    EXPECT_NE(request_.output, nullptr);  // the initialise entry ran
    EXPECT_TRUE(isLoaded(RT_COMP_FULL));
    int calls = 0;
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kRun), REC_SUCCESS);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SvcRoute(&handle_, nullptr, table_, kExtra), REC_NOT_BOUND);  // not exported
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kBeyond), REC_NOT_BOUND);  // at the count
    EXPECT_EQ(SvcRoute(&handle_, nullptr, nullptr, kRun), REC_INVALID_ARGUMENT);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, kTerm), REC_SUCCESS);
    EXPECT_FALSE(isLoaded(RT_COMP_FULL));
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kRun), REC_NOT_BOUND);  // unbound again
}

// A missing function leaves only its own slot unbound: RtRun is refused, while RtExtra, further
// down the table, can still be called.
TEST_F(Binding, AModuleLackingANameStillBinds) {
    configure({{"search", RT_COMP_PARTIAL}});
    ASSERT_EQ(init(), REC_SUCCESS);
    int calls = 0;
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kRun), REC_NOT_BOUND);
    EXPECT_EQ(SvcRoute(&handle_, nullptr, table_, kExtra), 42);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, kTerm), REC_SUCCESS);
}

TEST_F(Binding, ComponentsThatCannotBeFoundOrLoadedGive87) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> components;
        const char* component;
    } cases[] = {
        {"no components", {}, "search"},
        {"name differs in case", {{"search", RT_COMP_FULL}}, "Search"},
        {"not configured", {{"cluster", RT_COMP_FULL}}, "search"},
        {"module missing", {{"search", "/nonexistent/libRtCompFull.so"}}, "search"},
        {"no module", {{"search", ""}}, "search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.components);
        name(c.component);
        EXPECT_EQ(init(), REC_INVALID_ARGUMENT);
        // A failed bind must leave no trace, as the same table serves the next case.
        EXPECT_EQ(table_[kName].function, nullptr);
        EXPECT_EQ(request_.output, nullptr);
    }
    EXPECT_FALSE(isLoaded(RT_COMP_FULL));
}

TEST_F(Binding, AnEmptySpecificationEndsTheSearch) {
    configure({{"cluster", RT_COMP_PARTIAL}, {"search", RT_COMP_FULL}});
    // setup_ points at this same array, so the change is seen by SvcInit. The matching component
    // at index 1 is never reached.
    pointers_[0] = nullptr;
    EXPECT_EQ(init(), REC_INVALID_ARGUMENT);
}

// A module given without a directory is looked up under ZOQ_INSTALL_ROOT. The first binding is
// ended before the root changes, so the second attempt starts unbound and finds nothing in the
// empty directory.
TEST_F(Binding, BareNamesResolveOnlyInTheInstallation) {
    configure({{"search", "RtCompFull.dll"}});
    {
        zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", RT_TEST_INSTALL);
        ASSERT_EQ(init(), REC_SUCCESS);
        EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, kTerm), REC_SUCCESS);
    }
    zoq::test::TempDir elsewhere;
    zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", elsewhere.path().string());
    EXPECT_EQ(init(), REC_INVALID_ARGUMENT);  // built beside, but not installed here
}

TEST_F(Binding, InitialiseSlotZeroCallsNothing) {
    configure({{"search", RT_COMP_FULL}});
    // Slot 0 holds the component's name, so passing it as the initialise slot means there is no
    // entry to call; the functions are bound all the same.
    ASSERT_EQ(init(0), REC_SUCCESS);
    EXPECT_EQ(request_.output, nullptr);
    EXPECT_NE(table_[kInit].function, nullptr);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, 0), REC_SUCCESS);  // slot 0: only unloads
    EXPECT_FALSE(isLoaded(RT_COMP_FULL));
}

// The status of a failing initialise entry reaches the caller, yet the binding stands: slots can
// be routed, and the caller still has to call SvcTerm to unload the module.
TEST_F(Binding, AFailingInitialiseKeepsTheModuleBound) {
    char failing[] = "init=fail";
    configure({{"search", RT_COMP_FULL}}, {failing});
    EXPECT_EQ(init(), REC_WRONG_STATE);
    EXPECT_TRUE(isLoaded(RT_COMP_FULL));
    int calls = 0;
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kRun), REC_SUCCESS);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, kTerm), REC_SUCCESS);
}

TEST_F(Binding, TerminationRules) {
    configure({{"search", RT_COMP_FULL}});
    ASSERT_EQ(init(), REC_SUCCESS);
    EXPECT_EQ(SvcTerm(nullptr, nullptr, table_, kTerm), REC_NO_INSTANCE);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, nullptr, kTerm), REC_INVALID_ARGUMENT);
    int refuse = 1;
    // With a non-null argument the module's terminate entry refuses, and the refusal leaves
    // everything bound. Neither this nor the two rejected calls above may unload anything, since
    // routing and the final termination still have to work.
    EXPECT_EQ(SvcTerm(&handle_, &refuse, table_, kTerm), REC_IN_USE);
    EXPECT_TRUE(isLoaded(RT_COMP_FULL));
    int calls = 0;
    EXPECT_EQ(SvcRoute(&handle_, &calls, table_, kRun), REC_SUCCESS);
    EXPECT_EQ(SvcTerm(&handle_, nullptr, table_, kTerm), REC_SUCCESS);
    EXPECT_FALSE(isLoaded(RT_COMP_FULL));
}

}  // namespace
}  // namespace zoq::rec::test
