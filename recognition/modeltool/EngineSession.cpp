#include "recognition/modeltool/EngineSession.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "recognition/engine/component/Component.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/normalize/Normalize.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/projection/Project.h"
#include "recognition/engine/projection/Splice.h"
#include "recognition/engine/rcard/StrokeInput.h"
#include "recognition/engine/search/SearchResults.h"

namespace zoq::modeltool {

namespace {

// The pen interface measures y upwards from this edge of the tablet.
constexpr int64_t FLIP_BASE = 65535;
// The controller hands the engine 254 units per inch.
constexpr int64_t ENGINE_RESOLUTION = 254;

int32_t toEngineUnits(int64_t value) {
    return static_cast<int32_t>((INK_RESOLUTION / 2 + value * ENGINE_RESOLUTION) / INK_RESOLUTION);
}

// The character that drew each of a stroke record's points. A record holds
// its first input stroke's points, then those of each stroke that went on
// where the pen was lifted (joinedAt says where each begins); `inputs` are
// the ink's strokes in the order they went in. Empty when the record's
// points are not the ink's.
std::vector<uint32_t> recordPointOwners(const StrokeRecord& record, const Ink& ink,
                                        const std::vector<std::size_t>& inputs) {
    const uint16_t joined = record.joinedAt != nullptr ? record.joinedCount : uint16_t{0};
    std::vector<uint32_t> owners;
    owners.reserve(record.pointCount);
    for (uint16_t part = 0; part <= joined; ++part) {
        const std::size_t begin = part == 0 ? 0 : record.joinedAt[part - 1];
        const std::size_t end = part < joined ? record.joinedAt[part] : record.pointCount;
        const std::size_t input = std::size_t{record.firstInput} + part;
        if (input >= inputs.size() || end < begin ||
            ink.strokes[inputs[input]].points.size() != end - begin) {
            return {};
        }
        for (const InkPoint& p : ink.strokes[inputs[input]].points) {
            owners.push_back(p.charIndex);
        }
    }
    return owners;
}

// Each point's distance along the record's path from its first point.
std::vector<double> recordPathLengths(const StrokeRecord& record) {
    std::vector<double> walked(record.pointCount, 0.0);
    for (uint16_t i = 1; i < record.pointCount; ++i) {
        const int32_t* a = record.points + ptrdiff_t{2} * (i - 1);
        const int32_t* b = a + 2;
        walked[i] = walked[i - 1] + std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
    }
    return walked;
}

void destroyStore(SegAnswerStore* store) {
    if (store->heaps.heap != nullptr || store->heaps.items != nullptr) {
        MemDestroyHeapIdDir(&store->heaps);
    }
    *store = SegAnswerStore{};
}

}  // namespace

std::vector<int32_t> engineStrokePoints(const InkStroke& stroke) {
    std::vector<int32_t> out;
    out.reserve(stroke.points.size() * 2);
    for (const InkPoint& p : stroke.points) {
        out.push_back(toEngineUnits(p.x));
        out.push_back(toEngineUnits(FLIP_BASE - p.y));
    }
    return out;
}

EngineSession::EngineSession(const std::filesystem::path& modelFolder,
                             std::vector<std::string> searchAttributes,
                             std::vector<std::string> instanceAttributes)
    : folders_(modelFolder.string() + ";"),
      attributes_(std::move(searchAttributes)),
      instanceAttributes_(std::move(instanceAttributes)) {
    std::vector<char*> attrs;
    attrs.reserve(attributes_.size());
    for (std::string& a : attributes_) {
        attrs.push_back(a.data());
    }
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", folders_.data(), 0, 0, nullptr, 0, nullptr};
    ComponentSpec search{
        sizeof(ComponentSpec), "search", "",     "", 0, static_cast<uint32_t>(attrs.size()),
        attrs.data(),          0,        nullptr};
    ComponentSpec* components[] = {&controller, &search};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 2, components};
    RequestBlock record{sizeof(RequestBlock), &setup, nullptr};
    status_ = CVOpen(nullptr, &record, nullptr);
    if (status_ != REC_SUCCESS) {
        return;
    }
    open_ = static_cast<CVOpenStruct*>(record.output);
    std::vector<char*> items;
    items.reserve(instanceAttributes_.size());
    for (std::string& a : instanceAttributes_) {
        items.push_back(a.data());
    }
    ComponentSpec searchInstance{
        sizeof(ComponentSpec), "search", "",     "", 0, static_cast<uint32_t>(items.size()),
        items.data(),          0,        nullptr};
    ComponentSpec* instanceComponents[] = {&searchInstance};
    SetupInfo instanceSetup{sizeof(SetupInfo), 0, nullptr, 1, instanceComponents};
    CVNewRequest request{0, &store_, items.empty() ? nullptr : &instanceSetup, nullptr};
    status_ = CVNew(open_, &request, nullptr);
    if (status_ == REC_SUCCESS) {
        instance_ = static_cast<NewInfo*>(request.output);
    }
}

