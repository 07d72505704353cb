/*
 * Trains a handwriting recognition model from fonts and word lists and writes it as a folder that
 * the engine can open. Words are rendered as synthetic ink and run through the engine twice, first
 * to learn the projections and then to collect projected frames. From those frames come length
 * models, states, codebooks and transitions, in that order, since each step reads what the one
 * before it left. The parallel arrays of Frames carry the shared state: the fenone of a frame is
 * first set by an even split and then rewritten by the Viterbi passes of codebook 0, so later
 * codebooks and the transitions see the new alignment. Random draws come from streams named by
 * seed, recipe and task, so one task's draws do not shift another's.
 */
#include "recognition/modeltool/ModelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>

#include "platform/fs/AtomicFile.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/features/Features.h"
#include "recognition/modeltool/Allographs.h"
#include "recognition/modeltool/CharNgramTable.h"
#include "recognition/modeltool/ClassLanguageModel.h"
#include "recognition/modeltool/EngineSession.h"
#include "recognition/modeltool/Estimation.h"
#include "recognition/modeltool/GapModelTrainer.h"
#include "recognition/modeltool/LexemeShares.h"
#include "recognition/modeltool/ModelStamp.h"
#include "recognition/modeltool/ModelWriter.h"
#include "recognition/modeltool/Notice.h"
#include "recognition/modeltool/OutlineFont.h"

