/*
 * Measures how well the clustering component splits a page of handwriting into words and lines.
 * evaluateClustering composes synthetic pages from the test words, has clusterPage run each
 * through the component, and lets scorePage compare the outcome with the page's known text;
 * clusteringTable prints the totals. PageParts carries the result between the two steps as one
 * word and one line number per stroke, in the page's stroke order. The figures add up over the
 * pages, so they must be reset before the first one.
 */
#include "recognition/modeltool/PageEvaluation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/Veldra.h"
#include "recognition/modeltool/EngineSession.h"

namespace zoq::modeltool {

namespace {

using rec::cluster::ClDatum;

constexpr std::size_t FEWEST_LINES = 3;
constexpr std::size_t MOST_LINES = 6;
constexpr std::size_t FEWEST_WORDS = 2;
constexpr std::size_t MOST_WORDS = 5;
// The clustering keeps a page's text for training in a buffer of 512.
constexpr std::size_t MOST_PAGE_CHARACTERS = 500;

// The clustering component, an open context on the model folder and one
// instance, released in order.
class Clustering {
public:
    // Each step needs the handle made by the one before, so the first failure ends the set-up,
    // leaving its code in status_ and the later handles null. Callers must check status() before
    // they use instance().
    explicit Clustering(const std::filesystem::path& modelFolder)
        : dataDir_(modelFolder.string() + ";") {
        RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
        if ((status_ = CLInit(nullptr, &init, nullptr)) != REC_SUCCESS) {
            return;
        }
        component_ = init.output;
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", dataDir_.c_str(), 0, 0, nullptr, 0, nullptr};
        ComponentSpec* list[] = {&controller_};
        SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, list};
        RequestBlock open{sizeof(RequestBlock), &setup, nullptr};
        if ((status_ = CLOpen(component_, &open, nullptr)) != REC_SUCCESS) {
            return;
        }
        open_ = open.output;
        ClNewParams params{sizeof(ClNewParams), nullptr, nullptr};
        if ((status_ = CLNew(open_, &params, nullptr)) == REC_SUCCESS) {
            instance_ = params.instance;
        }
    }
    // Releases in the reverse order of creation, and only what was created, so a set-up that
    // stopped halfway is undone correctly.
    ~Clustering() {
        if (instance_ != nullptr) {
            CLFree(instance_, nullptr, nullptr);
        }
        if (open_ != nullptr) {
            CLClose(open_, nullptr, nullptr);
        }
        if (component_ != nullptr) {
            CLTerm(component_, nullptr, nullptr);
        }
    }
    // A copy would release the same handles a second time, and its controller_ would point into
    // the other object's dataDir_.
    Clustering(const Clustering&) = delete;
    Clustering& operator=(const Clustering&) = delete;

    int32_t status() const { return status_; }
    void* instance() const { return instance_; }

private:
    // Held as a member because controller_ keeps a pointer to its characters.
    std::string dataDir_;
    ComponentSpec controller_{};
    int32_t status_ = REC_SUCCESS;
    void* component_ = nullptr;
    void* open_ = nullptr;
    void* instance_ = nullptr;
};

}  // namespace

