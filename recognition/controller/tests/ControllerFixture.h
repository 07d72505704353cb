/*
 * Drives the recognition entry points through a whole life cycle for tests derived from it. SetUp
 * gives each test fresh control records and four component specs, which the test may change before
 * start() runs init(), open() and newInstance(). That order is fixed, since each call needs the
 * handle from the one before. setup() turns the string-based specs into the pointer structures the
 * entry points take, and the members own everything these point to. TearDown undoes the calls in
 * reverse.
 */
#pragma once

// A controller over the "search" and "cluster" doubles and the real word-list
// and word-grammar modules, configured as the front end would.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/controller/Braska.h"
#include "recognition/controller/tests/doubles/DoubleControl.h"

namespace zoq::rec::test {

// A loaded double, kept loaded for the test so that its control record
// lives as long as the test does.
template <typename Control>
Control* doubleControl(const char* path, const char* entry) {
    // The module is never closed, so a later load of the same path in this process finds the same
    // module and its old state. SetUp therefore overwrites the control records each time.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    auto* get = reinterpret_cast<Control* (*)()>(dlsym(module, entry));
    return get != nullptr ? get() : nullptr;
}

// A stroke the front end would hand in: points as x, y pairs.
struct TestStroke {
    // The datum points into this object's own vector, so a copied TestStroke would still refer to
    // the source's points. Adding a stroke rescales its points in place unless the resolution is
    // 254, which is why that is the default. An odd last value is not counted as a point.
    explicit TestStroke(std::vector<int32_t> xy, int32_t resolution = 254) : points(std::move(xy)) {
        datum.size = sizeof(StrokeDatum);
        datum.resolution = resolution;
        datum.pointCount = static_cast<uint32_t>(points.size() / 2);
        datum.points = points.data();
    }
    std::vector<int32_t> points;
    StrokeDatum datum{};
};

class ControllerFixture : public ::testing::Test {
protected:
    // Some tests call TearDown() and SetUp() again in mid-test, so whatever an earlier round left
    // in the lists is cleared here.
    void SetUp() override {
        search_ = doubleControl<SearchControl>(SEARCH_DOUBLE, "SearchDoubleControl");
        cluster_ = doubleControl<ClusterControl>(CLUSTER_DOUBLE, "ClusterDoubleControl");
        // A fatal failure leaves SetUp before the null pointer is used below. The test body is
        // then skipped, but TearDown still runs and finds null handles.
        ASSERT_NE(search_, nullptr);
        ASSERT_NE(cluster_, nullptr);
        specs_.clear();
        events_.clear();
        attributes_.clear();
        installRoot_.reset();
        *search_ = SearchControl{};
        *cluster_ = ClusterControl{};
        // Set after the records are reset, because the assignment overwrites this pointer too.
        // Both doubles share one list, which keeps the order of events between them.
        search_->events = &events_;
        cluster_->events = &events_;
        // "WordList.dll" and "WordGrammar.dll" are found in the build's lib/.
        const auto root = std::filesystem::path(WORD_LIST_MODULE).parent_path().parent_path();
        // The root is two levels above the module: a module in build/lib gives build.
        installRoot_.emplace("ZOQ_INSTALL_ROOT", root.string());
        component("search", SEARCH_DOUBLE);
        component("cluster", CLUSTER_DOUBLE);
        component("wordlist", "WordList.dll");
        component("wordgrammar", "WordGrammar.dll");
    }

    // Instances go first, then the open handle, then the controller, as each was made from the
    // next. Clearing the handles afterwards lets a second call do nothing instead of freeing
    // twice.
    void TearDown() override {
        for (void* instance : instances_) {
            REFree(instance, nullptr, nullptr);
        }
        if (open_ != nullptr) {
            REClose(open_, nullptr, nullptr);
        }
        if (controller_ != nullptr) {
            RETerm(controller_);
        }
        instances_.clear();
        instance_ = nullptr;
        open_ = nullptr;
        controller_ = nullptr;
    }

    struct Spec {
        std::string name;
        std::string module;
        std::string dataDir;
        std::vector<std::string> compAttrs;
    };

    // The reference points into specs_ and holds only until the next component() call, which may
    // move the elements. Use it at once.
    Spec& component(const std::string& name, const std::string& module) {
        specs_.push_back(Spec{name, module, "", {}});
        return specs_.back();
    }
    // Gives the first spec of that name, or null. Changes made through it take effect at the next
    // setup(), so they belong before start().
    Spec* spec(const std::string& name) {
        for (Spec& s : specs_) {
            if (s.name == name) {
                return &s;
            }
        }
        return nullptr;
    }

    // The set-up information over the specs and attributes as they stand.
    SetupInfo* setup() {
        // Everything is rebuilt on each call, and init() and open() both call it. The pointers
        // lead into the members, so the result holds only until the next call or a change to
        // specs_ or attributes_.
        built_.clear();
        builtSpecs_.clear();
        specPointers_.clear();
        attributePointers_.clear();
        for (std::string& a : attributes_) {
            attributePointers_.push_back(a.data());
        }
        builtSpecs_.reserve(specs_.size());
        for (Spec& s : specs_) {
            // When built_ grows, its inner vectors move but their buffers do not, so the
            // items.data() stored in earlier specs stays valid.
            auto& items = built_.emplace_back();
            for (std::string& item : s.compAttrs) {
                items.push_back(item.data());
            }
            builtSpecs_.push_back(ComponentSpec{
                sizeof(ComponentSpec), s.name.c_str(), s.module.c_str(), s.dataDir.c_str(), 0,
                static_cast<uint32_t>(items.size()), items.data(), 0, nullptr});
        }
        // Addresses are taken in a second pass, once builtSpecs_ has stopped growing.
        for (ComponentSpec& s : builtSpecs_) {
            specPointers_.push_back(&s);
        }
        setup_ = SetupInfo{sizeof(SetupInfo), static_cast<uint32_t>(attributePointers_.size()),
                           attributePointers_.data(), static_cast<uint32_t>(specPointers_.size()),
                           specPointers_.data()};
        return &setup_;
    }