bool EngineSession::setOneWord(bool on) {
    if (instance_ == nullptr) {
        return false;
    }
    REConfigItem item{sizeof(REConfigItem), CV_CFG_ONE_WORD_SET, on ? 1 : 0, nullptr};
    return CVConfig(instance_, &item, nullptr) == REC_SUCCESS;
}

void EngineSession::startText() {
    if (instance_ != nullptr && instance_->decoder != nullptr) {
        BSHistoryFree(&instance_->decoder->history);
    }
}

EngineSession::~EngineSession() {
    if (instance_ != nullptr) {
        CVFree(instance_, nullptr, nullptr);
    }
    if (open_ != nullptr) {
        CVClose(open_, nullptr, nullptr);
    }
    destroyStore(&store_);
}

bool EngineSession::addStrokes(const Ink& ink) {
    CVClearRequest clear{0, &store_};
    if (CVDataClear(instance_, &clear, nullptr) != REC_SUCCESS) {
        return false;
    }
    for (std::size_t k = 0; k < ink.strokes.size(); ++k) {
        const InkStroke& stroke = ink.strokes[k];
        if (stroke.points.empty()) {
            continue;
        }
        std::vector<int32_t> points = engineStrokePoints(stroke);
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.strokeNumber = static_cast<uint32_t>(k);
        datum.resolution = static_cast<int32_t>(ENGINE_RESOLUTION);
        datum.time = stroke.startTime;
        datum.minX = datum.minY = INT32_MAX;
        datum.maxX = datum.maxY = INT32_MIN;
        for (std::size_t i = 0; i < points.size(); i += 2) {
            datum.minX = std::min(datum.minX, points[i]);
            datum.maxX = std::max(datum.maxX, points[i]);
            datum.minY = std::min(datum.minY, points[i + 1]);
            datum.maxY = std::max(datum.maxY, points[i + 1]);
        }
        datum.pointCount = static_cast<uint32_t>(stroke.points.size());
        datum.points = points.data();
        CVDatumRequest add{};
        add.datum = &datum;
        if (CVDatumAdd(instance_, &add, nullptr) != REC_SUCCESS) {
            return false;
        }
    }
    return true;
}

bool EngineSession::frames(const Ink& ink, WordFrames* out) {
    *out = WordFrames{};
    if (instance_ == nullptr || !addStrokes(ink)) {
        return false;
    }
    NewInfo* n = instance_;
    CVOpenStruct* s = n->settings;
    WordSlot* slot = CurrentWordSlot(n);
    const int32_t newest = slot->strokeInfo.newestStroke;
    // The steps the word cycle runs on a whole word before it decodes.
    bool ok = NormalizeDataComplete(nullptr, &n->wholeWord, s, &n->normalize, n, 1) == REC_SUCCESS;
    for (int32_t k = 0; ok && k <= newest; ++k) {
        slot->strokeInfo.newestStroke = k;
        ok = PreProcOperate(nullptr, s, nullptr, n) == REC_SUCCESS &&
             SpliceOperate(s, 0, n) == REC_SUCCESS &&
             ProjectOperate(&s->projection, s, n) == REC_SUCCESS;
    }
    slot->strokeInfo.newestStroke = newest;
    const uint16_t codebooks = s->cbActiveNum;
    out->values.resize(codebooks);
    out->dims.resize(codebooks);
    // The ink's strokes as they went in (addStrokes skips empty ones): a
    // record's firstInput counts these.
    std::vector<std::size_t> inputs;
    for (std::size_t k = 0; k < ink.strokes.size(); ++k) {
        if (!ink.strokes[k].points.empty()) {
            inputs.push_back(k);
        }
    }
    for (int32_t k = 0; ok && k <= newest; ++k) {
        const StrokeRecord& record = slot->strokeInfo.strokes[k];
        const uint16_t centres = slot->winCenCounts != nullptr ? slot->winCenCounts[k] : 0;
        const std::vector<uint32_t> owners = recordPointOwners(record, ink, inputs);
        const std::vector<double> walked = recordPathLengths(record);
        // Preprocessing resamples the stroke at equal steps along its path:
        // a window centre's place among the resampled points is its share of
        // the path, and the point that far along says which character drew
        // it (the pen's points crowd where it slows, so their count does not).
        const CutFrames* cut = slot->cutFrames != nullptr ? &slot->cutFrames[k] : nullptr;
        const uint16_t resampled =
            slot->equiStroke != nullptr ? slot->equiStroke[k].pointCount : uint16_t{0};
        for (uint16_t j = 0; j < centres; ++j) {
            uint32_t owner = 0;
            if (!owners.empty()) {
                double along = centres > 1 ? double(j) / double(centres - 1) : 0.0;
                if (cut != nullptr && cut->pCut != nullptr && j < cut->count && resampled > 1) {
                    along = double(cut->pCut[j]) / double(resampled - 1);
                }
                along = std::clamp(along, 0.0, 1.0);
                std::size_t at = 0;
                if (walked.back() > 0.0) {
                    at = static_cast<std::size_t>(
                        std::lower_bound(walked.begin(), walked.end(), along * walked.back()) -
                        walked.begin());
                } else {
                    at = static_cast<std::size_t>(std::lround(along * double(owners.size() - 1)));
                }
                owner = owners[std::min(at, owners.size() - 1)];
            }
            out->charIndex.push_back(owner);
            for (uint16_t c = 0; c < codebooks; ++c) {
                const ProjectRecord& r = slot->projects[k][c][j];
                out->dims[c] = r.projdim;
                out->values[c].insert(out->values[c].end(), r.projvec, r.projvec + r.projdim);
            }
        }
    }
    ok = SpliceDataClear(n, nullptr) == REC_SUCCESS && ok;
    return ok;
}

