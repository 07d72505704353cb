/*
 * Brings the strokes of one handwritten word to a common slant, baseline and size, and on request
 * writes them out as training cards. NormalizeNew must come first, since it resets the shared
 * record and opens the output files; NormalizeDataClear then starts a text, NormalizeDataComplete
 * handles one word, and NormalizeFree writes the character counts and closes the files. Within a
 * word, control runs from slant correction to line estimation and then to output. A label with
 * blanks takes a detour when output is open: its strokes are grouped into clusters, and each group
 * is copied, estimated alone and placed to the right of the previous one. The line memory in the
 * record carries over from word to word until it is cleared.
 */
#include "recognition/engine/normalize/Normalize.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/normalize/Deslant.h"
#include "recognition/engine/normalize/LineEstimate.h"
#include "recognition/engine/normalize/Upright.h"
#include "recognition/engine/rcard/RCard.h"

namespace {

// Joins folder and name with a slash, so "out" and "trnchar" give "out/trnchar".
std::string userPath(const CVOpenStruct& settings, const char* name) {
    const char* folder = settings.userFolder != nullptr ? settings.userFolder : "";
    return std::string(folder) + "/" + name;
}

// Takes the pointer by reference and nulls it, so a second call on the same stream does nothing.
void closeStream(FILE*& stream) {
    if (stream != nullptr) {
        std::fclose(stream);
        stream = nullptr;
    }
}

// Points are stored as x, y pairs in one array: point i has its x at 2i and its y at 2i + 1. A
// stroke without points keeps the box it had, because there is no first point to start from.
void recomputeBox(StrokeRecord& stroke) {
    if (stroke.pointCount == 0) {
        return;
    }
    stroke.minX = stroke.maxX = stroke.points[0];
    stroke.minY = stroke.maxY = stroke.points[1];
    for (uint32_t i = 1; i < stroke.pointCount; ++i) {
        stroke.minX = std::min(stroke.minX, stroke.points[size_t{2} * i]);
        stroke.maxX = std::max(stroke.maxX, stroke.points[size_t{2} * i]);
        stroke.minY = std::min(stroke.minY, stroke.points[2 * i + 1]);
        stroke.maxY = std::max(stroke.maxY, stroke.points[2 * i + 1]);
    }
}

// In training pieces, a label of only capitals, digits and symbols is
// written in capitals.
uint8_t labelIsUpper(const char* label) {
    // A null label counts as capitals, and so does an empty one, since the loop then finds nothing
    // to reject.
    if (label == nullptr) {
        return 1;
    }
    for (const char* c = label; *c != '\0'; ++c) {
        const int code = static_cast<uint8_t>(*c);
        if (!(CharIsUpper(code) || (code >= '0' && code <= '9') || CharIsPunct(code))) {
            return 0;
        }
    }
    return 1;
}

// Distance between box centres as the sum of the x and y differences: centres (10, 20) and (40,
// 60) are 30 + 40 = 70 apart. The sums are widened to 64 bits first, as two large 32-bit edges
// could overflow.
int64_t centreDistance(const StrokeRecord& a, const StrokeRecord& b) {
    const int64_t ax = (int64_t{a.minX} + a.maxX) / 2;
    const int64_t ay = (int64_t{a.minY} + a.maxY) / 2;
    const int64_t bx = (int64_t{b.minX} + b.maxX) / 2;
    const int64_t by = (int64_t{b.minY} + b.maxY) / 2;
    return std::llabs(ax - bx) + std::llabs(ay - by);
}

// Both ends are excluded, so a value lying exactly on a box edge is not inside.
bool strictlyInside(int64_t v, int32_t lo, int32_t hi) {
    return lo < v && v < hi;
}

// Bundles what the steps for one word share. It holds references and borrowed pointers only, so it
// must not outlive the call that builds it. A null stream means that no training output is
// written.
struct WordContext {
    CVOpenStruct& settings;
    NormalizeBlock& record;
    WordSlot& slot;
    const char* label;
    FILE* stream;
};

// Runs the line estimate on the given strokes, which may be the whole word or the copies of one
// cluster. The initialiser is positional, so its order must follow the fields of LsblArgs. The
// prune mask and magnification pointers lead straight into the word slot, and the line memory is
// the one shared by all words of the text.
int32_t estimate(WordContext& w, StrokeRecord* strokes, int32_t count, int16_t* real,
                 uint8_t upper) {
    LsblArgs args{&w.slot.strokeInfo,
                  w.label,
                  &w.record.lines,
                  strokes,
                  count,
                  w.stream,
                  upper,
                  w.settings.marrinMode,
                  w.settings.engineMode,
                  0,
                  &w.slot.pruneMask,
                  real,
                  &w.slot.magnification};
    return NewEstimateLSBL(&args);
}

// Each word of a multi-word label normalised on its own and laid out again
// left to right.
int32_t normalizeClusters(WordContext& w, StrokeRecord* strokes, int32_t count, int16_t* real) {
    MemDirectory* heaps = &w.record.heapIdDir;
    // The delayed strokes have to be marked before clustering, because FindClusters measures gaps
    // between real strokes only.
    if (int32_t status = SetPruneMask(strokes, count, real, &w.slot.pruneMask);
        status != REC_SUCCESS) {
        return status;
    }
    // The estimate of a cluster numbers its strokes from 0 within that cluster. It gets this
    // scratch array so that the marks in `real`, which are indexed by the whole word, are not
    // overwritten.
    auto* tmpReal =
        marrin::allocItems<int16_t>(heaps, uint64_t(count), "Allocating pwTmpRealStroke");
    if (tmpReal == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    auto* cluster = marrin::allocItems<int16_t>(heaps, uint64_t(count), "Allocating pwCluster");
    if (cluster == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    int32_t clusters = 0;
    if (int32_t status = FindClusters(strokes, count, real, cluster, &clusters);
        status != REC_SUCCESS) {
        return status;
    }
    int32_t rightEdge = 0;
    for (int32_t c = 0; c < clusters; ++c) {
        // Each cluster gets a heap of its own, destroyed at the end of the pass, so copies do not
        // pile up over a long label. The pointers in `split` are dead after that, which is why the
        // results are copied back first.
        MemDirectory clusterHeaps{};
        if (int32_t status = MemCreateHeapIdDir(&clusterHeaps); status != REC_SUCCESS) {
            return status;
        }
        auto* split = marrin::allocItems<StrokeRecord>(&clusterHeaps, uint64_t(count),
                                                       "Out of Memory for SplitStroke array");
        int32_t status = split == nullptr ? REC_OUT_OF_MEMORY : REC_SUCCESS;
        int32_t members = 0;
        for (int32_t s = 0; s < count && status == REC_SUCCESS; ++s) {
            if (cluster[s] == c) {
                // Copies are packed in ascending stroke order. CopySplitStroke walks the word in
                // the same order and relies on this to pair copy k with the k-th member of the
                // cluster.
                status = CopyStroke_HD(&clusterHeaps, &split[members++], &strokes[s]);
            }
        }
        if (status == REC_SUCCESS) {
            status = estimate(w, split, members, tmpReal, w.record.upperCaseOnly);
        }
        if (status == REC_SUCCESS) {
            // The first cluster is placed without a gap, later ones 50 units beyond the right edge
            // reached so far. If the first ends at x = 400, a point at x = 30 of the second lands
            // on 400 + 50 + 30 = 480.
            status = CopySplitStroke(strokes, count, split, cluster, static_cast<int16_t>(c),
                                     c == 0 ? 0 : 50, 0, &rightEdge);
        }
        MemDestroyHeapIdDir(&clusterHeaps);
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

int32_t normalizeWord(WordContext& w) {
    StrokeInfo& info = w.slot.strokeInfo;
    // newestStroke is an index, so the count is one more; a word without a stroke array counts as
    // empty.
    const int32_t count = info.strokes != nullptr ? info.newestStroke + 1 : 0;
    StrokeRecord* strokes = info.strokes;
    // Both slant corrections change the strokes in place and must precede the estimate, which
    // reads its lines from the distribution of ink along y.
    if (w.record.deslant == 1 && count > 0) {
        if (int32_t status = DeslopeStrokes(strokes, count); status != REC_SUCCESS) {
            return status;
        }
    }
    if (w.settings.upright == 1 && count > 0) {
        if (int32_t status = UprightStrokes(strokes, count); status != REC_SUCCESS) {
            return status;
        }
    }
    // At least one item is requested, so an empty word does not ask for a block of size zero and a
    // null result can only mean failure.
    auto* real = marrin::allocItems<int16_t>(&w.record.heapIdDir, uint64_t(std::max(count, 1)),
                                             "Allocating pwRealStroke");
    if (real == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const char mode = w.settings.marrinMode;
    const bool multiWord = w.label != nullptr && std::strchr(w.label, ' ') != nullptr;
    int32_t status = REC_SUCCESS;
    // Splitting serves the training output only: without a stream, a label with blanks is still
    // estimated as one word. Mode 's' stays whole too, as the estimate cuts that word into pieces
    // itself.
    if (w.stream != nullptr && mode != 's' && multiWord) {
        status = normalizeClusters(w, strokes, count, real);
    } else {
        const uint8_t upper = mode == 's' ? labelIsUpper(w.label) : w.record.upperCaseOnly;
        status = estimate(w, strokes, count, real, upper);
    }
    if (status != REC_SUCCESS) {
        return status;
    }
    // In mode 's' the pieces are written during the estimate, so writing the word here as well
    // would put it into the output twice.
    if (w.stream != nullptr && mode != 's') {
        GetEnvParam("NONDELAYEDSTROKES");  // never set: every stroke is written
        return NZWriteNormalizedStrokes(&info, w.label, strokes, count, w.stream,
                                        w.record.labelStream, real, w.record.charCounts, true);
    }
    return REC_SUCCESS;
}

}  // namespace

int32_t NormalizeNew(uint8_t* wholeWord, CVOpenStruct* settings, NormalizeBlock* record,
                     NewInfo* instance) {
    if (settings == nullptr || record == nullptr || instance == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *record = NormalizeBlock{};
    if (wholeWord != nullptr) {
        *wholeWord = settings->normalizeFlag;
    }
    // These values are copied from the settings once, so later changes to the settings do not
    // reach the record. The output name is copied as a pointer and must stay valid as long as the
    // record is used.
    record->deslant = settings->deslopeFlag;
    record->intFact = settings->intFact;
    record->outputName = settings->nzOutFile;
    record->blCount = instance->blCount;
    // In engine mode 'p' no file is opened here; NormalizeDataComplete may open one for a single
    // call instead.
    if (settings->engineMode == 'p' || record->outputName == nullptr ||
        record->outputName[0] == '\0') {
        return REC_SUCCESS;
    }
    OpenFile(&record->labelStream, userPath(*settings, "trnlbls").c_str(), "w");
    OpenFile(&record->charStream, userPath(*settings, "trnchar").c_str(), "w");
    // One counter per byte value, indexed by the unsigned character code. The array lives on the
    // heap of the instance, so NormalizeFree must run while that heap still exists.
    record->charCounts = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(&instance->heapIdDir, nullptr, 256 * sizeof(int32_t)));
    if (record->charCounts == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    return OpenFile(&record->strokeStream, userPath(*settings, record->outputName).c_str(), "w");
}

int32_t NormalizeDataClear(NormalizeBlock* record, uint8_t upperCaseOnly, int32_t blCount) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    record->upperCaseOnly = upperCaseOnly;
    record->blCount = blCount;
    record->callCount = 0;
    // Forgets the lines of earlier words, so a new text is not steadied by the previous one.
    record->lines = LineMemory{};
    return REC_SUCCESS;
}

int32_t NormalizeDataComplete(void* /*ignored*/, const uint8_t* wholeWord, CVOpenStruct* settings,
                              NormalizeBlock* record, NewInfo* instance, int32_t /*ordinal*/) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (settings == nullptr || record == nullptr || slot == nullptr || wholeWord == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Counted before the mode test, so calls in mode 'E', which do nothing else, are included.
    ++record->callCount;
    const char mode = settings->marrinMode;
    if (mode == 'E') {
        return REC_SUCCESS;
    }
    // This heap lasts for one word. From here on there is no early return, so that the heap and
    // the per-call file are released on failure too.
    if (int32_t status = MemCreateHeapIdDir(&record->heapIdDir); status != REC_SUCCESS) {
        return status;
    }
    FILE* perCall = nullptr;
    FILE* stream = record->strokeStream;
    int32_t status = REC_SUCCESS;
    // A per-call file is used only if no lasting stream is open. It is opened for writing from the
    // start, so each call replaces the output of the one before.
    if (stream == nullptr && mode == 's' && settings->engineMode == 'p' &&
        record->outputName != nullptr && record->outputName[0] != '\0') {
        status = OpenFile(&perCall, userPath(*settings, record->outputName).c_str(), "w");
        stream = perCall;
    }
    if (status == REC_SUCCESS && (*wholeWord == 1 || mode == 's')) {
        WordContext context{*settings, *record, *slot, instance->label, stream};
        status = normalizeWord(context);
    }
    const int32_t destroyed = MemDestroyHeapIdDir(&record->heapIdDir);
    closeStream(perCall);
    // The first failure wins; the result of destroying the heap is reported only if the word
    // itself succeeded.
    return status != REC_SUCCESS ? status : destroyed;
}

int32_t NormalizeFree(NormalizeBlock* record) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    closeStream(record->strokeStream);
    closeStream(record->labelStream);
    // The counts are written just before their file is closed, one line for each character that
    // occurred.
    if (record->charStream != nullptr) {
        for (int c = 0; c < 256 && record->charCounts != nullptr; ++c) {
            if (record->charCounts[c] != 0) {
                std::fprintf(record->charStream, "%c %d\n", c, int{record->charCounts[c]});
            }
        }
        closeStream(record->charStream);
    }
    // The heap is null if no word was processed since NormalizeNew, and then there is nothing to
    // destroy.
    if (record->heapIdDir.heap == nullptr) {
        return REC_SUCCESS;
    }
    return MemDestroyHeapIdDir(&record->heapIdDir);
}

// Works in two passes: each delayed stroke first gets an owner among the real strokes, then the
// real strokes are walked in writing order and a wide gap starts a new cluster. The stroke boxes
// must be up to date, since gaps and owners are read from them. Without real strokes everything
// stays in cluster 0, and the count is 1, or 0 for an empty word.
int32_t FindClusters(const StrokeRecord* strokes, int32_t count, const int16_t* real,
                     int16_t* cluster, int32_t* clusterCount) {
    if (strokes == nullptr || real == nullptr || cluster == nullptr || clusterCount == nullptr ||
        count < 0) {
        return REC_INVALID_ARGUMENT;
    }
    std::vector<int32_t> reals;
    std::vector<int32_t> delayed;
    for (int32_t s = 0; s < count; ++s) {
        (real[s] != 0 ? reals : delayed).push_back(s);
        cluster[s] = 0;
    }
    // Each delayed stroke belongs to the real stroke under it, else the nearest.
    std::vector<int32_t> owner(size_t(count), -1);
    for (const int32_t d : delayed) {
        const StrokeRecord& ds = strokes[d];
        const int64_t g = (int64_t{ds.minX} + ds.maxX) / 2;
        const int64_t f = (int64_t{ds.minY} + ds.maxY) / 2;
        for (const int32_t r : reals) {
            const StrokeRecord& rs = strokes[r];
            // Testing the centre as well as both ends catches a bar wider than its stem: a bar
            // from 10 to 40 over a stem from 20 to 30 has both ends outside, but its centre 25
            // inside.
            const bool overX = strictlyInside(ds.minX, rs.minX, rs.maxX) ||
                               strictlyInside(ds.maxX, rs.minX, rs.maxX) ||
                               strictlyInside(g, rs.minX, rs.maxX);
            if (overX && strictlyInside(f, rs.minY, rs.maxY)) {
                owner[size_t(d)] = r;
                // The first match in writing order wins, even if a later stroke also encloses the
                // mark.
                break;
            }
        }
        if (owner[size_t(d)] < 0 && !reals.empty()) {
            int32_t best = reals[0];
            for (const int32_t r : reals) {
                // The comparison is strict, so at equal distance the earlier stroke is kept.
                if (centreDistance(ds, strokes[r]) < centreDistance(ds, strokes[best])) {
                    best = r;
                }
            }
            owner[size_t(d)] = best;
        }
    }
    int16_t current = 0;
    int64_t size = 0;
    for (size_t i = 0; i < reals.size(); ++i) {
        const int32_t r = reals[i];
        if (i > 0) {
            const int64_t gap = std::llabs(int64_t{strokes[r].minX} - strokes[reals[i - 1]].maxX);
            // A gap under 52 stays in the word, and one under 150 does too while the cluster has
            // fewer than 100 points. So a gap of 60 after 40 points continues the cluster, after
            // 120 points it starts a new one, and a gap of 150 splits regardless of size. The
            // upper bound keeps the number within int16_t.
            if (!(gap < 52 || (gap < 150 && size < 100)) && current < INT16_MAX) {
                ++current;
                size = 0;
            }
        }
        cluster[r] = current;
        // Size is counted in points and includes the delayed strokes owned, so dots and bars help
        // a cluster reach the 100 points after which smaller gaps split it.
        size += strokes[r].pointCount;
        for (const int32_t d : delayed) {
            if (owner[size_t(d)] == r) {
                cluster[d] = current;
                size += strokes[d].pointCount;
            }
        }
    }
    *clusterCount = reals.empty() ? (count > 0 ? 1 : 0) : current + 1;
    return REC_SUCCESS;
}

// Writes into the point arrays the word already has, so the copies can be freed afterwards. The
// shift is fixed from the incoming right edge before the loop; the edge then grows in a separate
// variable, so all strokes of the cluster move by the same amount.
int32_t CopySplitStroke(StrokeRecord* strokes, int32_t count, const StrokeRecord* split,
                        const int16_t* cluster, int16_t number, int32_t xGap, int32_t yOffset,
                        int32_t* rightEdge) {
    if (strokes == nullptr || split == nullptr || cluster == nullptr || rightEdge == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int64_t dx = int64_t{*rightEdge} + xGap;
    int64_t right = *rightEdge;
    int32_t k = 0;
    for (int32_t s = 0; s < count; ++s) {
        if (cluster[s] != number) {
            continue;
        }
        StrokeRecord& to = strokes[s];
        const StrokeRecord& from = split[k++];
        to.xBegin = from.xBegin;
        to.gapDist = from.gapDist;
        to.lineSpace = from.lineSpace;
        to.baseLine = from.baseLine;
        // The smaller of the two counts bounds the loop, so neither array is overrun if they
        // differ.
        const uint32_t points = std::min(to.pointCount, from.pointCount);
        for (uint32_t i = 0; i < points; ++i) {
            // The shift is computed in 64 bits and clamped, so an extreme coordinate stops at the
            // 32-bit limit instead of wrapping round.
            const int64_t x = from.points[size_t{2} * i] + dx;
            const int64_t y = int64_t{from.points[2 * i + 1]} + yOffset;
            to.points[size_t{2} * i] =
                static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
            to.points[2 * i + 1] =
                static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
            right = std::max<int64_t>(right, to.points[size_t{2} * i]);
        }
        // The box still describes the old position and must follow the moved points.
        recomputeBox(to);
    }
    *rightEdge = static_cast<int32_t>(right);
    return REC_SUCCESS;
}

int32_t CopyStroke_HD(MemDirectory* heaps, StrokeRecord* destination, const StrokeRecord* source) {
    if (destination == nullptr || source == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *destination = *source;
    // Cleared at once, so an empty source or a failed allocation leaves a null pointer and not one
    // shared with the source.
    destination->points = nullptr;
    if (source->pointCount == 0 || source->points == nullptr) {
        return REC_SUCCESS;
    }
    // Two 32-bit coordinates per point: 100 points take 800 bytes.
    const uint32_t bytes = static_cast<uint32_t>(size_t{source->pointCount} * 2 * sizeof(int32_t));
    destination->points = static_cast<int32_t*>(MemSubAllocFromHeapIdDir(heaps, bytes));
    if (destination->points == nullptr) {
        LogPrint(LOG_WARNINGS, "MemAllocPointArray failed. (pStroke1->wNum = %d.)\n",
                 int{source->pointCount});
        LogFlush(LOG_WARNINGS);
        LogWarning("CopyStroke_HD(): Failure allocating new point array.\n");
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(destination->points, source->points, bytes);
    return REC_SUCCESS;
}

int32_t NZWriteNormalizedStrokes(StrokeInfo* header, const char* label, const StrokeRecord* strokes,
                                 int32_t count, FILE* stream, FILE* labels, const int16_t* real,
                                 int32_t* charCounts, bool allStrokes) {
    if (header == nullptr || stream == nullptr || (count > 0 && strokes == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    const char* text = label != nullptr ? label : "";
    if (labels != nullptr) {
        std::fprintf(labels, "%s\n", text);
    }
    if (charCounts != nullptr) {
        // Blanks are not counted: "a cat" adds two to 'a' and one each to 'c' and 't'. The cast
        // keeps codes above 127 from becoming negative indices.
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c != ' ') {
                ++charCounts[static_cast<uint8_t>(*c)];
            }
        }
    }
    // A null `real` means that no stroke is known to be delayed, so all are written.
    auto written = [&](int32_t s) { return allStrokes || real == nullptr || real[s] != 0; };
    int32_t toWrite = 0;
    for (int32_t s = 0; s < count; ++s) {
        toWrite += written(s);
    }
    // The header card takes its stroke count from the struct, which must match the number of
    // stroke cards that follow. The count is replaced for this one call and restored even if
    // writing fails.
    const int32_t saved = header->strokeCount;
    header->strokeCount = toWrite;
    int32_t status = WriteStrokeInfoToRcardFile(header, text, stream);
    header->strokeCount = saved;
    // Passed by address to each stroke card in turn, so one card counter runs through the whole
    // word.
    uint16_t card = 0;
    for (int32_t s = 0; s < count && status == REC_SUCCESS; ++s) {
        if (written(s)) {
            status = WriteStrokeCard(&strokes[s], &card, stream);
        }
    }
    return status;
}