namespace zoq::modeltool {

namespace {

// Punctuation that may become a model character. A listed character still has to be drawn by every
// training font, see modelCharacters.
constexpr std::string_view LABEL_PUNCTUATION = "'.,-/:()&?!";
// Feature codes of the codebooks, in order: the standard features, then
// slope and curvature.
constexpr uint16_t FEATURE_CODES[] = {0, 1, 2, 3, 4, 5, 6, 7};
// Neighbouring frames spliced in on each side. A feature of 4 values would give 4 * (2 * 3 + 1) =
// 28 spliced values, and the identity projection of the first pass has to have exactly that size.
constexpr uint16_t HALF_WINDOW = 3;
constexpr uint16_t PROJECTED_DIM = 12;
// The projected values' deviation per dimension: large enough that the
// engine's integers keep the detail, small enough that the scorer's
// products stay far from 32 bits.
constexpr double PROJECTED_DEVIATION = 100.0;
constexpr double MAX_EIGEN_ENTRY = 3.99;
// Caps on what the covariance and k-means steps read; subsample spreads the chosen rows over the
// whole set. Counting prototypes still goes over every frame.
constexpr std::size_t MAX_PCA_FRAMES = 100000;
constexpr std::size_t MAX_KMEANS_FRAMES = 60000;
constexpr int KMEANS_ITERATIONS = 10;
// Prototype deviations are at least this share of the data's.
constexpr double MIN_DEVIATION_SHARE = 0.05;
// Posteriors kept per frame and prototypes kept per fenone.
constexpr std::size_t POSTERIORS_KEPT = 8;
constexpr std::size_t FENONE_PROTOTYPES = 8;
// Frames whose posteriors are computed together, across the threads.
constexpr std::size_t POSTERIOR_BLOCK = 1U << 15;
// Added to each prototype's count before dividing, so that no share is zero and a fenone without
// frames gets equal shares.
constexpr double PGC_SMOOTHING = 0.1;
// Reached at a median length of 17 frames: 17 / 3 rounds to 6, while 16 / 3 rounds to 5.
constexpr uint16_t MAX_STATES = 6;
constexpr uint16_t MOST_FRAMES = 120;
// Set aside before staying and moving on divide the remaining 0.98, see estimateTransitions.
constexpr double SKIP_PROBABILITY = 0.02;
// A synthetic token for every this many training words.
constexpr uint32_t WORDS_PER_TOKEN = 8;
// The words of each rarer list taken as this much less likely than those of
// the list before: the lists are cut by word frequency, but the test words
// are drawn evenly from the dictionary, so a steeper fall is not measured.
constexpr double TIER_RATIO = 0.5;
// Where the stages of a build end, as shares of the whole.
constexpr double SHARE_SPLICED = 0.01;
constexpr double SHARE_PCA = 0.012;
constexpr double SHARE_PROJECTED = 0.08;
constexpr double SHARE_CLUSTERED = 0.98;
constexpr double SHARE_WRITTEN = 0.985;
constexpr double SHARE_DICTIONARY = 0.99;
constexpr double SHARE_LANGUAGE = 0.995;
// Within a codebook, the k-means' share; counting takes the rest.
constexpr double SHARE_KMEANS = 0.03;
// Synthetic pages for the gap model: one per this many training words, and
// enough for the clustering's minimum of gaps.
constexpr std::size_t WORDS_PER_PAGE = 100;
constexpr std::size_t FEWEST_GAP_PAGES = 40;

using Progress = std::function<void(double, std::string_view)>;

// One text to be written in one font. The ink is not stored: renderSample makes it again from the
// stream index, so both passes over the frames see the same strokes for the same sample.
struct Sample {
    std::string text;
    std::size_t font = 0;
    uint64_t stream = 0;  // the index its random stream is named by
};

// Entry f of lexeme, fenone, position, span and occurrence, and row f of each codebook's values,
// describe the same frame. Code that adds, drops or reorders frames has to do so in all of them
// together.
struct Frames {
    std::vector<Samples> values;                 // per codebook
    std::vector<uint16_t> lexeme;                // per frame
    std::vector<uint16_t> fenone;                // per frame, after states are known
    std::vector<uint16_t> position;              // per frame: its place within its character
    std::vector<uint16_t> span;                  // per frame: its character's frame count
    std::vector<std::vector<uint32_t>> lengths;  // per lexeme, frame counts seen
    // Per frame: the written character it belongs to, numbered over all
    // samples (a character's frames need not be adjacent: delayed strokes).
    std::vector<uint32_t> occurrence;
    // Counts characters that got no frames too, so some occurrence numbers have no frames; realign
    // skips those.
    uint32_t occurrences = 0;
};

// Draws from the sample's own stream in a fixed order: writer ranges, then style, then the
// rendering. An added or moved draw changes all the ink after it. The result is empty when the
// text could not be rendered, and collect passes over such a sample.
std::optional<Ink> renderSample(const Recipe& recipe, const BuildInputs& inputs,
                                const Sample& sample) {
    Random random =
        Random::forTask(recipe.seed, recipe.name, "ink-" + std::to_string(sample.stream));
    WriterStyle style = trainingWriters(recipe, random).draw(random);
    // Set after the draw, so the font decides whether letters are joined, whatever the drawn style
    // says.
    style.joinLetters = isScriptFont(inputs.fontNames[sample.font]);
    return renderText(sample.text, inputs.fonts[sample.font], style, random, 1000, 3000);
}

// Makes the repeated training words first and then the synthetic tokens. Font choices and tokens
// share one random stream, so a change to samplesPerWord also changes every token after it.
std::vector<Sample> trainingSamples(const Recipe& recipe, const BuildInputs& inputs) {
    Random random = Random::forTask(recipe.seed, recipe.name, "training-samples");
    std::vector<Sample> out;
    uint64_t stream = 0;
    const std::vector<uint32_t>& weights = recipe.fontWeights;
    // Weights count when there is one for each font and at least one differs from 1. A list of
    // ones, or one of the wrong length, takes the unweighted path.
    const bool weighted =
        weights.size() == inputs.fonts.size() &&
        std::any_of(weights.begin(), weights.end(), [](uint32_t w) { return w != 1; });
    const auto add = [&](const std::string& text) {
        Sample s;
        s.text = text;
        // Without weights every font alike, as recipes without them have
        // always drawn.
        s.font = weighted ? random.weighted(weights)
                          : static_cast<std::size_t>(random.below(inputs.fonts.size()));
        // Numbered before planTraining drops samples, so dropping one leaves the ink of the others
        // as it was.
        s.stream = stream++;
        out.push_back(std::move(s));
    };
    for (const TieredWord& w : inputs.split.train) {
        for (uint32_t k = 0; k < recipe.samplesPerWord; ++k) {
            add(w.word);
        }
    }
    // A recipe without a token count gets at least one token: 20000 training words give 2500, and
    // 5 words give 1 instead of 0.
    const uint32_t tokens = recipe.tokens > 0
                                ? recipe.tokens
                                : std::max<uint32_t>(1, recipe.trainWords / WORDS_PER_TOKEN);
    for (uint32_t i = 0; i < tokens; ++i) {
        add(syntheticToken(random));
    }
    return out;
}

// Rows of a matrix as the engine multiplies: identity over the spliced size.
std::vector<std::vector<double>> identity(std::size_t n) {
    // With this projection the frames that come back are the spliced vectors themselves, which the
    // PCA needs as its input.
    std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        m[i][i] = 1.0;
    }
    return m;
}

// A model that only serves to run the frame stages: one prototype per
// codebook, one state per lexeme, every length allowed.
ModelSet scaffold(const std::string& characters, const AllographTable& allographs,
                  const std::vector<std::vector<std::vector<double>>>& projections) {
    ModelSet m;
    m.characters = characters;
    m.halfWin = HALF_WINDOW;
    // The single tree node is the only one to consider; buildModel raises this once real trees
    // exist.
    m.considerTop = 1;
    const std::size_t lexemes = allographs.lexemeCount();
    m.lexemes.resize(characters.size());
    for (std::size_t c = 0; c < characters.size(); ++c) {
        m.lexemes[c] = allographs.lexemesOf(c);
    }
    m.lengths.assign(lexemes, LengthModel{1, 1, {0.0}});
    // One state, with its fenone listed twice: the real baseforms of freeAlignment also repeat
    // their last fenone.
    m.baseforms.assign(lexemes, std::vector<uint16_t>{1, 1});
    // Two entries, for the reserved fenone 0 and for fenone 1. The three probabilities for
    // staying, moving on and skipping sum to 1.
    m.transitions.assign(2, FenoneTransitions{std::log(0.5), std::log(0.49), std::log(0.01)});
    // The position of a projection selects its feature code, so there can be at most as many
    // projections as FEATURE_CODES has entries, which is eight.
    for (std::size_t b = 0; b < projections.size(); ++b) {
        CodebookModel c;
        c.featureCode = FEATURE_CODES[b];
        c.projection = projections[b];
        const std::size_t dim = c.projection.size();
        // The one Gaussian is both the prototype and the tree node above it. With a single
        // prototype its probability is 1 for every lexeme, hence the log values of 0.
        DiagonalGaussian g;
        g.mean.assign(dim, 0.0);
        g.deviation.assign(dim, 1000.0);
        g.weight = 1.0;
        c.prototypes = {g};
        c.tree = {TreeNode{g, {0}}};
        c.logProtGivenLexeme.assign(lexemes, std::vector<double>{0.0});
        c.fenones.assign(2, FenoneList{{0}, {0.0}});
        m.codebooks.push_back(std::move(c));
    }
    return m;
}

// PCA rows scaled so that each projected value has PROJECTED_DEVIATION,
// within the eigen matrix's 16-bit range.
std::vector<std::vector<double>> principalRows(const Samples& spliced, std::size_t rows) {
    std::vector<double> mean;
    std::vector<std::vector<double>> covariance;
    meanAndCovariance(spliced, &mean, &covariance);
    const EigenSystem eigen = symmetricEigen(covariance);
    std::vector<std::vector<double>> out;
    // Rows are taken from the front, so the result depends on the order in which symmetricEigen
    // lists its vectors. Fewer than `rows` come back when the spliced size is smaller.
    for (std::size_t r = 0; r < rows && r < eigen.vectors.size(); ++r) {
        // The floor keeps the root and the division finite for a direction in which the data does
        // not vary, where rounding can even leave a slightly negative eigenvalue. The scale is
        // then about 3.2 million, and the limit below brings it down.
        const double deviation = std::sqrt(std::max(eigen.values[r], 1e-9));
        double scale = PROJECTED_DEVIATION / deviation;
        double largest = 0.0;
        for (const double v : eigen.vectors[r]) {
            largest = std::max(largest, std::fabs(v));
        }
        // The whole row shrinks instead of single entries being cut, which keeps its direction and
        // gives up some deviation. With a deviation of 10 the scale is 10; a largest entry of 0.5
        // would become 5, so the scale drops to 7.98 and the projected deviation to 79.8.
        if (largest * scale > MAX_EIGEN_ENTRY) {
            scale = MAX_EIGEN_ENTRY / largest;
        }
        std::vector<double> row = eigen.vectors[r];
        for (double& v : row) {
            v *= scale;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Takes evenly spaced rows in their old order, without random draws, so two calls with the same
// arguments choose the same rows. A set that fits is returned whole.
Samples subsample(const Samples& all, std::size_t most) {
    const std::size_t n = all.count();
    if (n <= most) {
        return all;
    }
    Samples out;
    out.dim = all.dim;
    for (std::size_t k = 0; k < most; ++k) {
        // With 250000 rows and a limit of 100000 this picks rows 0, 2, 5, 7 and so on. No row
        // comes twice, because n is larger than `most` here.
        const std::size_t i = k * n / most;
        out.values.insert(out.values.end(), all.row(i), all.row(i) + all.dim);
    }
    return out;
}

// Groups the prototypes under about as many nodes as the square root of their number, 16 for 256
// prototypes. Each prototype becomes a leaf of exactly one node. The list must not be empty, since
// the dimension is read from its first entry.
std::vector<TreeNode> prototypeTree(const std::vector<DiagonalGaussian>& prototypes,
                                    Random& random) {
    Samples centres;
    centres.dim = prototypes.front().mean.size();
    for (const DiagonalGaussian& g : prototypes) {
        centres.values.insert(centres.values.end(), g.mean.begin(), g.mean.end());
    }
    const auto nodes = static_cast<std::size_t>(
        std::max(1.0, std::round(std::sqrt(static_cast<double>(prototypes.size())))));
    // k-means wants a deviation floor, but only the means of its groups are used below; the nodes'
    // deviations are computed afresh from their leaves.
    const std::vector<double> noFloor(centres.dim, 1e-6);
    const std::vector<DiagonalGaussian> groups =
        kMeans(centres, nodes, KMEANS_ITERATIONS, noFloor, random);
    std::vector<std::vector<double>> means;
    means.reserve(groups.size());
    for (const DiagonalGaussian& g : groups) {
        means.push_back(g.mean);
    }
    std::vector<TreeNode> tree(groups.size());
    for (std::size_t p = 0; p < prototypes.size(); ++p) {
        tree[nearest(means, prototypes[p].mean.data())].leaves.push_back(static_cast<uint16_t>(p));
    }
    // A node's variance is the mean, over its leaves, of the squared distance to the node plus the
    // leaf's own variance. Leaves at 90 and 110 with deviation 10 around a node at 100 give (200 +
    // 200) / 2 = 200, a deviation of about 14.1, so the node covers the spread between its leaves
    // as well as within them.
    for (std::size_t t = 0; t < tree.size(); ++t) {
        TreeNode& node = tree[t];
        node.gaussian.mean = means[t];
        node.gaussian.deviation.assign(centres.dim, 0.0);
        for (const uint16_t p : node.leaves) {
            for (std::size_t j = 0; j < centres.dim; ++j) {
                const double e = prototypes[p].mean[j] - means[t][j];
                node.gaussian.deviation[j] +=
                    e * e + prototypes[p].deviation[j] * prototypes[p].deviation[j];
            }
        }
        // A node that no prototype is nearest to gets a wide deviation instead of a division by
        // zero.
        for (double& d : node.gaussian.deviation) {
            d = node.leaves.empty() ? 1000.0
                                    : std::sqrt(d / static_cast<double>(node.leaves.size()));
        }
    }
    return tree;
}

// The best prototypes of a frame with their posteriors.
struct Posterior {
    // Prototype index and posterior, best first. The posteriors sum to 1 over the kept prototypes,
    // not over the whole codebook.
    std::vector<std::pair<uint16_t, double>> best;
};

// Keeps the POSTERIORS_KEPT densest prototypes, or all of them in a smaller codebook. Equal
// densities are ordered by index, so the choice does not depend on how the partial sort moves its
// entries.
Posterior posterior(const std::vector<DiagonalGaussian>& prototypes, const double* x) {
    std::vector<std::pair<double, uint16_t>> logs;
    logs.reserve(prototypes.size());
    for (std::size_t p = 0; p < prototypes.size(); ++p) {
        logs.emplace_back(prototypes[p].logDensity(x), static_cast<uint16_t>(p));
    }
    const std::size_t keep = std::min(POSTERIORS_KEPT, logs.size());
    std::partial_sort(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(keep), logs.end(),
                      [](const auto& a, const auto& b) {
                          return a.first > b.first || (a.first == b.first && a.second < b.second);
                      });
    // Measured against the best log density, because the plain exponentials could all underflow to
    // zero. Logs of -1000 and -1001 become 1 and 0.368, which give posteriors of about 0.731 and
    // 0.269.
    double total = 0.0;
    for (std::size_t i = 0; i < keep; ++i) {
        total += std::exp(logs[i].first - logs[0].first);
    }
    Posterior out;
    for (std::size_t i = 0; i < keep; ++i) {
        out.best.emplace_back(logs[i].second, std::exp(logs[i].first - logs[0].first) / total);
    }
    return out;
}

// Turns the frame counts seen for a lexeme into a smooth distribution over a somewhat wider range:
// each count spreads a Gaussian bump over the lengths near it. A lexeme without any ink gets equal
// probability for 1 to 40 frames.
LengthModel lengthModel(std::vector<uint32_t> seen) {
    LengthModel l;
    if (seen.empty()) {
        l.min = 1;
        l.max = 40;
        l.logProbability.assign(l.max, -std::log(40.0));
        return l;
    }
    std::sort(seen.begin(), seen.end());
    const double mean = std::accumulate(seen.begin(), seen.end(), 0.0) / double(seen.size());
    // The range goes beyond what was seen, so that quicker or slower writing still fits. Counts
    // from 8 to 21 give a minimum of floor(4.8) = 4 and a maximum of ceil(29.4) + 2 = 32.
    l.min = static_cast<uint16_t>(std::max(1.0, std::floor(0.6 * seen.front())));
    l.max =
        static_cast<uint16_t>(std::min<double>(MOST_FRAMES, std::ceil(1.4 * seen.back()) + 2.0));
    // For very long characters the minimum can pass the MOST_FRAMES cap: a shortest count of 250
    // gives a minimum of 150, above 120. The range then shrinks to that one length instead of
    // turning negative.
    l.max = std::max(l.max, l.min);
    // The bumps widen with the mean length, 2.4 frames at a mean of 20, but stay at least one
    // frame wide for short characters.
    const double width = std::max(1.0, 0.12 * mean);
    std::vector<double> p(l.max - l.min + 1U, 0.0);
    for (const uint32_t n : seen) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double z = (double(l.min + i) - double(n)) / width;
            p[i] += std::exp(-0.5 * z * z);
        }
    }
    const double total = std::accumulate(p.begin(), p.end(), 0.0);
    for (double& v : p) {
        // One percent is spread evenly over the range, so lengths far from any seen count keep a
        // finite log probability. The sum stays 1.
        v = v / total * 0.99 + 0.01 / double(p.size());
        l.logProbability.push_back(std::log(v));
    }
    return l;
}

// Gives a lexeme one state for about every three frames of its median length, between 1 and
// MAX_STATES: a median of 10 gives 3 states and a median of 2 gives 1. The median is used so that
// a few odd lengths do not move the count.
uint16_t stateCount(const std::vector<uint32_t>& seen) {
    if (seen.empty()) {
        return 1;
    }
    std::vector<uint32_t> sorted = seen;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const double median = sorted[sorted.size() / 2];
    return static_cast<uint16_t>(std::clamp(std::lround(median / 3.0), 1L, long{MAX_STATES}));
}

// Runs each sample through the engine and appends its frames to `out`. Samples that do not render,
// fail in the engine or yield no frames are skipped; the result is false only when no sample gave
// a frame. The values and lengths are reset here but the other arrays are appended to, so `out`
// has to be fresh.
bool collect(EngineSession& session, const Recipe& recipe, const BuildInputs& inputs,
             const std::vector<Sample>& samples, const std::string& characters,
             const AllographTable& allographs, Frames* out, const Progress& progress) {
    const std::size_t books = recipe.codebooks;
    out->values.assign(books, Samples{});
    out->lengths.assign(allographs.lexemeCount(), {});
    std::size_t done = 0;
    for (const Sample& sample : samples) {
        if (++done % 1000 == 0) {
            progress(double(done) / double(samples.size()),
                     "frames of " + std::to_string(done) + " of " + std::to_string(samples.size()) +
                         " samples");
        }
        const auto ink = renderSample(recipe, inputs, sample);
        WordFrames frames;
        if (!ink || !session.frames(*ink, &frames) || frames.frameCount() == 0) {
            continue;
        }
        // Each character of the text has to be in `characters`, or the lookup has no index to
        // give; planTraining drops the samples for which that does not hold.
        std::vector<uint16_t> lexemeOfChar;
        for (const char c : sample.text) {
            const auto at = characters.find(c);
            lexemeOfChar.push_back(allographs.lexeme(at, sample.font));
        }
        // Counted ahead of the loop below, because every frame records its character's full frame
        // count as its span, and that character's later frames may come after those of other
        // characters.
        std::vector<uint32_t> count(sample.text.size(), 0);
        for (const uint32_t c : frames.charIndex) {
            ++count[c];
        }
        std::vector<uint32_t> seenSoFar(sample.text.size(), 0);
        for (std::size_t f = 0; f < frames.frameCount(); ++f) {
            const uint32_t c = frames.charIndex[f];
            out->lexeme.push_back(lexemeOfChar[c]);
            // A place among the character's own frames, not in the sample: a delayed stroke
            // carries on the numbering of its character.
            out->position.push_back(static_cast<uint16_t>(seenSoFar[c]++));
            out->occurrence.push_back(out->occurrences + c);
            out->span.push_back(static_cast<uint16_t>(count[c]));
        }
        for (std::size_t c = 0; c < sample.text.size(); ++c) {
            // Characters without frames add no length, so the length lists hold no zeros.
            if (count[c] > 0) {
                out->lengths[lexemeOfChar[c]].push_back(count[c]);
            }
        }
        // Advances by the whole text, since the occurrence numbers above are offsets by character
        // index. A smaller step would give characters of two samples the same number.
        out->occurrences += static_cast<uint32_t>(sample.text.size());
        for (std::size_t b = 0; b < books; ++b) {
            Samples& s = out->values[b];
            s.dim = frames.dims[b];
            for (const int32_t v : frames.values[b]) {
                s.values.push_back(v);
            }
        }
    }
    return !out->lexeme.empty();
}

// The prototypes nearest each frame with their posteriors, POSTERIORS_KEPT a
// frame (weight 0 where a codebook has fewer prototypes).
struct FramePosteriors {
    // Both arrays are flat: the k-th best prototype of frame f is at f * POSTERIORS_KEPT + k.
    // Unfilled places hold prototype 0 with weight 0 and so add nothing to a sum.
    std::vector<uint16_t> prototype;
    std::vector<float> weight;
};

// Per fenone, the share of each prototype among its frames, smoothed.
std::vector<std::vector<double>> fenoneShares(const std::vector<std::vector<double>>& counts) {
    std::vector<std::vector<double>> out = counts;
    for (std::vector<double>& row : out) {
        const double total = std::accumulate(row.begin(), row.end(), 0.0);
        for (double& v : row) {
            // Counts of 3 and 0 over two prototypes give 3.1 / 3.2 = 0.969 and 0.1 / 3.2 = 0.031.
            v = (v + PGC_SMOOTHING) / (total + PGC_SMOOTHING * double(row.size()));
        }
    }
    return out;
}

// Sums the kept posteriors again under the current fenone of each frame, which spares a Viterbi
// pass from computing the densities anew.
std::vector<std::vector<double>> fenoneCounts(const Frames& frames, const FramePosteriors& post,
                                              std::size_t fenones, std::size_t prototypes) {
    std::vector<std::vector<double>> counts(fenones, std::vector<double>(prototypes, 0.0));
    for (std::size_t f = 0; f < frames.fenone.size(); ++f) {
        for (std::size_t k = 0; k < POSTERIORS_KEPT; ++k) {
            const std::size_t i = f * POSTERIORS_KEPT + k;
            counts[frames.fenone[f]][post.prototype[i]] += double(post.weight[i]);
        }
    }
    return counts;
}

// One Viterbi pass: each written character's frames, in order, go to its
// lexeme's states left to right (each state at least one frame, never
// back), where the states' prototype shares score them best. A character
// with fewer frames than states keeps its even split.
void realign(Frames* frames, const FramePosteriors& post,
             const std::vector<std::vector<double>>& shares, const std::vector<uint16_t>& states,
             const std::vector<uint16_t>& firstFenone) {
    // Gathers each written character's frames, including those split by other characters. Frames
    // are visited in rising order, so every member list is in frame order.
    std::vector<std::vector<uint32_t>> members(frames->occurrences);
    for (std::size_t f = 0; f < frames->occurrence.size(); ++f) {
        members[frames->occurrence[f]].push_back(static_cast<uint32_t>(f));
    }
    constexpr double NONE = -1e300;
    std::vector<double> score;
    std::vector<uint8_t> moved;
    for (const std::vector<uint32_t>& m : members) {
        if (m.empty()) {
            continue;
        }
        // All frames of one occurrence come from the same character and font, so the first one
        // names the lexeme for all.
        const uint16_t lexeme = frames->lexeme[m.front()];
        const std::size_t S = states[lexeme];
        const std::size_t n = m.size();
        if (S <= 1 || n < S) {
            continue;
        }
        // Log of how well frame i suits state s: the frame's posteriors weighted by the state's
        // shares of the same prototypes. The floor keeps the log finite if the sum should be zero.
        const auto emission = [&](std::size_t i, std::size_t s) {
            double sum = 0.0;
            for (std::size_t k = 0; k < POSTERIORS_KEPT; ++k) {
                const std::size_t at = std::size_t{m[i]} * POSTERIORS_KEPT + k;
                sum +=
                    double(post.weight[at]) * shares[firstFenone[lexeme] + s][post.prototype[at]];
            }
            return std::log(std::max(sum, 1e-300));
        };
        score.assign(n * S, NONE);
        moved.assign(n * S, 0);
        // The path has to begin in the first state. Every other state of frame 0 stays NONE, which
        // is why frame i can reach state i at most.
        score[0] = emission(0, 0);
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t s = 0; s < S && s <= i; ++s) {
                const double stay = score[(i - 1) * S + s];
                const double move = s > 0 ? score[(i - 1) * S + s - 1] : NONE;
                if (stay == NONE && move == NONE) {
                    continue;
                }
                // On a tie the path stays. A state reached at its earliest possible frame has no
                // stay score, so it is marked as moved into, and the walk back therefore arrives
                // at state 0 by frame 0.
                moved[i * S + s] = move > stay ? 1 : 0;
                score[i * S + s] = std::max(stay, move) + emission(i, s);
            }
        }
        // Walks back from the last state, which the path must end in. With 2 states and 3 frames,
        // a move marked at frame 2 puts frames 0 and 1 in the first state and frame 2 in the
        // second.
        std::size_t s = S - 1;
        for (std::size_t i = n; i-- > 0;) {
            frames->fenone[m[i]] = static_cast<uint16_t>(firstFenone[lexeme] + s);
            if (i > 0 && moved[i * S + s] != 0) {
                --s;
            }
        }
    }
}

