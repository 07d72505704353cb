// The first phases of a batch run (stroke features and profiles, first-pass
// lines, spacing) over handwritten-like pages of 100, 500 and 2,000 strokes:
// time per page and the bytes the run's pass heap held at its peak. The
// spacing estimate's autocorrelation grows with the square of the page height.
//
// The whole batch run on 500 and 2,000 strokes, with the merge cycles it took,
// its share of a one-second budget for a page's labels and its ratio to the
// on-line mode's total time over the same strokes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/Veldra.h"
#include "recognition/runtime/MemTesting.h"

using namespace zoq::rec::cluster;

namespace {

// With 40 letters a line, 500 strokes make 12 full lines and a half one, and 2,000 make 50.
constexpr int32_t kLettersPerLine = 40;
constexpr int32_t kPitch = 120;

// A component, an open context and an instance for a benchmark.
struct Cluster {
    // Goes through the entries in the order they require: component, context, instance. The null
    // attributes leave the instance with its default word gaps.
    Cluster() {
        CLInit(nullptr, &init, nullptr);
        list = &controller;
        setup = SetupInfo{sizeof(SetupInfo), 0, nullptr, 1, &list};
        open = RequestBlock{sizeof(RequestBlock), &setup, nullptr};
        CLOpen(init.output, &open, nullptr);
        ClNewParams made{sizeof(ClNewParams), nullptr, nullptr};
        CLNew(open.output, &made, nullptr);
        instance = static_cast<ClInstance*>(made.instance);
    }
    // The reverse order is needed, since CLClose refuses while an instance is left and CLTerm
    // while a context is open.
    ~Cluster() {
        CLFree(instance, nullptr, nullptr);
        CLClose(open.output, nullptr, nullptr);
        CLTerm(init.output, nullptr, nullptr);
    }
    // The setup points at this object's own list and controller members, so a copy would refer to
    // the source's and would also release the same handles twice.
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
    // CLOpen takes the data directory only from an entry with exactly this name.
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", "/nonexistent", 0, 0, nullptr, 0, nullptr};
    ComponentSpec* list = nullptr;
    SetupInfo setup{};
    RequestBlock open{};
    ClInstance* instance = nullptr;
};

// Letters 30 wide and 40 high, a word gap after every fifth, lines kPitch apart.
class SyntheticPage {
public:
    explicit SyntheticPage(int32_t strokes) {
        for (int32_t i = 0; i < strokes; ++i) {
            const int32_t line = i / kLettersPerLine;
            const int32_t k = i % kLettersPerLine;
            // Letters in a word are 10 apart and words 70 apart: letter 4 ends at 190 and letter 5
            // starts at 260.
            const int32_t left = 40 * k + 60 * (k / 5);
            const int32_t bottom = 20000 - line * kPitch + (k * 7) % 11;  // a wandering baseline
            // The deque keeps this reference valid, because adding at its end does not move the
            // elements already there.
            std::vector<int32_t>& p = points_.emplace_back();
            // Six legs of six points, going up and down in turn, make a zigzag of 36 points over
            // the letter's box.
            for (int32_t e = 0; e < 6; ++e) {
                for (int32_t s = 0; s < 6; ++s) {
                    p.push_back(left + (e * 6 + s) * 30 / 36);
                    p.push_back(e % 2 == 0 ? bottom + s * 40 / 6 : bottom + 40 - s * 40 / 6);
                }
            }
            ClDatum datum{};
            datum.size = sizeof(ClDatum);
            datum.left = left;
            datum.right = left + 30;
            datum.bottom = bottom;
            datum.top = bottom + 40;
            datum.pointCount = static_cast<int32_t>(p.size() / 2);
            // Taken only after the last push_back, since growth would move the buffer and leave
            // the datum with a stale pointer.
            datum.points = p.data();
            datums_.push_back(datum);
        }
        for (ClDatum& d : datums_) {
            handles_.push_back(&d);
        }
    }
    void* datum(size_t i) { return &datums_[i]; }
    size_t size() const { return datums_.size(); }
    // A fresh stroke set: a run may reorder it.
    MemDirectory strokes() {
        // Restores the original order that an earlier run may have changed. The returned set
        // refers to handles_ itself, so a new call also rearranges sets handed out before.
        for (size_t i = 0; i < datums_.size(); ++i) {
            handles_[i] = &datums_[i];
        }
        MemDirectory set{};
        set.count = static_cast<uint16_t>(handles_.size());
        set.items = handles_.data();
        return set;
    }

private:
    std::deque<std::vector<int32_t>> points_;
    std::deque<ClDatum> datums_;
    std::vector<void*> handles_;
};

void FirstPhases(benchmark::State& state) {
    SyntheticPage page(static_cast<int32_t>(state.range(0)));
    RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
    CLInit(nullptr, &init, nullptr);
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", "/nonexistent", 0, 0, nullptr, 0, nullptr};
    ComponentSpec* list = &controller;
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, &list};
    RequestBlock open{sizeof(RequestBlock), &setup, nullptr};
    CLOpen(init.output, &open, nullptr);
    ClNewParams made{sizeof(ClNewParams), nullptr, nullptr};
    CLNew(open.output, &made, nullptr);
    auto* instance = static_cast<ClInstance*>(made.instance);

