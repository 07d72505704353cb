// VORN's own share of a recognition and of an install.
//
// BM_WordThroughVorn sends a 20-stroke word through the interface (add,
// end, process, results, symbols); BM_WordStraightToController sends the
// same requests to the controller itself. Their ratio is what the interface
// adds. BM_Install installs and uninstalls over a realistic recognizer key;
// BM_OneKeyRead opens one key and reads one value, the unit it is measured in.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <optional>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "recognition/controller/tests/doubles/DoubleControl.h"
#include "recognition/penapi/Config.h"
#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/Vorn.h"

namespace {

namespace reg = zoq::platform::registry;
using namespace zoq::rec::vorn;
using zoq::rec::test::ArcSpec;
using zoq::rec::test::ClusterControl;
using zoq::rec::test::SearchControl;
using zoq::rec::test::SegmentSpec;

constexpr int kStrokes = 20;

template <typename T>
T* symbol(void* module, const char* name) {
    return reinterpret_cast<T*>(dlsym(module, name));
}

// A fresh data root whose recognizer key names the test components.
struct Setup {
    zoq::test::TempHome home;
    zoq::test::ScopedEnv installRoot{
        "ZOQ_INSTALL_ROOT",
        std::filesystem::path(WORD_LIST_MODULE).parent_path().parent_path().string()};
    void* braska = dlopen(BRASKA_MODULE, RTLD_NOW | RTLD_LOCAL);
    SearchControl* search = nullptr;
    ClusterControl* cluster = nullptr;

    Setup() {
        writeMissingDefaults();
        reg::RegKey root = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kRootKey);
        const reg::RegKey components =
            root.createSubKey("Recognizers\\Script\\handwriting\\Components");
        components.createSubKey("controller").setString("Module", BRASKA_MODULE);
        components.createSubKey("controller").setString("DataDir", "");
        components.createSubKey("search").setString("Module", SEARCH_DOUBLE);
        components.createSubKey("cluster").setString("Module", CLUSTER_DOUBLE);
        components.createSubKey("wordlist").setString("DataDir", "");
        for (int i = 0; i < 8; ++i) {
            root.createSubKey("Recognizers\\Script\\handwriting\\Attr")
                .setString("Item" + std::to_string(i), "$(VQCURS)/x" + std::to_string(i));
        }
        search = symbol<SearchControl*()>(dlopen(SEARCH_DOUBLE, RTLD_NOW), "SearchDoubleControl")();
        cluster =
            symbol<ClusterControl*()>(dlopen(CLUSTER_DOUBLE, RTLD_NOW), "ClusterDoubleControl")();
    }

    void answerOneWord() {
        SegmentSpec segment;
        segment.arcs.push_back(ArcSpec{0, 1, "word", -5, -5, 0, {}});
        search->segments = {segment};
        search->nextSegment = 0;
        cluster->segments = {{0, kStrokes - 1, 12}};
    }
};

std::vector<POINT> strokePoints(int i) {
    std::vector<POINT> points;
    points.reserve(30);
    for (int p = 0; p < 30; ++p) {
        points.push_back(POINT{100 * i + p * 3, 500 + (p % 7) * 20});
    }
    return points;
}

void BM_WordThroughVorn(benchmark::State& state) {
    Setup setup;
    const HREC hrec = InstallRecognizer(nullptr);
    const std::vector<POINT> points = strokePoints(0);
    for ([[maybe_unused]] auto _ : state) {
        setup.answerOneWord();
        const HRC hrc = CreateCompatibleHRC(0, hrec);
        for (int i = 0; i < kStrokes; ++i) {
            const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, 1, 0};
            AddPenInputHRC(hrc, points.data(), nullptr, 0, &info);
        }
        EndPenInputHRC(hrc);
        while (ProcessHRC(hrc, 0) == 0) {
        }
        HRCRESULT result = 0;
        if (GetResultsHRC(hrc, 0, &result, 1) == 1) {
            SYV symbols[16];
            benchmark::DoNotOptimize(GetSymbolsHRCRESULT(result, 0, symbols, 16));
            DestroyHRCRESULT(result);
        }
        DestroyHRC(hrc);
    }
    UninstallRecognizer(hrec);
}
BENCHMARK(BM_WordThroughVorn);