// The word class model over every list's words, and the character n-grams
// of the dictionary's words and the digit patterns (each '_' a digit).
bool writeLanguageFiles(const BuildInputs& inputs, const std::filesystem::path& out,
                        std::string* error) {
    ClassModelFiles files;
    if (!encodeClassModel(classModel(inputs.lexicon, TIER_RATIO), &files, error) ||
        !writeClassModel(files, out, error)) {
        return false;
    }
    std::vector<std::string> words;
    for (const TieredWord& w : inputs.dictionary) {
        words.push_back(w.word);
    }
    for (std::string p : digitPatterns()) {
        // The n-gram table gets a digit in these places, while writeDictionary hands the same
        // patterns to the dictionary with their '_' kept.
        std::replace(p.begin(), p.end(), '_', '0');
        words.push_back(std::move(p));
    }
    // This write reports failure by throwing; the catch turns that into the false and message that
    // callers expect.
    try {
        platform::writeFileAtomically(out / "ngramx86.lut", charNgramTable(words).bytes);
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("the character n-grams were not written: ") + e.what();
        }
        return false;
    }
    return true;
}

}  // namespace

// Returns the letters, digits and listed punctuation that all fonts can draw; one font lacking a
// glyph, or having one without strokes, removes the character for all of them. With no fonts at
// all, every candidate passes.
std::string modelCharacters(const std::vector<const HersheyFont*>& fonts) {
    std::string out;
    // Characters come out in rising code order, and their place in the string is the index by
    // which lexemes are looked up, so the order has to stay the same throughout a build.
    for (int c = 0; c < 128; ++c) {
        const char ch = static_cast<char>(c);
        const bool label = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') ||
                           LABEL_PUNCTUATION.find(ch) != std::string_view::npos;
        const bool drawn = std::all_of(fonts.begin(), fonts.end(), [ch](const HersheyFont* f) {
            const HersheyGlyph* g = f->glyph(ch);
            return g != nullptr && !g->strokes.empty();
        });
        if (label && drawn) {
            out += ch;
        }
    }
    return out;
}

