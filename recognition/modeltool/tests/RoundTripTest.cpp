// The model files the tool writes, read back by the engine's own readers and
// scored by its own arithmetic, against the tool's double log-likelihoods.
// Every comparison is made on the engine's relative scale for that score
// (64 x natural log, the scale of lengths, transitions and the search's frame
// scores) and allows exactly what the rounding of the formats involved adds
// up to, derived beside each test.
//
// The held-out frames are vectors drawn around the prototypes, scored against
// them by the engine's Gaussian distance; those integer scores are the input
// of both sides (the Gaussian format's own rounding has its test in
// ModelBuildTest), so each bound covers the rounding of the file at hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/dmatch/DetailedMatch.h"
#include "recognition/engine/scoring/GaussScore.h"
#include "recognition/engine/search/CharExpansion.h"
#include "recognition/modeltool/ModelWriter.h"
#include "recognition/modeltool/Random.h"

using namespace zoq::modeltool;

namespace {

namespace fs = std::filesystem;

// 256 x log10 units (the tables' and the Gaussian scores') to 64 x ln units,
// exactly; the engine multiplies by 589 / 1024 instead.
const double kTableToRelative = 64.0 * std::log(10.0) / 256.0;
constexpr double kEngineFactor = 589.0 / 1024.0;
// What one step of the engine's log-add table can be off: its entries are
// rounded (1/2), and differences beyond the table add nothing although the
// true sum adds up to 256 log10(1 + 10^(-601/256)) < 0.52.
constexpr double kLogAddStep = 0.52;

constexpr std::size_t kPrototypes = 8;
constexpr std::size_t kDim = 4;
constexpr std::size_t kFenones = 5;  // 0 is kept unused, as in the tool's models
constexpr std::size_t kCandidates = 3;

std::vector<double> logShares(Random& random, std::size_t n) {
    std::vector<double> v(n);
    double sum = 0.0;
    for (double& x : v) {
        x = random.uniform(0.05, 1.0);
        sum += x;
    }
    for (double& x : v) {
        x = std::log(x / sum);
    }
    return v;
}

// A small model of two characters, one lexeme each, with random estimates.
ModelSet smallModel(Random& random) {
    ModelSet m;
    m.characters = "ab";
    m.lexemes = {{0}, {1}};
    for (const auto& [lo, hi] : {std::pair<uint16_t, uint16_t>{2, 6}, {1, 4}}) {
        LengthModel l;
        l.min = lo;
        l.max = hi;
        l.logProbability = logShares(random, std::size_t{hi} - lo + 1);
        m.lengths.push_back(l);
    }
    m.baseforms = {{1, 2, 3, 0}, {4, 2, 0}};
    for (std::size_t f = 0; f < kFenones; ++f) {
        const std::vector<double> t = logShares(random, 3);
        m.transitions.push_back(FenoneTransitions{t[0], t[1], t[2]});
    }
    CodebookModel c;
    c.projection.assign(kDim, std::vector<double>(2 * kDim, 0.0));
    for (std::size_t i = 0; i < kDim; ++i) {
        c.projection[i][i] = 1.0;
    }
    for (std::size_t p = 0; p < kPrototypes; ++p) {
        DiagonalGaussian g;
        for (std::size_t j = 0; j < kDim; ++j) {
            g.mean.push_back(std::round(random.uniform(-300, 300)));
            g.deviation.push_back(random.uniform(20, 120));
        }
        g.weight = 1.0 / kPrototypes;
        c.prototypes.push_back(g);
    }
    TreeNode root;
    root.gaussian = c.prototypes[0];
    for (uint16_t p = 0; p < kPrototypes; ++p) {
        root.leaves.push_back(p);
    }
    c.tree.push_back(root);
    for (std::size_t l = 0; l < 2; ++l) {
        c.logProtGivenLexeme.push_back(logShares(random, kPrototypes));
    }
    c.fenones.push_back(FenoneList{{0}, {0.0}});
    for (std::size_t f = 1; f < kFenones; ++f) {
        FenoneList list;
        for (uint16_t p = 0; p < kPrototypes; ++p) {
            if (random.below(2) == 0) {
                list.prototypes.push_back(p);
            }
        }
        if (list.prototypes.empty()) {
            list.prototypes.push_back(static_cast<uint16_t>(f));
        }
        list.logWeights = logShares(random, list.prototypes.size());
        c.fenones.push_back(list);
    }
    m.codebooks.push_back(c);
    return m;
}

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A held-out frame: its candidate prototypes, best first, and the engine's
// integer Gaussian score (256 log10 units, 0 at a perfect match) of each
// prototype.
struct Frame {
    std::vector<uint16_t> candidates;
    std::vector<int32_t> scores;  // per prototype
};

std::vector<Frame> heldOutFrames(const CodebookModel& c, Random& random, std::size_t count) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        const DiagonalGaussian& near = c.prototypes[random.below(c.prototypes.size())];
        std::vector<int32_t> x;
        for (std::size_t j = 0; j < kDim; ++j) {
            x.push_back(static_cast<int32_t>(
                std::lround(random.normal(near.mean[j], 1.5 * near.deviation[j]))));
        }
        Frame frame;
        for (const DiagonalGaussian& g : c.prototypes) {
            std::vector<int32_t> centre;
            std::vector<int32_t> weights;
            for (std::size_t j = 0; j < kDim; ++j) {
                centre.push_back(static_cast<int32_t>(g.mean[j]));
                weights.push_back(quantise::gaussWeight(g.deviation[j]));
            }
            // Relative to a perfect match: no bias.
            const int32_t distance = GaussDistance(x.data(), centre.data(), weights.data(), 0,
                                                   static_cast<uint16_t>(kDim));
            frame.scores.push_back(-distance / 18);
        }
        std::vector<uint16_t> order(c.prototypes.size());
        std::iota(order.begin(), order.end(), uint16_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](uint16_t a, uint16_t b) { return frame.scores[a] > frame.scores[b]; });
        frame.candidates.assign(order.begin(), order.begin() + kCandidates);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// natural log of sum exp(v) over the values.