    int64_t peakPassHeap = 0;
    int32_t lines = 0;
    int32_t rows = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Drops the records of the iteration before, so each run starts from a cleared instance.
        CLDataClear(instance, nullptr, nullptr);
        MemDirectory strokes = page.strokes();
        ClRun run;
        if (ClBeginRun(run, *instance, &strokes) != REC_SUCCESS ||
            ClFirstPhases(run) != REC_SUCCESS) {
            state.SkipWithError("the run failed");
            break;
        }
        // Read once with the run's memory still held and once after ClEndRun; the difference is
        // what that run gave back.
        const int64_t held = MemTestSetSystemBudget(-1);
        ClEndRun(run);
        peakPassHeap = held - MemTestSetSystemBudget(-1);
        lines = run.lineCount;
        // Both edge rows belong to the page, hence the 1.
        rows = run.page.top - run.page.bottom + 1;
        // Uses the result so that the compiler cannot discard the work that produced it.
        benchmark::DoNotOptimize(run.spacing);
    }
    state.counters["pass_heap_bytes"] = static_cast<double>(peakPassHeap);
    state.counters["first_pass_lines"] = lines;
    state.counters["page_rows"] = rows;

    CLFree(instance, nullptr, nullptr);
    CLClose(open.output, nullptr, nullptr);
    CLTerm(init.output, nullptr, nullptr);
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void WholeRun(benchmark::State& state) {
    SyntheticPage page(static_cast<int32_t>(state.range(0)));
    Cluster cluster;
    ClInstance* instance = cluster.instance;
    // CLMetricsSet keeps the pointer, so this array has to stay in scope for the runs below. Its
    // fifteen 32-bit values are the 60 bytes given as the size.
    int32_t metrics[15] = {60, 8, 0, 0, 0, 100, 0, 0, 0, 120, 0, 0, 0, 0, 0};
    ClMetricsParams set{16, 60, 0, metrics};
    CLMetricsSet(instance, &set, nullptr);

    // The on-line mode over the same strokes, for the ratio.
    constexpr int kOnlineRounds = 5;
    const auto onlineStart = std::chrono::steady_clock::now();
    // Five rounds are averaged to steady a short measurement, and each starts with cleared data.
    for (int round = 0; round < kOnlineRounds; ++round) {
        CLDataClear(instance, nullptr, nullptr);
        for (size_t i = 0; i < page.size(); ++i) {
            // The zeroed block leaves temporalMode at 0, which sends each stroke through the
            // on-line path.
            ClDatumParams params{};
            params.datum = page.datum(i);
            CLDatumAdd(instance, &params, nullptr);
        }
        ClCompleteParams complete{};
        CLDataComplete(instance, &complete, nullptr);
    }
    const double online = seconds(std::chrono::steady_clock::now() - onlineStart) / kOnlineRounds;

    int32_t cycles = 0;
    int32_t words = 0;
    double batch = 0;
    int64_t runs = 0;
    for ([[maybe_unused]] auto _ : state) {
        CLDataClear(instance, nullptr, nullptr);
        MemDirectory strokes = page.strokes();
        // This clock starts after the clearing and the rebuilding of the stroke set, so the
        // counters leave both out, while the library's own time for an iteration includes them.
        const auto start = std::chrono::steady_clock::now();
        ClRun run;
        int32_t status = ClBeginRun(run, *instance, &strokes);
        if (status == REC_SUCCESS) {
            status = ClFirstPhases(run);
        }
        // Line phases run only when a spacing was found. Without one the run goes straight to the
        // word phases, whose second argument tells them so.
        if (status == REC_SUCCESS && run.spacing.spacingClass != CL_SPACING_UNDETERMINED) {
            status = ClLinePhases(run);
        }
        if (status == REC_SUCCESS) {
            status = ClWordPhases(run, run.spacing.spacingClass == CL_SPACING_UNDETERMINED, false);
        }
        // Ends the run on failure as well, before the status is tested, and counts towards the
        // measured time.
        ClEndRun(run);
        batch += seconds(std::chrono::steady_clock::now() - start);
        ++runs;
        if (status != REC_SUCCESS) {
            state.SkipWithError("the run failed");
            break;
        }
        cycles = run.mergeCycles;
        words = run.wordCount;
    }
    // Guards the division when no run was completed.
    const double perRun = runs == 0 ? 0 : batch / static_cast<double>(runs);
    state.counters["merge_cycles"] = cycles;
    state.counters["words"] = words;
    // Seconds per run divided by a budget of one second is the same number, so 0.25 means a
    // quarter of it.
    state.counters["share_of_1s_budget"] = perRun;
    // A batch run of 0.2 s against 0.004 s on-line gives 50; an on-line time of zero gives 0
    // instead of a division by zero.
    state.counters["ratio_to_online"] = online > 0 ? perRun / online : 0;
}

}  // namespace

// Both sizes fit the 16-bit count of the stroke set.
BENCHMARK(WholeRun)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPhases)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
