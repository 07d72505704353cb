#include "recognition/modeltool/GapModelTrainer.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/Veldra.h"
#include "recognition/modeltool/EngineSession.h"

namespace zoq::modeltool {

namespace {

using namespace zoq::rec::cluster;

constexpr std::size_t LINES_PER_PAGE = 4;
constexpr int64_t FEWEST_WORDS_PER_LINE = 2;
constexpr int64_t MOST_WORDS_PER_LINE = 5;
// Word gaps and line pitch in capital heights.
constexpr double FEWEST_WORD_GAP = 0.8;
constexpr double MOST_WORD_GAP = 1.5;
constexpr double FEWEST_PITCH = 1.9;
constexpr double MOST_PITCH = 2.6;
constexpr int32_t PAGE_LEFT = 500;
constexpr int32_t PAGE_TOP = 800;
// The controller's pause between one word and the next, in milliseconds.
constexpr int32_t WORD_PAUSE = 400;

// A stroke as the controller hands it to the clustering component.
struct PageStroke {
    std::vector<int32_t> points;
    ClDatum datum{};
};

// The component, its open context on `folder` (the system model folder, where
// the model is written) and one instance; released in reverse order.
class Cluster {
public:
    explicit Cluster(const std::string& folder) : dataDir_(folder) {
        RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
        status_ = CLInit(nullptr, &init, nullptr);
        component_ = init.output;
        if (status_ != REC_SUCCESS) {
            return;
        }
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", dataDir_.c_str(), 0, 0, nullptr, 0, nullptr};
        controllerList_ = &controller_;
        setup_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 1, &controllerList_};
        RequestBlock open{sizeof(RequestBlock), &setup_, nullptr};
        status_ = CLOpen(component_, &open, nullptr);
        open_ = open.output;
        if (status_ != REC_SUCCESS) {
            return;
        }
        cluster_ =
            ComponentSpec{sizeof(ComponentSpec), "cluster", "", "", 0, 0, nullptr, 0, nullptr};
        clusterList_ = &cluster_;
        attributes_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 1, &clusterList_};
        ClNewParams params{sizeof(ClNewParams), nullptr, &attributes_};
        status_ = CLNew(open_, &params, nullptr);
        instance_ = params.instance;
    }
    ~Cluster() {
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
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    int32_t status() const { return status_; }
    // X of the gap model the open read, 0 without one.
    int16_t gapThreshold() const {
        return open_ != nullptr ? static_cast<const ClOpenContext*>(open_)->gapThreshold : 0;
    }

    // One training run over the page with its text as the reference.
    int32_t train(const SyntheticPage& page) {
        std::vector<RecSymbol> symbols;
        for (std::size_t l = 0; l < page.lines.size(); ++l) {
            for (std::size_t w = 0; w < page.lines[l].size(); ++w) {
                if (l + w > 0) {
                    symbols.push_back(
                        {SYM_KIND_CONTROL, w == 0 ? SYM_CODE_LINE_BREAK : SYM_CODE_SPACE});
                }
                for (const char c : page.lines[l][w]) {
                    symbols.push_back({SYM_KIND_CHAR, static_cast<uint8_t>(c)});
                }
            }
        }
        RETrainDataRequest request{sizeof(RETrainDataRequest),
                                   static_cast<uint32_t>(symbols.size()), symbols.data(), 0};
        if (const int32_t status = CLTrainDataSet(instance_, &request, nullptr);
            status != REC_SUCCESS) {
            return status;
        }
        std::vector<PageStroke> strokes(page.ink.strokes.size());
        std::vector<void*> items;
        for (std::size_t k = 0; k < strokes.size(); ++k) {
            PageStroke& s = strokes[k];
            s.points = engineStrokePoints(page.ink.strokes[k]);
            ClDatum& d = s.datum;
            d.size = sizeof(ClDatum);
            d.strokeNumber = static_cast<int32_t>(k);
            d.resolution = 254;
            d.time = page.ink.strokes[k].startTime;
            d.left = d.bottom = INT32_MAX;
            d.right = d.top = INT32_MIN;
            for (std::size_t i = 0; i + 1 < s.points.size(); i += 2) {
                d.left = std::min(d.left, s.points[i]);
                d.right = std::max(d.right, s.points[i]);
                d.bottom = std::min(d.bottom, s.points[i + 1]);
                d.top = std::max(d.top, s.points[i + 1]);
            }
            d.pointCount = static_cast<int32_t>(s.points.size() / 2);
            d.points = s.points.data();
            ClDatumParams add{};
            add.datum = &d;
            add.temporalMode = 1;  // batch: the page is clustered whole
            if (const int32_t status = CLDatumAdd(instance_, &add, nullptr);
                status != REC_SUCCESS) {
                return status;
            }
            items.push_back(&d);
        }
        MemDirectory set{};
        set.count = static_cast<uint16_t>(items.size());
        set.items = items.data();
        ClCompleteParams complete{};
        complete.training = 1;
        complete.strokes = &set;
        const int32_t status = CLDataComplete(instance_, &complete, nullptr);
        CLDataClear(instance_, nullptr, nullptr);
        return status;
    }

private:
    std::string dataDir_;
    int32_t status_ = REC_SUCCESS;
    ComponentSpec controller_{};
    ComponentSpec* controllerList_ = nullptr;
    SetupInfo setup_{};
    ComponentSpec cluster_{};
    ComponentSpec* clusterList_ = nullptr;
    SetupInfo attributes_{};
    void* component_ = nullptr;
    void* open_ = nullptr;
    void* instance_ = nullptr;
};

}  // namespace