double logSum(const std::vector<double>& values) {
    const double high = *std::max_element(values.begin(), values.end());
    double sum = 0.0;
    for (const double v : values) {
        sum += std::exp(v - high);
    }
    return high + std::log(sum);
}

// One stroke of held-out frames laid out as the engine's word slot holds
// them: per frame its candidates, their Gaussian scores and a frame-score
// cache for the search.
class FrameSlot {
public:
    explicit FrameSlot(std::vector<Frame> frames) : frames_(std::move(frames)) {
        const auto count = static_cast<uint16_t>(frames_.size());
        for (Frame& f : frames_) {
            lists_.push_back(f.candidates.data());
            counts_.push_back(static_cast<uint16_t>(f.candidates.size()));
            probs_.push_back(MixedFrameProb{0, static_cast<uint16_t>(f.scores.size()),
                                            f.scores.data(), 0, 0, 0, 0});
            caches_.emplace_back(2, BS_NOT_COMPUTED);
        }
        for (auto& cache : caches_) {
            records_.push_back(MixedFrameProb{0, 2, cache.data(), 0, 0, 0, 0});
        }
        recordPointer_ = records_.data();
        strokeScores_[0][0] = StrokeScores{probs_.data(), counts_.data(), lists_.data(), nullptr};
        winCen_ = count;
        slot_.winCenCounts = &winCen_;
        slot_.scores = strokeScores_;
        slot_.gaussCapacity = 1;
        slot_.mixedFrameProbs = &recordPointer_;
        slot_.charCapacity = 1;
        slot_.strokeInfo.strokeCount = 1;
        slot_.strokeInfo.newestStroke = 0;
        for (uint16_t i = 0; i < count; ++i) {
            dmFrames_.push_back(DMFrame{0, i});
        }
        data_ = DMFrameData{count, dmFrames_.data(), &slot_};
    }
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    WordSlot* slot() { return &slot_; }
    const DMFrameData* data() const { return &data_; }
    const std::vector<Frame>& frames() const { return frames_; }

private:
    std::vector<Frame> frames_;
    std::vector<uint16_t*> lists_;
    std::vector<uint16_t> counts_;
    std::vector<MixedFrameProb> probs_;
    std::vector<std::vector<int32_t>> caches_;
    std::vector<MixedFrameProb> records_;
    MixedFrameProb* recordPointer_ = nullptr;
    StrokeScores strokeScores_[1][MAX_CODEBOOKS]{};
    uint16_t winCen_ = 0;
    WordSlot slot_{};
    std::vector<DMFrame> dmFrames_;
    DMFrameData data_{};
};

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        Random random(23);
        model_ = smallModel(random);
        std::string error;
        ASSERT_TRUE(writeModelFolder(model_, folder_.path(), &error)) << error;
        ASSERT_EQ(MemCreateHeapIdDir(&heaps_), REC_SUCCESS);
        frames_ = heldOutFrames(model_.codebooks[0], random, 12);
    }
    void TearDown() override { MemDestroyHeapIdDir(&heaps_); }

    zoq::test::TempDir folder_;
    ModelSet model_;
    MemDirectory heaps_{};
    std::vector<Frame> frames_;
};