bool clusterPage(const Ink& page, const std::filesystem::path& modelFolder, PageParts* out,
                 std::string* error) {
    const auto fail = [error](const std::string& what, int32_t status) {
        if (error) {
            *error = what + ": status " + std::to_string(status);
        }
        return false;
    };
    Clustering clustering(modelFolder);
    if (clustering.status() != REC_SUCCESS) {
        return fail("the clustering component did not open", clustering.status());
    }
    void* instance = clustering.instance();
    // The strokes as the controller hands them on: engine units, y upwards.
    std::vector<std::vector<int32_t>> points;
    // Sized once and not grown afterwards: `items` and `strokeOf` hold the addresses of its
    // elements.
    std::vector<ClDatum> datums(page.strokes.size());
    std::vector<void*> items;
    // Leads from a datum's address back to its stroke's index, which is needed because the run
    // reorders the set.
    std::map<const void*, std::size_t> strokeOf;
    points.reserve(page.strokes.size());
    for (std::size_t k = 0; k < page.strokes.size(); ++k) {
        points.push_back(engineStrokePoints(page.strokes[k]));
        const std::vector<int32_t>& p = points.back();
        ClDatum& d = datums[k];
        d.size = sizeof(ClDatum);
        d.strokeNumber = static_cast<int32_t>(k);
        d.resolution = 254;
        d.time = page.strokes[k].startTime;
        // The box starts inside out, so the first point sets all four sides. With y upwards,
        // bottom takes the smallest y: the points (10, 5) and (30, -2) give left 10, right 30,
        // bottom -2 and top 5. A stroke without points keeps the inverted box and a count of 0.
        d.left = d.bottom = rec::cluster::CL_MAX_INT;
        d.right = d.top = rec::cluster::CL_MIN_INT;
        for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
            d.left = std::min(d.left, p[i]);
            d.right = std::max(d.right, p[i]);
            d.bottom = std::min(d.bottom, p[i + 1]);
            d.top = std::max(d.top, p[i + 1]);
        }
        d.pointCount = static_cast<int32_t>(p.size() / 2);
        // Borrowed from `points`, which must therefore live as long as the datums are in use.
        d.points = p.data();
        items.push_back(&d);
        strokeOf[&d] = k;
        ClDatumParams add{};
        add.datum = &d;
        // The page's first stroke is added with a different status from all that follow.
        add.status = k == 0 ? 0 : 2;
        add.temporalMode = 1;
        if (const int32_t status = CLDatumAdd(instance, &add, nullptr); status != REC_SUCCESS) {
            return fail("a stroke was refused", status);
        }
    }
    MemDirectory set{};
    set.count = static_cast<uint16_t>(items.size());
    set.items = items.data();
    // This call, with its word count left at zero, clusters the page and brings back the number of
    // words. The calls in the loop below pass that count in again with a word index, and each
    // reads out one word.
    ClCompleteParams run{};
    run.strokes = &set;
    if (const int32_t status = CLDataComplete(instance, &run, nullptr); status != REC_SUCCESS) {
        return fail("the clustering run failed", status);
    }
    // -1 stays on a stroke that no word claims; scorePage relies on it.
    out->word.assign(page.strokes.size(), -1);
    out->line.assign(page.strokes.size(), -1);
    int32_t line = 0;
    for (uint32_t w = 0; w < run.wordCount; ++w) {
        ClCompleteParams word{};
        word.wordCount = run.wordCount;
        word.wordIndex = w;
        word.strokes = &set;
        if (const int32_t status = CLDataComplete(instance, &word, nullptr);
            status != REC_SUCCESS) {
            return fail("word " + std::to_string(w) + " did not read out", status);
        }
        // After the run, position i of the set holds the i-th record's stroke.
        for (uint32_t r = word.firstRecord; r <= word.lastRecord && r < items.size(); ++r) {
            const std::size_t k = strokeOf.at(set.items[r]);
            out->word[k] = static_cast<int32_t>(w);
            out->line[k] = line;
        }
        line += word.status == CL_NEW_LINE ? 1 : 0;
    }
    // Done while the datums and their points still exist, as these locals are destroyed before
    // `clustering` is.
    CLDataClear(instance, nullptr, nullptr);
    return true;
}

