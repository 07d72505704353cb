// Window centres per second through splice, project and score for a model of
// realistic size, against scoring every prototype; projection against a plain
// dense matrix-vector product; and the heap bytes one instance takes.
#include <benchmark/benchmark.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

#include "recognition/engine/projection/Project.h"
#include "recognition/engine/projection/Splice.h"
#include "recognition/engine/scoring/GaussScore.h"
#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/ScoringModels.h"
#include "recognition/runtime/MemTesting.h"

namespace {

// Has to agree with the eight indices the constructor gives setCodebooks, and may not exceed
// MAX_CODEBOOKS, the length of matrixRows.
constexpr uint16_t kCodebooks = 8;
constexpr uint16_t kPrototypes = 1000;
constexpr uint16_t kNodes = 50;
// Rows of a projection matrix and dimension of a prototype at once: DistAllProt compares projected
// vectors with the prototypes, so the two have to be the same number.
constexpr uint16_t kDim = 20;
constexpr uint16_t kConsiderTop = 3;
constexpr int kFrames = 60;

// A word's worth of frames through eight codebooks of every feature type.
struct Pipeline {
    zoq::test::EngineFixture engine;
    std::vector<zoq::test::PrototypeModel> models;
    std::vector<std::vector<int16_t>> matrices;
    std::array<int16_t*, MAX_CODEBOOKS> matrixRows{};
    ProjectionModel projection{};
    GaussModel gauss{};

    Pipeline() {
        engine.settings().halfWin = 4;
        engine.setCodebooks({0, 1, 2, 3, 4, 5, 6, 7});
        // The loop below reads spliceSize for the column count of each matrix, so the sizes are
        // set first, once halfWin and the codebooks are in place.
        SpliceSetSizes(&engine.settings());
        // A fixed seed gives each run the same matrices, so timings of two builds can be compared.
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> entry(-300, 300);
        for (uint16_t c = 0; c < kCodebooks; ++c) {
            const uint16_t cols = engine.settings().spliceSize[c];
            // Stored row by row, kDim rows of cols entries; BM_DenseProduct finds row r at r x
            // cols.
            auto& m = matrices.emplace_back(size_t(kDim) * cols);
            for (int16_t& v : m) {
                v = static_cast<int16_t>(entry(random));
            }
            // The address stays good while matrices grows: moving an inner vector hands over its
            // buffer instead of copying it.
            matrixRows[c] = m.data();
            projection.rows[c] = kDim;
            projection.cols[c] = cols;
            models.push_back(zoq::test::randomModel(c + 1, kPrototypes, kDim, kNodes));
        }
        // Points into this object, so a Pipeline has to stay where it was built; a copy would
        // still refer to the first object's array.
        projection.ppProjectionMatrix = matrixRows.data();
        // A loop of its own, after models has stopped growing: a reallocation would otherwise move
        // the elements whose views were already taken.
        for (uint16_t c = 0; c < kCodebooks; ++c) {
            gauss.codebooks[c] = models[c].view();
        }
        gauss.considerTop = kConsiderTop;
        std::vector<int32_t> points;
        std::vector<int16_t> centres;
        for (int i = 0; i < kFrames; ++i) {
            // The remainders spread the points over a 500 by 300 area without a random source:
            // point 14 lies at (518 mod 500, 742 mod 300) = (18, 142). Each point is its own
            // window centre, which makes kFrames centres.
            points.push_back(i * 37 % 500);
            points.push_back(i * 53 % 300);
            centres.push_back(static_cast<int16_t>(i));
        }
        engine.addStroke(points, centres);
    }