// The lengths the engine reads from a folder's "lxlen.int" for the small
// model's two lexemes: each lexeme's range and its score of every count
// (empty when the engine refuses the image).
struct LengthTable {
    std::vector<uint16_t> min;
    std::vector<uint16_t> max;
    std::vector<std::vector<int32_t>> scores;  // [lexeme][frame count]
};

LengthTable readLengths(const std::filesystem::path& folder) {
    std::vector<uint8_t> image = readBytes(folder / "lxlen.int");
    uint16_t variantCounts[] = {1, 1};
    uint16_t lists[] = {0, 1};
    uint16_t* variantLists[] = {&lists[0], &lists[1]};
    FrameModels characters{};
    characters.charCount = 2;
    characters.modelCount = 2;
    characters.variantCounts = variantCounts;
    characters.variantLists = variantLists;
    WDSettings settings{};
    LengthTable out;
    if (MemCreateHeapIdDir(&settings.heaps) != REC_SUCCESS) {
        return out;
    }
    settings.charModel = &characters;
    const ModelBlock block{image.data(), static_cast<uint32_t>(image.size())};
    if (WDReadLengthRanges(&settings, &block) == REC_SUCCESS) {
        for (std::size_t l = 0; l < 2; ++l) {
            out.min.push_back(settings.lexMin[l]);
            out.max.push_back(settings.lexMax[l]);
            const int32_t* row = settings.lengthScores + l * (settings.maxFrames + 1);
            out.scores.emplace_back(row, row + settings.maxFrames + 1);
        }
    }
    MemDestroyHeapIdDir(&settings.heaps);
    return out;
}

// Every count the engine keeps scores within 1/2 of 64 ln p of the model's.
void expectScoresOfTheModel(const LengthTable& read, const ModelSet& model) {
    for (std::size_t l = 0; l < read.min.size(); ++l) {
        const LengthModel& length = model.lengths[l];
        for (uint16_t n = read.min[l]; n <= read.max[l]; ++n) {
            const double expected = 64.0 * length.logProbability[n - length.min];
            EXPECT_NEAR(read.scores[l][n], expected, 0.5) << "lexeme " << l << ", " << n;
        }
    }
}

// "lxlen": the tool writes 64 ln p rounded to an integer, the converter keeps
// that integer, so each length score is within 1/2 of 64 ln p.
TEST_F(RoundTrip, LexemeLengthScoresAreTheRoundedLogProbabilities) {
    const LengthTable read = readLengths(folder_.path());
    ASSERT_EQ(read.min.size(), model_.lengths.size());
    for (std::size_t l = 0; l < model_.lengths.size(); ++l) {
        EXPECT_EQ(read.min[l], model_.lengths[l].min);
        EXPECT_EQ(read.max[l], model_.lengths[l].max);
    }
    expectScoresOfTheModel(read, model_);
}

// A lexeme drawn from one frame to the most a character may take writes a
// line longer than the converter reads: the model still converts, keeping
// its likely lengths and giving up the least likely ends.
TEST_F(RoundTrip, AWideLengthRangeKeepsItsLikelyLengthsWithinTheConvertersLine) {
    ModelSet model = model_;
    LengthModel& wide = model.lengths[0];
    wide.min = 1;
    wide.max = 120;
    std::vector<double> p;
    for (int n = wide.min; n <= wide.max; ++n) {
        const double z = (n - 40.0) / 12.0;
        p.push_back(std::exp(-0.5 * z * z) + 0.0001);
    }
    const double total = std::accumulate(p.begin(), p.end(), 0.0);
    wide.logProbability.clear();
    for (const double v : p) {
        wide.logProbability.push_back(std::log(v / total));
    }
    zoq::test::TempDir folder;
    std::string error;
    ASSERT_TRUE(writeModelFolder(model, folder.path(), &error)) << error;
    const LengthTable read = readLengths(folder.path());
    ASSERT_EQ(read.min.size(), 2U);
    EXPECT_EQ(read.min[1], model.lengths[1].min);
    EXPECT_EQ(read.max[1], model.lengths[1].max);
    expectScoresOfTheModel(read, model);
    // The likely lengths are all kept, and nothing dropped is likelier than
    // what is kept.
    EXPECT_LE(read.min[0], 15);
    EXPECT_GE(read.max[0], 65);
    const double least = std::min(p[read.min[0] - 1], p[read.max[0] - 1]);
    for (int n = wide.min; n <= wide.max; ++n) {
        if (n < read.min[0] || n > read.max[0]) {
            EXPECT_LE(p[n - 1], least) << n << " frames";
        }
    }
}