// A found word is right only when its strokes are exactly those of a true word. If the true words
// are {0, 1} and {2, 3} and the page was split into {0, 1}, {2} and {3}, this adds 2 true, 3 found
// and 1 right. Sets of stroke indexes are compared, so the numbering of the found words does not
// matter.
void scorePage(const Ink& page, const PageParts& parts, ClusteringFigures* figures) {
    const std::vector<TextPlace> places = textPlaces(page.text);
    std::map<int32_t, std::set<std::size_t>> truth;
    std::map<int32_t, std::set<std::size_t>> found;
    for (std::size_t k = 0; k < page.strokes.size(); ++k) {
        // A stroke without points has no character to belong to and is left out of every count.
        if (page.strokes[k].points.empty()) {
            continue;
        }
        // The first point decides: the whole stroke belongs to the word and line of the character
        // it starts in.
        const TextPlace place = places.at(page.strokes[k].points.front().charIndex);
        truth[place.word].insert(k);
        if (k < parts.word.size() && parts.word[k] >= 0) {
            found[parts.word[k]].insert(k);
        }
        ++figures->strokes;
        // Line numbers are compared directly, so one missed or extra line break also counts
        // against the strokes on the lines after it.
        if (k < parts.line.size() && parts.line[k] == place.line) {
            ++figures->strokesOnTheirLine;
        }
    }
    std::set<std::set<std::size_t>> trueSets;
    for (auto& [word, strokes] : truth) {
        trueSets.insert(strokes);
    }
    figures->trueWords += truth.size();
    figures->foundWords += found.size();
    for (const auto& [word, strokes] : found) {
        figures->rightWords += trueSets.count(strokes);
    }
    ++figures->pages;
}

bool evaluateClustering(const Recipe& recipe, const BuildInputs& inputs,
                        const std::filesystem::path& modelFolder, std::size_t pages,
                        ClusteringFigures* out, std::string* error) {
    *out = ClusteringFigures{};
    std::error_code ec;
    out->gapModel = std::filesystem::exists(modelFolder / rec::cluster::CL_GAP_FILE_NAME, ec);
    std::vector<std::string> pool;
    for (const TieredWord& w : inputs.split.test) {
        pool.push_back(w.word);
    }
    // Fonts are drawn only from the first `trained` entries, which keeps the index within both
    // lists; inputs.fonts may hold more than the recipe names.
    const std::size_t trained = std::min(recipe.fonts.size(), inputs.fonts.size());
    // With nothing to draw a page from, the result is a success with zero pages, not an error.
    if (pool.empty() || trained == 0) {
        return true;
    }
    // One generator, seeded from the recipe, serves every draw below. Adding, removing or
    // reordering a draw changes the pages that follow, and figures from before and after are then
    // no longer taken on the same pages.
    Random random = Random::forTask(recipe.seed, recipe.name, "clustering-pages");
    const StyleRanges ranges;
    for (std::size_t p = 0; p < pages; ++p) {
        const auto lineCount = static_cast<std::size_t>(random.between(FEWEST_LINES, MOST_LINES));
        const auto lines =
            composePage(pool, lineCount, FEWEST_WORDS, MOST_WORDS, MOST_PAGE_CHARACTERS, random);
        const auto font = static_cast<std::size_t>(random.below(trained));
        WriterStyle style = ranges.draw(random);
        // Set after the draw, so the font and not the drawn style decides whether letters join.
        // fontNames must run parallel to fonts.
        style.joinLetters = isScriptFont(inputs.fontNames[font]);
        const auto page = renderPage(lines, inputs.fonts[font], style, PageLayout{}, random);
        // A page that cannot be rendered is skipped without a replacement, so the figures may
        // cover fewer pages than were asked for.
        if (!page) {
            continue;
        }
        PageParts parts;
        // The time covers opening and closing the component too, as clusterPage does both for each
        // page; rendering and scoring are outside it.
        const auto started = std::chrono::steady_clock::now();
        if (!clusterPage(*page, modelFolder, &parts, error)) {
            return false;
        }
        out->seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        scorePage(*page, parts, out);
    }
    return true;
}

std::string clusteringTable(const ClusteringFigures& f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "| pages | strokes | words | found | precision | recall | F1 | line accuracy "
                  "| ms per page | gap model |\n"
                  "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |\n"
                  "| %zu | %zu | %zu | %zu | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f | %s |\n",
                  f.pages, f.strokes, f.trueWords, f.foundWords, 100.0 * f.precision(),
                  100.0 * f.recall(), 100.0 * f.f1(), 100.0 * f.lineAccuracy(),
                  f.pages ? 1000.0 * f.seconds / double(f.pages) : 0.0,
                  f.gapModel ? "gap.probs" : "built-in tables");
    return text;
}

}  // namespace zoq::modeltool