StyleRanges trainingWriters(const Recipe& recipe, Random& random) {
    StyleRanges ranges;
    // writerHabits is a percentage: at 30, the draws 0 to 29 out of 100 give a writer habits. At 0
    // the test stops before drawing, so the stream goes on untouched and the ink does not shift.
    if (recipe.writerHabits > 0 && random.below(100) < recipe.writerHabits) {
        ranges.habits = StyleRanges::Habits{};
        // Ordinary writers space their letters from tight to wide.
        ranges.spacing = {0.75, 1.30};
    }
    return ranges;
}

// Decides both whether renderSample joins the letters and whether fontDesign answers "script".
bool isScriptFont(std::string_view font) {
    return font.starts_with("script") || font.starts_with("cursive");
}

// Maps a font name to the letter design it shares with others, so that such fonts can share
// allographs. A name that no rule matches comes back unchanged, and namedDesigns reads exactly
// that as having no named design.
std::string fontDesign(std::string_view font) {
    if (isScriptFont(font)) {
        return "script";
    }
    // The simplex and duplex roman fonts draw one sans-serif design.
    if (font.starts_with("futura") || font.starts_with("rowmans") || font.starts_with("rowmand")) {
        return "print";
    }
    if (font.starts_with("timesr") || font.starts_with("rowmant")) {
        return "serif";
    }
    if (font.starts_with("timesi")) {
        return "italic";
    }
    return std::string(font);
}