// "pgc": the search's frame score of a lexeme, log-add over the frame's
// candidates p of pgc[l][p] + g(p), against ln sum P(p | l) 10^(g(p)/256).
// Each table entry is within 1/2 of 256 log10 P(p | l), and a log-add moves
// by no more than its largest argument does; each of the c - 1 table steps
// adds up to 0.52 (the first from the floor is exact). On the relative scale
// that is 0.5757 (0.5 + 0.52 (c - 1)); the engine's factor 589/1024 is off the
// exact one by 0.00046 per unit of the log-add, and its shift floors (1 more).
TEST_F(RoundTrip, FrameScoresOfThePrototypeTableAgreeWithTheDoubleMixture) {
    int16_t* table = nullptr;
    uint16_t prototypes = 0;
    uint16_t lexemes = 0;
    ASSERT_EQ(ReadPrGaussGivChar(&heaps_, (folder_.path() / "pgc0.int").c_str(), &table,
                                 &prototypes, &lexemes),
              REC_SUCCESS);
    ASSERT_EQ(prototypes, kPrototypes);
    ASSERT_EQ(lexemes, 2);
    int16_t* rows[] = {table, table + kPrototypes};
    FrameModels models{};
    models.modelCount = 2;
    models.streamCount = 1;
    models.streamWeights[0] = 64;  // one codebook of mixture weight 1
    models.ppPrGaussGivChar[0] = rows;
    models.pgcProtCount[0] = prototypes;
    FrameSlot slot(frames_);
    const CodebookModel& codebook = model_.codebooks[0];
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        const Frame& frame = frames_[f];
        for (uint16_t l = 0; l < 2; ++l) {
            std::vector<double> terms;
            double largest = -1e9;
            for (const uint16_t p : frame.candidates) {
                terms.push_back(codebook.logProtGivenLexeme[l][p] +
                                frame.scores[p] * std::log(10.0) / 256.0);
                largest = std::max(largest, double(rows[l][p] + frame.scores[p]));
            }
            const double expected = 64.0 * logSum(terms);
            const double bound = kTableToRelative * (0.5 + kLogAddStep * (kCandidates - 1)) +
                                 (kTableToRelative - kEngineFactor) * std::fabs(largest) + 1.0;
            const int32_t engine =
                BSFrameCharScore(slot.slot(), &models, 0, static_cast<uint16_t>(f), l);
            EXPECT_NEAR(engine, expected, bound) << "frame " << f << ", lexeme " << l;
        }
    }
}