std::optional<SyntheticPage> layOutPage(const std::vector<std::vector<std::string>>& lines,
                                        const HersheyFont& font, bool script, Random& random) {
    WriterStyle style = StyleRanges{}.draw(random);
    style.joinLetters = script;
    const double pitch = random.uniform(FEWEST_PITCH, MOST_PITCH) * style.capitalHeight;
    SyntheticPage page;
    page.lines = lines;
    int32_t time = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        auto x = static_cast<int32_t>(PAGE_LEFT + random.uniform(0.0, style.capitalHeight));
        const auto baseline = static_cast<int32_t>(PAGE_TOP + pitch * double(l + 1));
        for (const std::string& word : lines[l]) {
            auto ink = renderText(word, font, style, random, x, baseline);
            if (!ink) {
                return std::nullopt;
            }
            int32_t right = x;
            int32_t last = time;
            for (InkStroke& s : ink->strokes) {
                s.startTime += time;
                last = std::max(last, s.startTime);
                for (const InkPoint& p : s.points) {
                    right = std::max(right, p.x);
                }
                page.ink.strokes.push_back(std::move(s));
            }
            if (!page.ink.text.empty()) {
                page.ink.text += ' ';
            }
            page.ink.text += word;
            time = last + WORD_PAUSE;
            x = right + static_cast<int32_t>(random.uniform(FEWEST_WORD_GAP, MOST_WORD_GAP) *
                                             style.capitalHeight);
        }
    }
    return page;
}

bool trainGapModel(const Recipe& recipe, const BuildInputs& inputs,
                   const std::filesystem::path& folder, std::size_t pages, int16_t* threshold,
                   std::string* error) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    const std::vector<TieredWord>& words = inputs.split.train;
    if (words.empty() || inputs.fonts.empty()) {
        return fail("no training words or fonts for the gap model's pages");
    }
    std::filesystem::remove(folder / CL_GAP_FILE_NAME);
    {
        Cluster cluster(folder.string());
        if (cluster.status() != REC_SUCCESS) {
            return fail("the clustering component did not open: status " +
                        std::to_string(cluster.status()));
        }
        Random random = Random::forTask(recipe.seed, recipe.name, "gap-pages");
        for (std::size_t p = 0; p < pages; ++p) {
            std::vector<std::vector<std::string>> lines(LINES_PER_PAGE);
            for (auto& line : lines) {
                const int64_t n = random.between(FEWEST_WORDS_PER_LINE, MOST_WORDS_PER_LINE);
                for (int64_t w = 0; w < n; ++w) {
                    line.push_back(words[random.below(words.size())].word);
                }
            }
            const std::size_t font = random.below(inputs.fonts.size());
            const auto page =
                layOutPage(lines, inputs.fonts[font], isScriptFont(inputs.fontNames[font]), random);
            if (!page) {
                continue;
            }
            if (const int32_t status = cluster.train(*page); status != REC_SUCCESS) {
                return fail("the clustering component's training run failed: status " +
                            std::to_string(status));
            }
        }
    }  // freeing the instance writes the model
    const auto read = readGapThreshold(folder);
    if (!read) {
        return fail("the training pages gave too few gaps for a gap model");
    }
    *threshold = *read;
    return true;
}

std::optional<int16_t> readGapThreshold(const std::filesystem::path& folder) {
    std::string bytes;
    {
        std::ifstream in(folder / CL_GAP_FILE_NAME, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.size() != CL_GAP_FILE_SIZE) {
        return std::nullopt;
    }
    const auto written =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[CL_GAP_THRESHOLD_OFFSET]) |
                             static_cast<uint8_t>(bytes[CL_GAP_THRESHOLD_OFFSET + 1]) << 8);
    const Cluster reader(folder.string());
    if (reader.status() != REC_SUCCESS || reader.gapThreshold() != written) {
        return std::nullopt;
    }
    return written;
}

}  // namespace zoq::modeltool