std::optional<HersheyFont> readFont(const DataPaths& paths, std::string_view name,
                                    std::string* error) {
    if (isOutlineFontName(std::string(name))) {
        const std::filesystem::path relative(name);
        // Joining a folder with an absolute path drops the folder, and a ".." part can climb out
        // of it, so both kinds of name are refused with an error.
        const bool inside =
            relative.is_relative() &&
            std::none_of(relative.begin(), relative.end(),
                         [](const std::filesystem::path& part) { return part == ".."; });
        if (!inside) {
            if (error) {
                *error = std::string(name) + ": an outline font is named below " +
                         paths.outlineFonts.string();
            }
            return std::nullopt;
        }
        return readOutlineFont(paths.outlineFonts / relative, error);
    }
    constexpr std::string_view SINGLE = "-single";
    const bool single = name.ends_with(SINGLE);
    if (single) {
        name.remove_suffix(SINGLE.size());
    }
    auto font = HersheyFont::read(paths.fonts / (std::string(name) + ".jhf"), error);
    if (font && single) {
        return font->withoutShadowStrokes();
    }
    return font;
}

// Fills the fonts, the lexicon and the word split. It appends to `out`, which therefore has to
// start empty, and a failure can leave it partly filled. Fonts and their names are added in pairs,
// so one index serves both.
bool loadInputs(const Recipe& recipe, const DataPaths& paths, BuildInputs* out,
                std::string* error) {
    for (const std::string& name : recipe.fonts) {
        auto font = readFont(paths, name, error);
        if (!font) {
            return false;
        }
        out->fontNames.push_back(name);
        out->fonts.push_back(std::move(*font));
    }
    // Read from the smallest list to the largest; tierWords below takes them by position.
    std::vector<std::vector<std::string>> lists;
    for (const char* name :
         {"american-english-small", "american-english", "american-english-large"}) {
        auto words = readWordList(paths.dictionaries / name, error);
        if (!words) {
            return false;
        }
        lists.push_back(std::move(*words));
    }
    out->lexicon = tierWords(lists[0], lists[1], lists[2]);
    std::vector<TieredWord> drawable;
    // Words that are not rare all enter the dictionary, and the drawable ones among them also go
    // into the split. Rare drawable words are set aside as outside words, and rare undrawable ones
    // stay in the lexicon alone.
    for (const TieredWord& w : out->lexicon) {
        if (w.tier != WordTier::Rare) {
            out->dictionary.push_back(w);
        }
        if (w.tier != WordTier::Rare && isDrawable(w.word)) {
            drawable.push_back(w);
        } else if (w.tier == WordTier::Rare && isDrawable(w.word)) {
            out->outside.push_back(w);
        }
    }
    // A stream of its own, so draws made for ink or samples do not alter which words are trained
    // on and which are held back.
    Random random = Random::forTask(recipe.seed, recipe.name, "split");
    out->split = splitWords(std::move(drawable), recipe.trainWords, recipe.validationWords,
                            recipe.testWords, random);
    return true;
}