// "fen" and "basf": the detailed match of a lexeme's baseform over frames
// 0..j against the same Viterbi recursion in doubles. A fenone's frame score
// is a log-add over the prototypes it shares with the frame of g(p) + w(p),
// w rounded to 1/2 in 256 log10 units: within 0.5757 (0.5 + 0.52 (m - 1)) +
// 0.00046 |s| + 1 as for the frame scores, m shared prototypes and s the
// log-add. Transitions are rounded to 1/2 on the relative scale. A path over
// n frames takes n frame scores and n stay or move transitions, at most L - 1
// skips (L the baseform's length) and, for its final step, one more frame
// score and transition: the bound adds those up, each frame at its worst.
TEST_F(RoundTrip, DetailedMatchScoresAgreeWithTheDoubleViterbiPass) {
    std::vector<uint8_t> fen = readBytes(folder_.path() / "fen0.int");
    std::vector<uint8_t> basf = readBytes(folder_.path() / "basf.mmf");
    const ModelBlock fenBlock{fen.data(), static_cast<uint32_t>(fen.size())};
    const ModelBlock basfBlock{basf.data(), static_cast<uint32_t>(basf.size())};
    const uint16_t protCounts[] = {kPrototypes};
    DMModel dm{};
    ASSERT_EQ(DMInitialize(&heaps_, &dm, &fenBlock, protCounts, 1, &basfBlock), REC_SUCCESS);
    DMWork work{};
    ASSERT_EQ(AllocateVarsDmatch(&heaps_, &work, kPrototypes, dm.fenoneCount, dm.maxLength),
              REC_SUCCESS);
    const CodebookModel& codebook = model_.codebooks[0];
    const FrameSlot slot(frames_);
    constexpr double kImpossible = -1e300;

    // A fenone against a frame in doubles, and the bound of the engine's form.
    struct Emission {
        double value;
        double bound;
    };
    const auto emission = [&](uint16_t f, const Frame& frame) {
        const FenoneList& list = codebook.fenones[f];
        std::vector<double> terms;
        double largest = -1e9;
        for (std::size_t i = 0; i < list.prototypes.size(); ++i) {
            const uint16_t p = list.prototypes[i];
            if (std::find(frame.candidates.begin(), frame.candidates.end(), p) ==
                frame.candidates.end()) {
                continue;
            }
            terms.push_back(list.logWeights[i] + frame.scores[p] * std::log(10.0) / 256.0);
            largest = std::max(
                largest, frame.scores[p] + std::round(quantise::log10Units(list.logWeights[i])));
        }
        if (terms.empty()) {
            return Emission{double(DM_NO_SHARED_PROTOTYPE), 0.0};  // a constant on both sides
        }
        return Emission{64.0 * logSum(terms),
                        kTableToRelative * (0.5 + kLogAddStep * double(terms.size() - 1)) +
                            (kTableToRelative - kEngineFactor) * std::fabs(largest) + 1.0};
    };
    const auto transition = [&](uint16_t f, int which) {
        const FenoneTransitions& t = model_.transitions[f];
        return 64.0 * (which == 0 ? t.stay : which == 1 ? t.move : t.skip);
    };

    for (std::size_t b = 0; b < model_.baseforms.size(); ++b) {
        const std::vector<uint16_t>& n = model_.baseforms[b];
        const std::size_t L = n.size();
        std::vector<int32_t> engine(frames_.size());
        DMResetCache(&work);
        ASSERT_EQ(ComputeProbDM(&dm, std::vector<int32_t>{64}.data(), slot.data(), 0, 0,
                                static_cast<uint32_t>(frames_.size() - 1), static_cast<uint16_t>(b),
                                engine.data(), &work, 1),
                  REC_SUCCESS);
        for (std::size_t j = 0; j < frames_.size(); ++j) {
            // The engine's recursion, in doubles.
            std::vector<double> V(L, kImpossible);
            std::vector<double> P(L, kImpossible);
            V[0] = 0.0;
            for (std::size_t s = 1; s + 1 < L; ++s) {
                V[s] = transition(n[s - 1], 2) + V[s - 1];
            }
            double bound = 0.5 * double(L - 1);  // the skips
            for (std::size_t frame = 0; frame <= j; ++frame) {
                P = V;
                double worst = 0.0;
                for (std::size_t s = 0; s + 1 < L; ++s) {
                    const Emission here = emission(n[s], frames_[frame]);
                    worst = std::max(worst, here.bound);
                    const double stay = transition(n[s], 0) + here.value + P[s];
                    if (s == 0) {
                        V[0] = stay;
                        continue;
                    }
                    const Emission before = emission(n[s - 1], frames_[frame]);
                    worst = std::max(worst, before.bound);
                    const double move = before.value + P[s - 1] + transition(n[s - 1], 1);
                    const double skip = transition(n[s - 1], 2) + V[s - 1];
                    V[s] = std::max({stay, move, skip});
                }
                bound += worst + 0.5;  // its frame score and transition
            }
            const uint16_t last = n[L - 2];
            const Emission final = emission(last, frames_[j]);
            const double expected = std::max(final.value + P[L - 2] + transition(last, 1),
                                             transition(last, 2) + V[L - 2]);
            bound += final.bound + 0.5;
            EXPECT_NEAR(engine[j], expected, bound) << "baseform " << b << ", frames 0.." << j;
        }
    }
}

}  // namespace