void BM_WordStraightToController(benchmark::State& state) {
    Setup setup;
    const HREC hrec = InstallRecognizer(nullptr);
    void* open = nullptr;
    ConfigHREC(hrec, 1025, 0, reinterpret_cast<std::intptr_t>(&open));
    auto* reNew = symbol<int32_t(void*, RENewRequest*, void*)>(setup.braska, "RENew");
    auto* reFree = symbol<int32_t(void*, void*, void*)>(setup.braska, "REFree");
    auto* metricsSet = symbol<int32_t(void*, REMetricsRequest*)>(setup.braska, "REMetricsSet");
    auto* datumAdd = symbol<int32_t(void*, REDatumRequest*)>(setup.braska, "REDatumAdd");
    auto* complete = symbol<int32_t(void*, RECompleteRequest*)>(setup.braska, "REDataComplete");
    auto* handlesGet =
        symbol<int32_t(void*, REHandlesRequest*)>(setup.braska, "REResultHandlesGet");
    auto* infoGet = symbol<int32_t(void*, REInfoRequest*)>(setup.braska, "REResultInfoGet");
    auto* handleFree = symbol<int32_t(void*, REFreeRequest*)>(setup.braska, "REResultHandleFree");
    const std::vector<POINT> points = strokePoints(0);
    std::vector<int32_t> xy;
    for (const POINT& p : points) {
        xy.push_back(p.x);
        xy.push_back(65535 - p.y);
    }
    for ([[maybe_unused]] auto _ : state) {
        setup.answerOneWord();
        RENewRequest request{sizeof(RENewRequest), nullptr, nullptr};
        reNew(open, &request, nullptr);
        void* instance = request.output;
        uint32_t metrics[RE_METRICS_WORDS] = {RE_METRICS_SIZE, 16, 0, 1};
        REMetricsRequest set{sizeof(REMetricsRequest), RE_METRICS_SIZE, 0, metrics};
        metricsSet(instance, &set);
        for (int i = 0; i < kStrokes; ++i) {
            StrokeDatum d{};
            d.size = sizeof d;
            d.strokeNumber = static_cast<uint32_t>(i);
            d.resolution = 1000;
            d.secondParam = 10;
            d.pointCount = static_cast<uint32_t>(points.size());
            d.points = xy.data();
            REDatumRequest add{sizeof(REDatumRequest), 0, &d, 0};
            datumAdd(instance, &add);
        }
        RECompleteRequest done{sizeof(RECompleteRequest), 0, 0, 0, 0};
        do {
            complete(instance, &done);
        } while (done.status != 0);
        REHandlesRequest handles{sizeof(REHandlesRequest), 0, nullptr, 0, nullptr};
        handlesGet(instance, &handles);
        std::vector<void*> buffer(handles.capacity / sizeof(void*) + 1);
        handles.buffer = buffer.data();
        handlesGet(instance, &handles);
        if (handles.count > 0) {
            REInfoRequest info{sizeof(REInfoRequest), handles.handles[0], 0, nullptr, nullptr};
            infoGet(open, &info);
            std::vector<uint64_t> block(info.capacity / 8 + 1);
            info.buffer = block.data();
            benchmark::DoNotOptimize(infoGet(open, &info));
            REFreeRequest release{sizeof(REFreeRequest), handles.handles[0]};
            handleFree(open, &release);
        }
        reFree(instance, nullptr, nullptr);
    }
    UninstallRecognizer(hrec);
}
BENCHMARK(BM_WordStraightToController);

void BM_Install(benchmark::State& state) {
    Setup setup;
    for ([[maybe_unused]] auto _ : state) {
        const HREC hrec = InstallRecognizer(nullptr);
        benchmark::DoNotOptimize(hrec);
        UninstallRecognizer(hrec);
    }
}
BENCHMARK(BM_Install);

void BM_OneKeyRead(benchmark::State& state) {
    Setup setup;
    for ([[maybe_unused]] auto _ : state) {
        const reg::RegKey key =
            reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, std::string(kFrontKey) + "\\Current");
        benchmark::DoNotOptimize(key.queryString("User"));
    }
}
BENCHMARK(BM_OneKeyRead);

}  // namespace