namespace {

// Returns false so that a caller can report and return in one statement. The error pointer may be
// null.
bool failWith(std::string* error, std::string message) {
    if (error) {
        *error = std::move(message);
    }
    return false;
}

// Reports a stage of the build as its share of the whole, from `from` to `to`.
Progress stageOf(const std::function<void(std::string_view)>& progress, double from, double to) {
    // Holds the progress callback by reference, so the returned function must not outlive it. The
    // share is rounded down: a quarter of the way from 0.08 to 0.98 is 0.305, printed as 30 %.
    // Equal ends give a fixed share for a stage that reports once.
    return [&progress, from, to](double done, std::string_view what) {
        char share[16];
        std::snprintf(share, sizeof share, "%3d %% ",
                      static_cast<int>(std::floor(100.0 * (from + done * (to - from)))));
        progress(std::string(share) + std::string(what));
    };
}

// The characters every training font draws, their lexemes, and the
// training samples that hold only those characters.
struct TrainingPlan {
    std::string characters;
    AllographTable allographs;
    std::vector<Sample> samples;
};

// The fonts clustering leaves alone: a stroke font of a named letter design
// (fontDesign) keeps its design's allograph, which the clusters of the
// other fonts' glyphs would otherwise blur.
std::vector<int> namedDesigns(const std::vector<std::string>& names,
                              const std::vector<std::size_t>& designOfFont) {
    std::vector<int> out;
    for (std::size_t f = 0; f < names.size(); ++f) {
        // fontDesign returning a different name is the sign of a named design. Outline fonts are
        // left to the clustering whatever they are called; -1 marks a font that may be clustered.
        const bool named = !isOutlineFontName(names[f]) && fontDesign(names[f]) != names[f];
        out.push_back(named ? static_cast<int>(designOfFont[f]) : -1);
    }
    return out;
}

// Settles the characters, the allographs and the usable samples before any ink is made. The
// characters come first, since the allograph table is built over them and the samples are filtered
// by them.
TrainingPlan planTraining(const Recipe& recipe, const BuildInputs& inputs) {
    std::vector<const HersheyFont*> fontPointers;
    std::vector<std::string> designs;
    std::vector<std::size_t> designOfFont;
    // Designs are numbered as they first appear: rowmans, timesr and futural give "print" and
    // "serif" and the design numbers 0, 1, 0.
    for (std::size_t i = 0; i < inputs.fonts.size(); ++i) {
        fontPointers.push_back(&inputs.fonts[i]);
        const std::string d = fontDesign(inputs.fontNames[i]);
        auto at = std::find(designs.begin(), designs.end(), d);
        if (at == designs.end()) {
            // insert returns an iterator to the new entry, which stays usable for the index below
            // even when the vector has moved its storage.
            at = designs.insert(designs.end(), d);
        }
        designOfFont.push_back(static_cast<std::size_t>(at - designs.begin()));
    }
    TrainingPlan plan;
    plan.characters = modelCharacters(fontPointers);
    // A positive allograph count clusters the glyph shapes; zero groups the fonts by letter design
    // instead.
    plan.allographs =
        recipe.allographs > 0
            ? AllographTable::clustered(plan.characters, fontPointers, recipe.allographs,
                                        namedDesigns(inputs.fontNames, designOfFont))
            : AllographTable::byDesign(plan.characters.size(), designs.size(), designOfFont);
    plan.samples = trainingSamples(recipe, inputs);
    // The whole sample goes when one of its characters is not drawn by every font, because collect
    // needs a lexeme for each character.
    std::erase_if(plan.samples, [&plan](const Sample& s) {
        return s.text.find_first_not_of(plan.characters) != std::string::npos;
    });
    return plan;
}

// The frames of `samples` through the model folder `folder` written from a
// scaffold with `projections`.
bool framesThrough(const Recipe& recipe, const BuildInputs& inputs, const TrainingPlan& plan,
                   const std::vector<Sample>& samples,
                   const std::vector<std::vector<std::vector<double>>>& projections,
                   const std::filesystem::path& folder, const Progress& progress, Frames* out,
                   std::string* error) {
    if (!writeModelFolder(scaffold(plan.characters, plan.allographs, projections), folder, error)) {
        return false;
    }
    // The engine reads its model from the folder just written, so the write has to succeed before
    // the session opens. The folder stays behind; buildModel removes the work folder as a whole.
    EngineSession session(folder);
    if (session.status() != 0) {
        return failWith(error, "the recognizer did not open the model in " + folder.string() +
                                   ": status " + std::to_string(session.status()));
    }
    if (!collect(session, recipe, inputs, samples, plan.characters, plan.allographs, out,
                 progress)) {
        return failWith(error, "no training ink gave frames");
    }
    return true;
}

// Pass 1, spliced vectors through an identity projection for a PCA of a
// share of the samples; pass 2, the projected frames of every sample.
bool trainingFrames(const Recipe& recipe, const BuildInputs& inputs, const TrainingPlan& plan,
                    const std::filesystem::path& work,
                    const std::function<void(std::string_view)>& progress,
                    std::vector<std::vector<std::vector<double>>>* projections, Frames* frames,
                    std::string* error) {
    const std::size_t books = recipe.codebooks;
    projections->clear();
    for (std::size_t b = 0; b < books; ++b) {
        projections->push_back(
            identity(std::size_t{FeatureDimension(FEATURE_CODES[b])} * (2U * HALF_WINDOW + 1U)));
    }
    stageOf(progress, 0.0, 0.0)(0.0, "splicing the training ink");
    // A part of the samples is enough for the covariances: 50000 samples give a stride of 25 and
    // 2000 samples. Below 4000 the stride is 1 and all are used.
    const std::size_t stride = std::max<std::size_t>(1, plan.samples.size() / 2000);
    std::vector<Sample> some;
    for (std::size_t i = 0; i < plan.samples.size(); i += stride) {
        some.push_back(plan.samples[i]);
    }
    Frames spliced;
    if (!framesThrough(recipe, inputs, plan, some, *projections, work / "splice",
                       stageOf(progress, 0.0, SHARE_SPLICED), &spliced, error)) {
        return false;
    }
    stageOf(progress, SHARE_SPLICED, SHARE_SPLICED)(0.0, "estimating the projections");
    // Replaces each identity in place by its PCA rows. This has to come after the spliced frames
    // are collected and before the second pass, and the caller builds the final model from the
    // same rows.
    for (std::size_t b = 0; b < books; ++b) {
        (*projections)[b] =
            principalRows(subsample(spliced.values[b], MAX_PCA_FRAMES), PROJECTED_DIM);
    }
    const Progress projecting = stageOf(progress, SHARE_PCA, SHARE_PROJECTED);
    projecting(0.0, "projecting the training ink");
    return framesThrough(recipe, inputs, plan, plan.samples, *projections, work / "project",
                         projecting, frames, error);
}

// Each lexeme's states, numbered from 1 over all lexemes.
struct StateLayout {
    // Lexeme l owns the fenones from firstFenone[l] on, states[l] of them. Lexemes with 3, 1 and 2
    // states start at 1, 4 and 5, and `fenones` ends at 7, which is one past the last number and
    // so also the size of the fenone tables.
    std::vector<uint16_t> firstFenone;
    std::vector<uint16_t> states;
    uint16_t fenones = 1;  // number 0 is reserved
};

// Each lexeme's lengths carry log P(lexeme | character), so that the best
// lexeme's score stands for its character whatever the number of allographs.
void addLexemePriors(const Frames& frames, ModelSet& model) {
    std::vector<std::size_t> samples;
    samples.reserve(frames.lengths.size());
    for (const std::vector<uint32_t>& seen : frames.lengths) {
        // The number of written characters seen for the lexeme, not of its frames, so a long
        // character does not gain weight by its length.
        samples.push_back(seen.size());
    }
    const std::vector<double> priors = lexemeLogPriors(samples, model.lexemes);
    for (std::size_t l = 0; l < priors.size(); ++l) {
        // The prior is added to every length alike, so the length probabilities of a lexeme no
        // longer sum to 1. It is an addition in place and may run once per model, after the
        // lengths are filled in.
        for (double& v : model.lengths[l].logProbability) {
            v += priors[l];
        }
    }
}

// Lengths, states and the fenone of every frame: the states split each
// character's frames evenly (the free alignment).
StateLayout freeAlignment(Frames& frames, ModelSet& model) {
    const std::size_t lexemes = model.lexemeCount();
    StateLayout layout;
    layout.firstFenone.resize(lexemes);
    layout.states.resize(lexemes);
    for (std::size_t l = 0; l < lexemes; ++l) {
        model.lengths[l] = lengthModel(frames.lengths[l]);
        layout.states[l] = stateCount(frames.lengths[l]);
        layout.firstFenone[l] = layout.fenones;
        model.baseforms[l].clear();
        for (uint16_t s = 0; s < layout.states[l]; ++s) {
            model.baseforms[l].push_back(static_cast<uint16_t>(layout.fenones + s));
        }
        // The last fenone is listed twice: a lexeme with 3 states starting at 4 has the baseform
        // 4, 5, 6, 6.
        model.baseforms[l].push_back(static_cast<uint16_t>(layout.fenones + layout.states[l] - 1));
        layout.fenones = static_cast<uint16_t>(layout.fenones + layout.states[l]);
    }
    addLexemePriors(frames, model);
    frames.fenone.resize(frames.lexeme.size());
    for (std::size_t f = 0; f < frames.lexeme.size(); ++f) {
        const uint16_t l = frames.lexeme[f];
        // With 7 frames and 3 states, frames 0 to 2 go to the first state, 3 and 4 to the second,
        // 5 and 6 to the third. The position is below the span, so the result stays below the
        // number of states.
        const auto s =
            static_cast<uint16_t>(uint32_t{frames.position[f]} * layout.states[l] / frames.span[f]);
        frames.fenone[f] = static_cast<uint16_t>(layout.firstFenone[l] + s);
    }
    return layout;
}

// Prototype posteriors summed per lexeme and per fenone.
struct PrototypeCounts {
    std::vector<std::vector<double>> lexeme;
    std::vector<std::vector<double>> fenone;
};

// The posteriors of a block of frames on every thread, then counted in
// frame order: the sums do not depend on the number of threads. Keeps the
// posteriors in `kept` when it is given.
PrototypeCounts countPrototypes(const Frames& frames, const Samples& all,
                                const std::vector<DiagonalGaussian>& prototypes,
                                std::size_t lexemes, uint16_t fenones, FramePosteriors* kept,
                                const std::function<void(std::size_t)>& tick) {
    const std::size_t n = prototypes.size();
    const std::size_t frameCount = frames.lexeme.size();
    PrototypeCounts counts{std::vector<std::vector<double>>(lexemes, std::vector<double>(n, 0.0)),
                           std::vector<std::vector<double>>(fenones, std::vector<double>(n, 0.0))};
    if (kept) {
        kept->prototype.assign(frameCount * POSTERIORS_KEPT, 0);
        kept->weight.assign(frameCount * POSTERIORS_KEPT, 0.0F);
    }
    std::vector<Posterior> block;
    // Working in blocks bounds the memory: the detailed posteriors of at most POSTERIOR_BLOCK
    // frames exist at once.
    for (std::size_t from = 0; from < frameCount; from += POSTERIOR_BLOCK) {
        const std::size_t size = std::min(POSTERIOR_BLOCK, frameCount - from);
        block.assign(size, Posterior{});
        // Each thread writes its own range of `block` and only reads the prototypes and frames, so
        // no lock is needed. The shared sums wait for the plain loop below.
        parallelFor(size, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                block[i] = posterior(prototypes, all.row(from + i));
            }
        });
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t f = from + i;
            const Posterior& best = block[i];
            for (std::size_t k = 0; k < best.best.size(); ++k) {
                const auto [p, w] = best.best[k];
                counts.lexeme[frames.lexeme[f]][p] += w;
                counts.fenone[frames.fenone[f]][p] += w;
                if (kept) {
                    kept->prototype[f * POSTERIORS_KEPT + k] = p;
                    kept->weight[f * POSTERIORS_KEPT + k] = static_cast<float>(w);
                }
            }
        }
        tick(from + size);
    }
    return counts;
}