bool EngineSession::recognise(const Ink& ink, WDDictionary* dictionary, std::vector<Answer>* out) {
    out->clear();
    if (instance_ == nullptr) {
        return false;
    }
    // The instance keeps the word set's address until the next one is set.
    wordSet_ = WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, dictionary, nullptr};
    if (dictionary != nullptr && CVWordSet(instance_, &wordSet_, nullptr) != REC_SUCCESS) {
        return false;
    }
    if (!addStrokes(ink)) {
        return false;
    }
    CVCompleteRequest complete{0, &store_, 0, 0};
    if (CVDataComplete(instance_, &complete, nullptr) != REC_SUCCESS) {
        return false;
    }
    if (store_.answers.count == 0) {
        return true;
    }
    const auto* answer = static_cast<const SegAnswer*>(store_.answers.items[0]);
    // Arcs leaving one node are chained; an arc covers the frames from its
    // start to its target. The whole word is the arc from the first frame to
    // the last.
    std::map<uint32_t, std::vector<const SegArc*>> leaving;
    for (uint32_t i = 0; i < answer->arcCount; ++i) {
        for (const SegArc* arc = &answer->arcs[i]; arc != nullptr; arc = arc->next) {
            if (arc->kind > 0 && arc->answer != nullptr) {
                leaving[arc->reserved].push_back(arc);
            }
        }
    }
    for (const SegArc* arc : leaving[1]) {
        if (arc->target != answer->endNode) {
            continue;
        }
        for (uint32_t j = 0; j < arc->kind; ++j) {
            if (arc->answer[j].text != nullptr) {
                out->push_back(
                    {arc->answer[j].text, arc->answer[j].pathScore, arc->answer[j].wordScore});
            }
        }
    }
    // The best chain of words from the first frame to the last, each word's
    // best answer, by the sum of their path scores; it comes first when it
    // is several words that outscore the best single word.
    struct Best {
        int64_t score = 0;
        std::string text;
        int32_t confidence = 0;  // the least of its words'
        bool reached = false;
    };
    std::vector<Best> best(answer->endNode + 1U);
    best[0].reached = true;
    for (uint32_t node = 0; node < answer->endNode; ++node) {
        if (!best[node].reached) {
            continue;
        }
        for (const SegArc* arc : leaving[node + 1U]) {
            if (arc->target > answer->endNode || arc->target <= node ||
                arc->answer[0].text == nullptr) {
                continue;
            }
            const int64_t score = best[node].score + arc->answer[0].pathScore;
            Best& to = best[arc->target];
            if (!to.reached || score > to.score) {
                to.reached = true;
                to.score = score;
                to.text = best[node].text + (node == 0 ? "" : " ") + arc->answer[0].text;
                to.confidence = node == 0
                                    ? arc->answer[0].wordScore
                                    : std::min(best[node].confidence, arc->answer[0].wordScore);
            }
        }
    }
    const Best& chain = best[answer->endNode];
    const bool words = chain.text.find(' ') != std::string::npos;
    if (chain.reached && (out->empty() || (words && chain.score > out->front().score))) {
        out->insert(out->begin(),
                    {chain.text, static_cast<int32_t>(chain.score), chain.confidence});
    }
    return true;
}

}  // namespace zoq::modeltool