    int32_t init() {
        RequestBlock request{sizeof(RequestBlock), setup(), nullptr};
        const int32_t status = REInit(nullptr, &request, nullptr);
        // The output starts as null and is stored whatever the status, so a failed call that sets
        // nothing leaves TearDown nothing to end.
        controller_ = request.output;
        return status;
    }

    int32_t open() {
        RequestBlock request{sizeof(RequestBlock), setup(), nullptr};
        const int32_t status = REOpen(controller_, &request, nullptr);
        open_ = request.output;
        return status;
    }

    // Initialises, opens and makes an instance; the attributes are
    // "name=value" items of the instance.
    void start(std::vector<std::string> instanceAttributes = {}) {
        // The ASSERT macros need a function returning void, so callers learn of a failure from the
        // test result and not from a status.
        ASSERT_EQ(init(), REC_SUCCESS);
        ASSERT_EQ(open(), REC_SUCCESS);
        instance_ = newInstance(std::move(instanceAttributes));
        ASSERT_NE(instance_, nullptr);
    }

    void* newInstance(std::vector<std::string> attributes = {}) {
        // The texts and pointer arrays of all instances are kept in members. Growth of the outer
        // vectors leaves the inner buffers in place, so earlier instances' pointers stay valid.
        instanceAttributes_.push_back(std::move(attributes));
        auto& texts = instanceAttributes_.back();
        auto& pointers = instancePointers_.emplace_back();
        for (std::string& t : texts) {
            pointers.push_back(t.data());
        }
        auto& info = instanceSetups_.emplace_back(SetupInfo{sizeof(SetupInfo),
                                                            static_cast<uint32_t>(pointers.size()),
                                                            pointers.data(), 0, nullptr});
        RENewRequest request{sizeof(RENewRequest), nullptr, &info};
        if (RENew(open_, &request, nullptr) != REC_SUCCESS) {
            return nullptr;
        }
        // Only instances that were really made are listed for TearDown. The current instance_ is
        // left alone; start() sets it.
        instances_.push_back(request.output);
        return request.output;
    }

    int32_t freeInstance(void* instance) {
        // Taken off the list first, so that TearDown does not free it again.
        std::erase(instances_, instance);
        return REFree(instance, nullptr, nullptr);
    }

    int32_t add(TestStroke& stroke, void* instance = nullptr) {
        REDatumRequest request{0, 0, &stroke.datum, -1};
        return REDatumAdd(instance != nullptr ? instance : instance_, &request);
    }

    // Adds strokes of two points each.
    void addStrokes(int count) {
        for (int i = 0; i < count; ++i) {
            TestStroke stroke({10 * i, 0, 10 * i + 5, 5});
            ASSERT_EQ(add(stroke), REC_SUCCESS);
        }
    }

    // Completes in the instance's temporal mode until the status is 0.
    int32_t completeAll() {
        RECompleteRequest request{};
        // One request serves all calls, because it carries the position in the run from call to
        // call. Three segments take four calls in batch mode; a run that has not ended after 100
        // gives -1.
        for (int guard = 0; guard < 100; ++guard) {
            if (int32_t s = REDataComplete(instance_, &request); s != REC_SUCCESS) {
                return s;
            }
            if (request.status == 0) {
                return REC_SUCCESS;
            }
        }
        return -1;
    }

    // Needs instance_, so it comes after start(). The words that LineOffsetComesFromTheMetrics
    // fills with spacing values are all 0 here, so lines add no offset.
    void setMetrics(uint32_t guide = 8) {
        uint32_t metrics[RE_METRICS_WORDS] = {
            RE_METRICS_SIZE, guide, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
        REMetricsRequest request{sizeof(REMetricsRequest), sizeof metrics, 0, metrics};
        ASSERT_EQ(REMetricsSet(instance_, &request), REC_SUCCESS);
    }

    zoq::test::TempDir temp_;
    std::optional<zoq::test::ScopedEnv> installRoot_;
    // Both records live inside the loaded doubles and are not owned here.
    SearchControl* search_ = nullptr;
    ClusterControl* cluster_ = nullptr;
    std::vector<std::string> events_;
    std::vector<std::string> attributes_;
    std::vector<Spec> specs_;
    void* controller_ = nullptr;
    void* open_ = nullptr;
    void* instance_ = nullptr;
    std::vector<void*> instances_;

private:
    std::vector<std::vector<char*>> built_;
    std::vector<ComponentSpec> builtSpecs_;
    std::vector<ComponentSpec*> specPointers_;
    std::vector<char*> attributePointers_;
    SetupInfo setup_{};
    std::vector<std::vector<std::string>> instanceAttributes_;
    std::vector<std::vector<char*>> instancePointers_;
    std::vector<SetupInfo> instanceSetups_;
};

}  // namespace zoq::rec::test