// log P(prototype | lexeme), and each fenone's most frequent prototypes
// (LexemeShares.h says how lexemes with little ink are smoothed).
void prototypeTables(const PrototypeCounts& counts, const ModelSet& model,
                     const StateLayout& layout, CodebookModel& c) {
    const std::size_t n = c.prototypes.size();
    const std::vector<std::vector<double>> lexemeShares =
        lexemePrototypeShares(counts.lexeme, model.lexemes);
    c.logProtGivenLexeme.assign(lexemeShares.size(), std::vector<double>(n, 0.0));
    for (std::size_t l = 0; l < lexemeShares.size(); ++l) {
        // The floor is applied before the log, since a prototype that a lexeme does not use would
        // otherwise score minus infinity.
        const std::vector<double> shares = withFloor(lexemeShares[l], n);
        for (std::size_t p = 0; p < n; ++p) {
            c.logProtGivenLexeme[l][p] = std::log(shares[p]);
        }
    }
    // The reverse of the layout, from fenone to its lexeme. Fenone 0 belongs to no lexeme, keeps
    // -1 and is given an empty list of lexeme shares.
    std::vector<int32_t> lexemeOfFenone(counts.fenone.size(), -1);
    for (std::size_t l = 0; l < layout.states.size(); ++l) {
        for (uint16_t s = 0; s < layout.states[l]; ++s) {
            lexemeOfFenone[layout.firstFenone[l] + s] = static_cast<int32_t>(l);
        }
    }
    const std::vector<double> none;
    c.fenones.assign(counts.fenone.size(), FenoneList{});
    for (std::size_t f = 0; f < counts.fenone.size(); ++f) {
        const std::vector<double>& own =
            lexemeOfFenone[f] >= 0 ? lexemeShares[static_cast<std::size_t>(lexemeOfFenone[f])]
                                   : none;
        const std::vector<double> shares =
            withFloor(fenonePrototypeShares(counts.fenone[f], own), n);
        std::vector<uint16_t> order(n);
        std::iota(order.begin(), order.end(), uint16_t{0});
        // The stable sort leaves equal shares in index order, which makes the kept prototypes the
        // same on every run.
        std::stable_sort(order.begin(), order.end(),
                         [&shares](uint16_t a, uint16_t z) { return shares[a] > shares[z]; });
        for (std::size_t i = 0; i < std::min(FENONE_PROTOTYPES, order.size()); ++i) {
            // The log weights are those of the full distribution; they are not scaled up to make
            // the kept ones sum to 1.
            c.fenones[f].prototypes.push_back(order[i]);
            c.fenones[f].logWeights.push_back(std::log(shares[order[i]]));
        }
    }
}

// Codebook `b`: k-means with diagonal variances, the prototype tree, and
// the prototype tables from the frame posteriors (after the recipe's
// Viterbi passes on the first codebook).
void estimateCodebook(const Recipe& recipe, std::size_t b, Frames& frames,
                      const StateLayout& layout, ModelSet& model, const Progress& clustering) {
    clustering(0.0, "clustering codebook " + std::to_string(b));
    CodebookModel& c = model.codebooks[b];
    const Samples& all = frames.values[b];
    std::vector<double> mean;
    std::vector<std::vector<double>> covariance;
    meanAndCovariance(subsample(all, MAX_KMEANS_FRAMES), &mean, &covariance);
    std::vector<double> floor(all.dim);
    for (std::size_t j = 0; j < all.dim; ++j) {
        // Keeps a prototype on a tight cluster from becoming so narrow that it rejects frames
        // close by. A data deviation of 100 gives a floor of 5, and the floor is never below 1.
        floor[j] = std::max(1.0, MIN_DEVIATION_SHARE * std::sqrt(covariance[j][j]));
    }
    // One stream per codebook, so changing how many codebooks there are leaves the clustering
    // draws of the others alone. The tree goes on with the same stream after k-means.
    Random random = Random::forTask(recipe.seed, recipe.name, "kmeans-" + std::to_string(b));
    c.prototypes = kMeans(subsample(all, MAX_KMEANS_FRAMES), recipe.endClusters, KMEANS_ITERATIONS,
                          floor, random);
    c.tree = prototypeTree(c.prototypes, random);
    const std::string counting = "counting prototypes per character, codebook " + std::to_string(b);
    clustering(SHARE_KMEANS, counting);
    // The first codebook's posteriors are kept for the Viterbi passes.
    const bool realigning = b == 0 && recipe.viterbiPasses > 0;
    FramePosteriors kept;
    const std::size_t frameCount = frames.lexeme.size();
    const std::size_t tenth = std::max<std::size_t>(1, frameCount / 10);
    std::size_t reported = 0;
    // Reports at most once per tenth, although blocks end at other places: with 1000000 frames the
    // first report comes after four blocks, at 131072 frames. The final block stays silent.
    PrototypeCounts counts = countPrototypes(
        frames, all, c.prototypes, model.lexemeCount(), layout.fenones,
        realigning ? &kept : nullptr, [&](std::size_t done) {
            if (done / tenth > reported && done < frameCount) {
                reported = done / tenth;
                clustering(SHARE_KMEANS + (1.0 - SHARE_KMEANS) * double(done) / double(frameCount),
                           counting + ": " + std::to_string(reported * 10) + " % of the frames");
            }
        });
    // Each pass aligns by the shares of the previous alignment and then counts again, so the
    // counts match the alignment when the loop ends. The lexeme counts stay valid, since a frame
    // moves only between states of its own lexeme.
    for (uint32_t pass = 0; realigning && pass < recipe.viterbiPasses; ++pass) {
        clustering(1.0, "Viterbi pass " + std::to_string(pass + 1) + " of " +
                            std::to_string(recipe.viterbiPasses));
        realign(&frames, kept, fenoneShares(counts.fenone), layout.states, layout.firstFenone);
        counts.fenone = fenoneCounts(frames, kept, layout.fenones, c.prototypes.size());
    }
    prototypeTables(counts, model, layout, c);
}