    // Makes the stages' instance data in the order in which run() uses them; clear() and free() go
    // through the stages in reverse.
    void newInstance() {
        SpliceNew(nullptr, &engine.instance());
        ProjectNew(&engine.settings(), nullptr, &engine.instance());
        PrFrameGivGaussNew(&engine.settings(), nullptr, &engine.instance());
    }
    // Each stage works on what the one before left in the slot: spliced vectors, then projected
    // ones, then scores. The order is therefore fixed, and newInstance() has to come first.
    void run() {
        SpliceOperate(&engine.settings(), 0, &engine.instance());
        ProjectOperate(&projection, &engine.settings(), &engine.instance());
        PrFrameGivGaussOperate(&gauss, &engine.settings(), &engine.instance());
    }
    // Drops the results of one run() but keeps the instance, so run() can follow again without
    // newInstance().
    void clear() {
        PrFrameGivGaussDataClear(&engine.settings(), nullptr, &engine.instance());
        ProjectDataClear(&engine.instance(), &engine.settings());
        SpliceDataClear(&engine.instance(), nullptr);
    }
    void free() {
        PrFrameGivGaussFree(nullptr, nullptr, &engine.instance());
        ProjectFree(nullptr, &engine.settings(), nullptr, &engine.instance());
        SpliceFree(nullptr, &engine.instance());
    }
};

void BM_SpliceProjectScore(benchmark::State& state) {
    Pipeline pipeline;
    pipeline.newInstance();
    for ([[maybe_unused]] auto _ : state) {
        // Both calls are timed, so the figure includes taking and giving back the stroke's memory
        // as well as the arithmetic.
        pipeline.run();
        pipeline.clear();
    }
    pipeline.free();
    // One item is a window centre through all eight codebooks, not a centre and codebook pair; the
    // other timings count the same way and can be compared directly.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SpliceProjectScore);

// The same frames scored against all N prototypes of every codebook.
void BM_BruteForceScore(benchmark::State& state) {
    Pipeline pipeline;
    pipeline.newInstance();
    // Run once outside the timed loop, just to leave the projected vectors in the slot.
    pipeline.run();
    WordSlot& slot = pipeline.engine.slot();
    // The list holds 0 to 999 in order, which makes DistAllProt visit each prototype, where the
    // tree would hand it a short list.
    std::vector<uint16_t> all(kPrototypes);
    for (uint16_t p = 0; p < kPrototypes; ++p) {
        all[p] = p;
    }
    std::vector<int32_t> distances(kPrototypes);
    for ([[maybe_unused]] auto _ : state) {
        for (uint16_t c = 0; c < kCodebooks; ++c) {
            const CodebookPrototypes& m = pipeline.gauss.codebooks[c];
            for (int j = 0; j < kFrames; ++j) {
                // One iteration computes 60 x 8 x 1000 = 480000 distances. DoNotOptimize keeps the
                // compiler from dropping calls whose result nobody reads.
                benchmark::DoNotOptimize(DistAllProt(slot.projects[0][c][j].projvec, m.biases,
                                                     m.ppCenters, m.ppWeights, distances.data(),
                                                     kPrototypes, all.data(), kDim));
            }
        }
    }
    pipeline.free();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BruteForceScore);

// The tree's work alone for the same frames: candidates and their distances,
// without the frame records the stage allocates.
void BM_TreeScore(benchmark::State& state) {
    Pipeline pipeline;
    pipeline.newInstance();
    pipeline.run();
    WordSlot& slot = pipeline.engine.slot();
    std::vector<uint16_t> list(kPrototypes);
    // Work space for ComputeProtList, made once so that its allocation is not timed; the same
    // array goes into each call without a reset in between.
    std::vector<uint8_t> seen(kPrototypes);
    std::vector<int32_t> distances(kPrototypes);
    uint64_t candidates = 0;
    for ([[maybe_unused]] auto _ : state) {
        for (uint16_t c = 0; c < kCodebooks; ++c) {
            const CodebookPrototypes& m = pipeline.gauss.codebooks[c];
            for (int j = 0; j < kFrames; ++j) {
                const int32_t* v = slot.projects[0][c][j].projvec;
                uint16_t count = 0;
                ComputeProtList(&m, kConsiderTop, v, list.data(), &count, seen.data());
                candidates += count;
                benchmark::DoNotOptimize(DistAllProt(v, m.biases, m.ppCenters, m.ppWeights,
                                                     distances.data(), count, list.data(), kDim));
            }
        }
    }
    pipeline.free();
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Average length of the candidate list per call, to be set against the 1000 prototypes that
    // BM_BruteForceScore visits.
    state.counters["candidates"] =
        double(candidates) / double(state.iterations() * kFrames * kCodebooks);
}
BENCHMARK(BM_TreeScore);

void BM_ProjectOnly(benchmark::State& state) {
    Pipeline pipeline;
    pipeline.newInstance();
    // Splicing happens once, before the timing. ProjectDataClear in the loop drops the projected
    // vectors, while the splices stay for the next iteration.
    SpliceOperate(&pipeline.engine.settings(), 0, &pipeline.engine.instance());
    for ([[maybe_unused]] auto _ : state) {
        ProjectOperate(&pipeline.projection, &pipeline.engine.settings(),
                       &pipeline.engine.instance());
        ProjectDataClear(&pipeline.engine.instance(), &pipeline.engine.settings());
    }
    pipeline.free();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ProjectOnly);

// A plain R x C product over the same spliced vectors.
void BM_DenseProduct(benchmark::State& state) {
    Pipeline pipeline;
    pipeline.newInstance();
    SpliceOperate(&pipeline.engine.settings(), 0, &pipeline.engine.instance());
    WordSlot& slot = pipeline.engine.slot();
    std::vector<int64_t> out(kDim);
    for ([[maybe_unused]] auto _ : state) {
        for (uint16_t c = 0; c < kCodebooks; ++c) {
            const uint16_t cols = pipeline.projection.cols[c];
            for (int j = 0; j < kFrames; ++j) {
                const int32_t* v = slot.splices[0][c][j].splvec;
                for (uint16_t r = 0; r < kDim; ++r) {
                    int64_t sum = 0;
                    const int16_t* row = pipeline.matrices[c].data() + size_t(r) * cols;
                    for (uint16_t k = 0; k < cols; ++k) {
                        // Widened before multiplying: a 16-bit entry times a 32-bit value does not
                        // fit 32 bits.
                        sum += int64_t{row[k]} * v[k];
                    }
                    out[r] = sum;
                }
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    pipeline.free();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DenseProduct);

// Heap bytes an instance holds after one stroke of kFrames window centres.
void BM_InstanceHeapBytes(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        // Read before the Pipeline exists, so the difference also counts what building the
        // Pipeline takes from the same allocator, besides the instance's own data.
        const int64_t before = MemTestSetSystemBudget(-1);
        Pipeline pipeline;
        pipeline.newInstance();
        pipeline.run();
        state.counters["heap_bytes"] = double(MemTestSetSystemBudget(-1) - before);
        pipeline.free();
    }
}
// The result is a size and not a time, so one pass is enough.
BENCHMARK(BM_InstanceHeapBytes)->Iterations(1);

}  // namespace
