/*
 * Ends the training of one word. CVTrainDataSet puts the label into the instance, and
 * CVTrainComplete then either appends the collected strokes and that label to the user's sample
 * file or, in engine mode 'p', replays stored samples through clear, add and complete. The replay
 * works on the same instance and settings as live input, so it swaps the answer store and the
 * normalize flag and sets both again before it returns.
 */
#include "recognition/engine/training/TrainComplete.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/engine/rcard/RCard.h"
#include "recognition/engine/training/Training.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A stroke card holds no more points than a stroke record counts.
constexpr int32_t kMostPoints = 65535;

// Appends the instance's strokes and label to the user's sample file.
int32_t storeSample(NewInfo* n, const std::string& folder) {
    const MemDirectory& list = n->strokeList;
    RCardHeader header{static_cast<int32_t>(list.count), {999, 210, 0, 0}, 0};
    std::vector<RCardStroke> strokes;
    try {
        for (uint16_t i = 0; i < list.count; ++i) {
            const auto* datum = static_cast<const StrokeDatum*>(list.items[i]);
            // The stroke only borrows the datum's points, so the instance's stroke list must stay
            // unchanged until RCardWrite has returned.
            strokes.push_back(RCardStroke{static_cast<int32_t>(datum->strokeNumber),
                                          static_cast<int32_t>(datum->pointCount), 0,
                                          datum->points});
        }
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    RCardRecord record{};
    record.header = &header;
    const char* label = n->label != nullptr ? n->label : "";
    // The length fits 16 bits because SymChangeLabel keeps the label's capacity, terminator
    // included, in a uint16_t. A missing label is stored as empty text.
    record.title = RCardLabel{static_cast<uint16_t>(std::strlen(label)), const_cast<char*>(label)};
    record.strokeCount = static_cast<uint32_t>(strokes.size());
    record.strokes = strokes.data();
    std::FILE* raw = nullptr;
    if (const int32_t status = OpenFile(&raw, (folder + "/" + TRAIN_SAMPLE_FILE).c_str(), "a+");
        status != REC_SUCCESS) {
        return status;
    }
    File file(raw);
    RCardCallbacks callbacks{};
    const int32_t status = RCardWrite(file.get(), &record, &callbacks);
    // Buffered data may fail to reach the disk only at the close, so its result counts too. The
    // pointer is released first, or the closer would close the file twice. An earlier write error
    // takes precedence.
    if (std::fclose(file.release()) != 0 && status == REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    return status;
}

// Reads one word's strokes from the sample file and runs the word cycle on it.
int32_t rerunWord(NewInfo* n, std::FILE* file, const StrokeInfo& info, SegAnswerStore* answers) {
    // The clear comes before any stroke is added and gets the same answer store as the completion
    // at the end.
    CVClearRequest clear{0, answers};
    if (const int32_t status = CVDataClear(n, &clear, nullptr); status != REC_SUCCESS) {
        return status;
    }
    char line[RCARD_SHORT_LINE + 1];
    std::vector<int32_t> points;
    // newestStroke is an index, not a count: 2 means three strokes, and -1 means none.
    for (int32_t s = 0; s <= info.newestStroke; ++s) {
        char tag[RCARD_SHORT_LINE + 1];
        int32_t count = 0;
        // The count is checked before it sizes the buffer, so a damaged line cannot ask for a
        // negative or huge number of points.
        if (SkipUntil(file, "=S", line) != REC_SUCCESS ||
            std::sscanf(line, "%200s %d", tag, &count) != 2 || count < 0 || count > kMostPoints) {
            return REC_FILE_ERROR;
        }
        // Points lie flat, two numbers each: a count of 3 gives six slots, and point 2 fills slots
        // 4 and 5.
        points.assign(static_cast<size_t>(count) * 2, 0);
        for (int32_t p = 0; p < count; ++p) {
            if (std::fscanf(file, "%d %d", &points[2 * static_cast<size_t>(p)],
                            &points[2 * p + 1]) != 2) {
                return REC_FILE_ERROR;
            }
        }
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.strokeNumber = static_cast<uint32_t>(s);
        datum.pointCount = static_cast<uint32_t>(count);
        // The buffer is refilled for the next stroke, so this pointer describes the current stroke
        // only during this pass of the loop.
        datum.points = points.data();
        CVDatumRequest add{};
        add.datum = &datum;
        if (const int32_t status = CVDatumAdd(n, &add, nullptr); status != REC_SUCCESS) {
            return status;
        }
    }
    CVCompleteRequest complete{0, answers, 0, 0};
    return CVDataComplete(n, &complete, nullptr);
}

// Runs every normalised sample of the user folder through the word cycle.
int32_t rerunSamples(NewInfo* n, const std::string& folder) {
    // CVTrainComplete has already shown through userFolderOf that the settings are not null.
    CVOpenStruct* s = n->settings;
    std::FILE* raw = nullptr;
    const std::string path = folder + "/" + (s->nzOutFile != nullptr ? s->nzOutFile : "");
    // Opening comes before the settings are touched, so a failure here leaves them as they were.
    if (const int32_t status = OpenFile(&raw, path.c_str(), "r"); status != REC_SUCCESS) {
        return status;
    }
    File file(raw);
    s->marrinMode = 'l';
    s->normalizeFlag = 0;
    // The answers of the re-run go to a store of their own, the work directory,
    // and the instance gets the controller's store back afterwards.
    SegAnswerStore work{};
    if (const int32_t status = MemCreateHeapIdDir(&work.heaps); status != REC_SUCCESS) {
        s->normalizeFlag = 1;
        return status;
    }
    SegAnswerStore* const controllerStore = n->answerDir;
    try {
        while (true) {
            StrokeInfo info{};
            // One sample that cannot be read or run ends the whole pass, and later samples are not
            // tried. The caller still gets success unless releasing the work store fails.
            if (GSReadStrokeInfo(&info, file.get(), 'l') != REC_SUCCESS ||
                rerunWord(n, file.get(), info, &work) != REC_SUCCESS) {
                break;  // the end of the file, or a sample that cannot run
            }
        }
    } catch (const std::bad_alloc&) {
        // A failure inside the loop only ends it.
    }
    file.reset();
    n->answerDir = controllerStore;
    s->normalizeFlag = 1;
    if (work.heaps.heap == nullptr && work.heaps.items == nullptr) {
        return REC_SUCCESS;  // a failed clear already released it
    }
    return MemDestroyHeapIdDir(&work.heaps);
}

}  // namespace

int32_t CVTrainDataSet(void* handle, void* data, ComponentEntry*) {
    auto* n = static_cast<NewInfo*>(handle);
    auto* request = static_cast<RETrainDataRequest*>(data);
    if (n == nullptr || request == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The label must be set first, because the dictionary search below reads it from the instance.
    if (const int32_t status =
            SymChangeLabel(&n->heapIdDir, &n->label, &n->labelCapacity,
                           static_cast<const RecSymbol*>(request->data), request->count);
        status != REC_SUCCESS) {
        return status;
    }
    CVOpenStruct* s = n->settings;
    if (s != nullptr && s->engineMode == 'p') {
        const int32_t found =
            WDGetWordActiveDicts(n->decoder != nullptr ? n->decoder->dictionaries : nullptr,
                                 n->label, nullptr, nullptr, nullptr, 0);
        // Only WD_NOT_FOUND selects 's'; every other result selects 'a'.
        s->marrinMode = found == WD_NOT_FOUND ? 's' : 'a';
    }
    return REC_SUCCESS;
}

int32_t CVTrainComplete(void* handle, void*, ComponentEntry*) {
    auto* n = static_cast<NewInfo*>(handle);
    std::string folder;
    if (n == nullptr || !marrin::userFolderOf(n->settings, &folder)) {
        return REC_INVALID_ARGUMENT;
    }
    if (n->settings->engineMode == 'p') {
        return rerunSamples(n, folder);
    }
    // Storing a sample keeps the level and progress as they were.
    TrainState state;
    // A missing state file reads as level 1 and progress 0, so the write below creates it with
    // those values.
    if (const int32_t status = marrin::readTrainState(folder, &state); status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = marrin::writeTrainState(folder, state); status != REC_SUCCESS) {
        return status;
    }
    // A word without strokes still refreshes the state file but adds no sample.
    if (n->strokeList.count == 0) {
        return REC_SUCCESS;
    }
    return storeSample(n, folder);
}