// Transitions from how long the frames stay in each state.
void estimateTransitions(const Frames& frames, uint16_t fenones, ModelSet& model) {
    std::vector<double> occupancy(fenones, 0.0);
    std::vector<double> entries(fenones, 0.0);
    for (std::size_t f = 0; f < frames.fenone.size(); ++f) {
        occupancy[frames.fenone[f]] += 1.0;
        // A new stay begins where the fenone changes, and also at a character's first frame: two
        // equal letters in a row with one state each would otherwise look like one long stay.
        if (f == 0 || frames.fenone[f - 1] != frames.fenone[f] || frames.position[f] == 0) {
            entries[frames.fenone[f]] += 1.0;
        }
    }
    model.transitions.assign(fenones, FenoneTransitions{});
    for (uint16_t f = 0; f < fenones; ++f) {
        // The share of frames that do not begin a stay: 12 frames in 4 stays give 1 - 4 / 12 =
        // 0.667, so staying gets 0.653, moving on 0.327 and skipping 0.02. A fenone without
        // frames, such as the reserved 0, takes 0.5.
        const double stay = entries[f] > 0 ? std::max(0.0, 1.0 - entries[f] / occupancy[f]) : 0.5;
        const double keep = 1.0 - SKIP_PROBABILITY;
        // The floor keeps the log finite for a state whose every stay lasts one frame, where the
        // share for staying is 0.
        model.transitions[f] = {std::log(std::max(keep * stay, 1e-4)),
                                std::log(std::max(keep * (1.0 - stay), 1e-4)),
                                std::log(SKIP_PROBABILITY)};
    }
}

// The dictionary images (dict/) from the standard word list and the digit
// patterns, through the engine's dictionary calls.
bool writeDictionary(const BuildInputs& inputs, const std::filesystem::path& out,
                     std::string* error) {
    std::string block;
    std::vector<std::string> words;
    for (const TieredWord& w : inputs.dictionary) {
        words.push_back(w.word);
    }
    for (std::string& p : digitPatterns()) {
        words.push_back(std::move(p));
    }
    // Each word ends with a zero byte inside one block, so the block's length cannot be told from
    // its first zero; the call is therefore given the number of words.
    for (const std::string& w : words) {
        block += w;
        block += '\0';
    }
    WDDictionary* dictionary = nullptr;
    if (WDCompileNewDictionary(&dictionary, 0, nullptr, block.c_str(),
                               static_cast<uint32_t>(words.size()), nullptr, nullptr) != 0 ||
        dictionary == nullptr) {
        return failWith(error, "the dictionary did not compile");
    }
    std::filesystem::create_directories(out / "dict");
    const int32_t written = WDWriteDictionary(dictionary, (out / "dict").c_str());
    // Released before the write status is looked at, so that success and failure both free it.
    WDDestroyDictionary(dictionary);
    if (written != 0) {
        return failWith(
            error, "the dictionary images were not written: status " + std::to_string(written));
    }
    return true;
}

// Everything beside the recognizer's tables: the dictionary, the language
// files, the gap model, NOTICE and, last, STAMP.
bool writeLanguageAndStamp(const Recipe& recipe, const DataPaths& paths, const BuildInputs& inputs,
                           const std::filesystem::path& out,
                           const std::function<void(std::string_view)>& progress,
                           std::string* error) {
    stageOf(progress, SHARE_WRITTEN, SHARE_WRITTEN)(0.0, "writing the dictionary");
    if (!writeDictionary(inputs, out, error)) {
        return false;
    }
    stageOf(progress, SHARE_DICTIONARY, SHARE_DICTIONARY)(
        0.0, "writing the language model and the character n-grams");
    if (!writeLanguageFiles(inputs, out, error)) {
        return false;
    }
    stageOf(progress, SHARE_LANGUAGE, SHARE_LANGUAGE)(
        0.0, "learning the gap model from synthetic pages");
    int16_t threshold = 0;
    if (!trainGapModel(recipe, inputs, out,
                       std::max<std::size_t>(FEWEST_GAP_PAGES, recipe.trainWords / WORDS_PER_PAGE),
                       &threshold, error)) {
        return false;
    }
    if (!writeNotice(recipe, paths, out / "NOTICE", error)) {
        return false;
    }
    try {
        // Written after every other step has succeeded, so a build that stops earlier leaves a
        // folder without a stamp.
        platform::writeFileAtomically(out / STAMP_FILE, modelStamp(recipe, paths));
    } catch (const std::exception& e) {
        return failWith(error, std::string("the stamp was not written: ") + e.what());
    }
    return true;
}

}  // namespace

// Runs the whole build and returns false with a message when a stage reports failure. The recipe
// needs at least one codebook, because the first one's tree is read at the end. A folder already
// at `out` survives until all estimation is done, and is then replaced.
bool buildModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& out,
                const std::function<void(std::string_view)>& progress, std::string* error) {
    stageOf(progress, 0.0, 0.0)(0.0, "reading fonts and word lists");
    BuildInputs inputs;
    if (!loadInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    const TrainingPlan plan = planTraining(recipe, inputs);
    std::filesystem::path work = out;
    // Appends to the name instead of adding a path part, so "models/en" works in "models/en.work"
    // beside it and clearing one leaves the other. A failed build leaves this folder, and the next
    // build clears it here.
    work += ".work";
    std::filesystem::remove_all(work);
    std::vector<std::vector<std::vector<double>>> projections;
    Frames frames;
    if (!trainingFrames(recipe, inputs, plan, work, progress, &projections, &frames, error)) {
        return false;
    }
    // Serves as a frame to fill: the characters, lexemes, window and projections stay, while the
    // placeholder lengths, states, codebook tables and transitions are replaced below.
    ModelSet model = scaffold(plan.characters, plan.allographs, projections);
    const StateLayout layout = freeAlignment(frames, model);
    const std::size_t books = recipe.codebooks;
    // Codebook 0 has to come first, because its Viterbi passes settle the fenones by which the
    // other codebooks count.
    for (std::size_t b = 0; b < books; ++b) {
        const double span = SHARE_CLUSTERED - SHARE_PROJECTED;
        estimateCodebook(recipe, b, frames, layout, model,
                         stageOf(progress, SHARE_PROJECTED + span * double(b) / double(books),
                                 SHARE_PROJECTED + span * double(b + 1) / double(books)));
    }
    // Comes after the codebooks, so that the stays are measured on the final alignment and not on
    // the even split.
    estimateTransitions(frames, layout.fenones, model);
    // At most 3 tree nodes, and no more than the first codebook's tree has.
    model.considerTop =
        static_cast<uint16_t>(std::min<std::size_t>(3, model.codebooks.front().tree.size()));
    stageOf(progress, SHARE_CLUSTERED, SHARE_CLUSTERED)(0.0, "writing the model files");
    std::filesystem::remove_all(out);
    if (!writeModelFolder(model, out, error) ||
        !writeLanguageAndStamp(recipe, paths, inputs, out, progress, error)) {
        return false;
    }
    std::filesystem::remove_all(work);
    return true;
}

}  // namespace zoq::modeltool
