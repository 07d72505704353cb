/*
 * Multiplies spliced feature vectors by per-codebook integer matrices and, in engine mode 'o',
 * also dumps the results to files. ProjectOpen loads the matrices into a model with its own heap
 * and sets the projected dimensions, which ProjectNew later puts into the dump headers, so it has
 * to run first. For each stroke, ProjectOperate reads the splice records and frame counts that
 * SpliceOperate left in the word slot and stores projected records beside them.
 * ProjectDataComplete serialises those records, so it must come before ProjectDataClear and
 * SpliceDataClear drop the arrays. ProjectFree finishes the dump files and ProjectClose releases
 * the matrices.
 */
#include "recognition/engine/projection/Project.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/projection/Splice.h"

namespace {

constexpr int32_t kArrayStep = 10;
// Bytes at the start of a dump file that stay zero until ProjectFree fills in the two totals.
constexpr uint32_t kDumpHeaderSize = 8;
// Must match the width in the "%31s" scan of readLexemes, whose buffer adds one byte for the
// terminator.
constexpr uint32_t kLexemeMaxLength = 31;

// A null or empty folder gives the bare name, which the system resolves against the working
// directory.
std::string joinPath(const char* folder, const std::string& name) {
    if (folder == nullptr || folder[0] == '\0') {
        return name;
    }
    return std::string(folder) + "/" + name;
}

// The bytes 01 02 read as 258 here and as 513 in le16.
uint16_t be16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
uint16_t le16(const uint8_t* b) {
    return static_cast<uint16_t>(b[1] << 8 | b[0]);
}

// Owns an open handle and closes it on every return path of ReadEigenFile. Copying is deleted
// because two owners would close the same handle twice.
class File {
public:
    explicit File(FILE* file) : file_(file) {}
    ~File() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* get() const { return file_; }

    // Counts the bytes from the read position to the end, then seeks back so that the next read
    // carries on where it was. With 8 bytes of a 1000-byte file consumed it gives 992. A failed
    // tell or seek to the end gives 0, which a caller sees as having no data left.
    uint64_t remaining() const {
        const long here = std::ftell(file_);
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
            return 0;
        }
        const long end = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return end > here ? static_cast<uint64_t>(end - here) : 0;
    }

private:
    FILE* file_;
};

// Little-endian output of the dump.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    // The lowest byte goes first whatever the host's byte order: the value 258 in 2 bytes is
    // appended as 02 01.
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void putDouble(std::vector<uint8_t>& out, double value) {
    uint64_t bits = 0;
    // Copies the bit pattern, since a cast would convert the number to an integer and lose its
    // fraction.
    std::memcpy(&bits, &value, sizeof bits);
    put(out, bits, 8);
}

// The dump's lexeme list: "lxwords" in the output folder, or the symbol set
// as one-character words.
void readLexemes(CVOpenStruct& settings, ProjectBlock& state, MemDirectory* heaps) {
    std::vector<std::string> words;
    if (FILE* file = std::fopen(joinPath(settings.userFolder, "lxwords").c_str(), "r")) {
        unsigned long count = 0;
        if (std::fscanf(file, "%lu", &count) == 1) {
            char word[kLexemeMaxLength + 1];
            // The count at the head of the file is an upper limit; a file with fewer words simply
            // ends the list early.
            while (words.size() < count && std::fscanf(file, "%31s", word) == 1) {
                words.emplace_back(word);
            }
        }
        std::fclose(file);
    } else {
        const FrameModels& symbols = settings.charModel;
        // Symbols keep their order, so in this fallback a lexeme number is the character's index
        // in the symbol set.
        for (uint16_t i = 0; symbols.characters != nullptr && i < symbols.charCount; ++i) {
            words.emplace_back(1, symbols.characters[i]);
        }
    }
    state.lexemeCount = 0;
    // Without a heap the list stays empty, and ProjectDataComplete then writes lexeme number 0 for
    // any label.
    if (heaps == nullptr) {
        return;
    }
    state.lexemes = marrin::allocItems<char*>(heaps, words.size(), "Allocating the lexeme list");
    if (state.lexemes == nullptr) {
        return;
    }
    for (const std::string& word : words) {
        char* copy = marrin::allocItems<char>(heaps, word.size() + 1, "Allocating a lexeme");
        if (copy == nullptr) {
            return;
        }
        std::memcpy(copy, word.c_str(), word.size() + 1);
        // The count goes up only once a copy is stored, so a failed allocation leaves a shorter
        // list whose entries are all valid.
        state.lexemes[state.lexemeCount++] = copy;
    }
}

// Creates one file per active codebook, then loads the lexeme list. If a later file can't be
// opened, the earlier ones stay in state.dumpFiles, where ProjectFree finds and closes them.
int32_t openDumpFiles(CVOpenStruct& settings, ProjectBlock& state, MemDirectory* heaps) {
    for (uint16_t c = 0; c < settings.cbActiveNum; ++c) {
        const std::string path = joinPath(settings.userFolder, "proj" + std::to_string(c) + ".tmp");
        if (const int32_t status = OpenFile(&state.dumpFiles[c], path.c_str(), "wb+");
            status != REC_SUCCESS) {
            return status;
        }
        // Ten bytes: eight zeros reserved for the totals, then the projected dimension, low byte
        // first. A dimension of 300 is stored as 44 and 1. ProjectOpen must have set cbDim by now,
        // because ProjectFree rewrites only the first eight bytes.
        uint8_t head[kDumpHeaderSize + 2] = {};
        head[8] = static_cast<uint8_t>(settings.cbDim[c]);
        head[9] = static_cast<uint8_t>(settings.cbDim[c] >> 8);
        std::fwrite(head, 1, sizeof head, state.dumpFiles[c]);
    }
    readLexemes(settings, state, heaps);
    return REC_SUCCESS;
}

// One frame of the dump: its record and its window-centre type.
struct DumpFrame {
    const ProjectRecord* record;
    int32_t type;
};

// Strokes taken in turn; one whose mean frame x lies left of the rightmost
// frame so far goes back, as a block, behind the nearest earlier frame that
// is not low (y >= -9) and lies left of that mean (to the front when none).
std::vector<DumpFrame> reorder(const std::vector<std::vector<DumpFrame>>& strokes) {
    std::vector<DumpFrame> frames;
    // Starts far left of ordinary coordinates, so that the first stroke is simply appended.
    double rightmost = -1e9;
    for (const std::vector<DumpFrame>& stroke : strokes) {
        if (stroke.empty()) {
            continue;
        }
        double sum = 0;
        int32_t largest = stroke.front().record->x;
        for (const DumpFrame& frame : stroke) {
            sum += frame.record->x;
            largest = std::max(largest, frame.record->x);
        }
        const double mean = sum / double(stroke.size());
        if (mean >= rightmost) {
            frames.insert(frames.end(), stroke.begin(), stroke.end());
            rightmost = std::max(rightmost, double(largest));
            continue;
        }
        size_t at = 0;
        // Scans from the end, so the latest fitting frame wins, and a frame exactly at the mean
        // fits too. With frames at x 10, 30 and 50, all at y 0, a stroke of mean 35 skips 50,
        // stops at 30 and goes in at index 2, between 30 and 50.
        for (size_t i = frames.size(); i-- > 0;) {
            if (frames[i].record->y >= -9 && frames[i].record->x <= mean) {
                at = i + 1;
                break;
            }
        }
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), stroke.begin(),
                      stroke.end());
    }
    return frames;
}

// Only forgets the array; its memory belongs to projectHeaps and goes when that directory is
// cleared or destroyed.
void resetArrays(WordSlot& slot) {
    slot.projects = nullptr;
    slot.projectCapacity = 0;
}

// Fills one projected record from one spliced record. Output element r is the product of matrix
// row r and the spliced vector, scaled down by 8192. The label, position and times are carried
// over unchanged.
int32_t projectRecord(const ProjectionModel& model, uint16_t c, const SpliceRecord& spliced,
                      ProjectRecord& projected, MemDirectory* heaps) {
    const uint16_t rows = model.rows[c];
    const uint16_t cols = model.cols[c];
    // The inner loop reads cols elements of splvec, so a vector of another length must be turned
    // away before it starts.
    if (spliced.splsiz != cols || spliced.splvec == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    projected.projvec = marrin::allocItems<int32_t>(heaps, rows, "Allocating pProject");
    if (projected.projvec == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    projected.projlex = spliced.spllex;
    projected.projdim = rows;
    projected.x = spliced.x;
    projected.y = spliced.y;
    projected.frameTime = spliced.frameTime;
    projected.strokeTime = spliced.strokeTime;
    const int16_t* matrix = model.ppProjectionMatrix[c];
    for (uint16_t r = 0; r < rows; ++r) {
        // The matrix is stored row by row. The size_t product keeps the offset from overflowing an
        // int when both dimensions are large.
        const int16_t* row = matrix + size_t(r) * cols;
        // The sum is kept in 32 bits and wraps, as the trained models expect.
        uint32_t sum = 0;
        for (uint16_t k = 0; k < cols; ++k) {
            sum += static_cast<uint32_t>(int64_t{row[k]} * spliced.splvec[k]);
        }
        // Adding half the divisor rounds non-negative sums to the nearest integer: 12288 becomes
        // 16384 / 8192 = 2. The division truncates towards zero, so -8192 becomes -4096 / 8192 =
        // 0. An arithmetic shift by 13 would give -1 there and change the output.
        projected.projvec[r] = static_cast<int32_t>(sum + 4096u) / 8192;
    }
    return REC_SUCCESS;
}

}  // namespace

// Checks the header against the expected size and the file length before allocating. The three
// outputs are written only on success. A matrix whose read fails stays in the caller's heap until
// that heap is destroyed.
int32_t ReadEigenFile(MemHeap* heap, const char* path, uint16_t spliceSize, int16_t** matrix,
                      uint16_t* rows, uint16_t* cols) {
    if (heap == nullptr || matrix == nullptr || rows == nullptr || cols == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    FILE* opened = nullptr;
    if (const int32_t status = OpenFile(&opened, path, "rb"); status != REC_SUCCESS) {
        return status;
    }
    const File file(opened);
    uint8_t head[8];
    if (std::fread(head, 1, 4, file.get()) != 4) {
        return REC_FILE_ERROR;
    }
    // A zero first word can mark the versioned layout because a legacy file with zero rows would
    // be rejected anyway.
    const bool versioned = le16(head) == 0;
    if (versioned) {
        if (be16(head + 2) != 1 || std::fread(head + 4, 1, 4, file.get()) != 4) {
            return REC_FILE_ERROR;
        }
    }
    // For 16 rows and 32 columns, the versioned header is 00 00 00 01 00 10 00 20 and the legacy
    // one is 10 00 20 00.
    const uint16_t r = versioned ? be16(head + 4) : le16(head);
    const uint16_t c = versioned ? be16(head + 6) : le16(head + 2);
    if (c != spliceSize) {
        LogWarning("Splice dimension doesn't match eigen file!");
        return REC_FILE_ERROR;
    }
    // Computed in 64 bits because two 16-bit dimensions can give a product beyond 32 bits.
    // Comparing it with the bytes left also stops a damaged header from causing a huge allocation;
    // extra bytes after the matrix are accepted.
    const uint64_t bytes = uint64_t{r} * c * 2;
    if (r == 0 || bytes > file.remaining()) {
        return REC_FILE_ERROR;
    }
    auto* values = static_cast<int16_t*>(MemSubAlloc(heap, static_cast<uint32_t>(bytes)));
    if (values == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::vector<uint8_t> raw(bytes);
    if (std::fread(raw.data(), 1, raw.size(), file.get()) != raw.size()) {
        return REC_FILE_ERROR;
    }
    for (size_t i = 0; i < size_t{r} * c; ++i) {
        const uint16_t word = versioned ? be16(&raw[2 * i]) : le16(&raw[2 * i]);
        values[i] = static_cast<int16_t>(word);
    }
    *matrix = values;
    *rows = r;
    *cols = c;
    return REC_SUCCESS;
}

// The model is overwritten without releasing what it held, so a model that is already open has to
// go through ProjectClose first.
int32_t ProjectOpen(ProjectionModel* model, CVOpenStruct* settings) {
    if (model == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Must come first: it fills in the spliceSize values that each matrix is checked against, and
    // it rejects more than MAX_CODEBOOKS active codebooks, which bounds the loop below.
    if (const int32_t status = SpliceSetSizes(settings); status != REC_SUCCESS) {
        return status;
    }
    *model = ProjectionModel{};
    if (const int32_t status = MemCreateHeap(&model->heap, MEM_GROWABLE_SIZE);
        status != REC_SUCCESS) {
        LogPrint(LOG_WARNINGS, "ProjectOpen: Can not create global heap.\n");
        return status;
    }
    // Destroying the heap frees the matrices loaded so far, and resetting the model keeps a later
    // ProjectClose from destroying the same heap again.
    auto fail = [model](int32_t status) {
        MemDestroyHeap(model->heap);
        *model = ProjectionModel{};
        return status;
    };
    model->ppProjectionMatrix =
        static_cast<int16_t**>(MemSubAlloc(model->heap, MAX_CODEBOOKS * sizeof(int16_t*)));
    if (model->ppProjectionMatrix == nullptr) {
        LogWarning("Allocating ppProjectionMatrix");
        return fail(REC_OUT_OF_MEMORY);
    }
    const char* folder = marrin::modelFolder(settings);
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        const std::string path = joinPath(folder, "eig" + std::to_string(c) + ".int");
        if (const int32_t status =
                ReadEigenFile(model->heap, path.c_str(), settings->spliceSize[c],
                              &model->ppProjectionMatrix[c], &model->rows[c], &model->cols[c]);
            status != REC_SUCCESS) {
            return fail(status);
        }
        // openDumpFiles writes this value into each dump header.
        settings->cbDim[c] = model->rows[c];
    }
    return REC_SUCCESS;
}

int32_t ProjectNew(CVOpenStruct* settings, void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr || settings == nullptr) {
        LogWarning("ProjectNew: pProjectInfo==NULL ");
        return REC_OUT_OF_MEMORY;
    }
    if (const int32_t status = MemCreateHeapIdDir(&slot->projectHeaps); status != REC_SUCCESS) {
        return status;
    }
    resetArrays(*slot);
    ProjectBlock& state = instance->project;
    // Wipes the dump state, so anything that should affect this instance, such as the reorder
    // setting, has to be set after this call.
    state = ProjectBlock{};
    // Datum numbers come from an unsigned 16-bit value, so -1 matches none of them and the first
    // record always counts as the start of a datum.
    state.lastDatum = -1;
    if (settings->engineMode != 'o') {
        return REC_SUCCESS;
    }
    // The lexeme list lives as long as the instance.
    return openDumpFiles(*settings, state,
                         instance->heapIdDir.heap != nullptr ? &instance->heapIdDir : nullptr);
}

// Works on stroke k, the one marrin::currentStroke reports, after SpliceOperate has handled it. On
// failure, records already built stay in the slot's heap until it is cleared.
int32_t ProjectOperate(ProjectionModel* model, CVOpenStruct* settings, NewInfo* instance) {
    int32_t k = -1;
    WordSlot* slot = marrin::currentStroke(instance, k);
    if (model == nullptr || settings == nullptr || slot == nullptr ||
        settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    if (slot->splices == nullptr || k >= slot->spliceCapacity) {
        return REC_INVALID_ARGUMENT;  // the stroke was not spliced
    }
    MemDirectory* heaps = &slot->projectHeaps;
    if (const int32_t status = marrin::growStrokeArray(heaps, slot->projects, slot->projectCapacity,
                                                       k, std::max(slot->expectedStrokes, 1),
                                                       kArrayStep, "Reallocating pppProject");
        status != REC_SUCCESS) {
        return status;
    }
    ProjectBlock& state = instance->project;
    const uint16_t count = slot->winCenCounts[k];
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        const SpliceRecord* spliced = slot->splices[k][c];
        ProjectRecord*& projected = slot->projects[k][c];
        // Cleared first, so that a stroke without frames leaves a null entry, which
        // ProjectDataComplete skips.
        projected = nullptr;
        // Tested before the splice pointer, because spliceCodebook leaves that pointer null when
        // there are no window centres.
        if (count == 0) {
            continue;
        }
        if (spliced == nullptr || model->ppProjectionMatrix == nullptr ||
            model->ppProjectionMatrix[c] == nullptr) {
            return REC_INVALID_ARGUMENT;
        }
        projected =
            marrin::allocItems<ProjectRecord>(heaps, count, "Allocating ppProject", MemTravProject);
        if (projected == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (uint16_t j = 0; j < count; ++j) {
            if (const int32_t status = projectRecord(*model, c, spliced[j], projected[j], heaps);
                status != REC_SUCCESS) {
                return status;
            }
            projected[j].projbt = -1;
            // Marks the first record of each datum with its running record number; the others keep
            // -1. The counter runs across codebooks too. Starting from 0, a datum with 2 codebooks
            // and 5 frames gives its first record 0, the other nine -1, and the next datum's first
            // record 10.
            if (spliced[j].splnum != state.lastDatum) {
                projected[j].projbt = static_cast<int16_t>(state.recordCount);
                state.lastDatum = spliced[j].splnum;
            }
            ++state.recordCount;
        }
    }
    return REC_SUCCESS;
}

int32_t ProjectDataComplete(CVOpenStruct* settings, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (settings == nullptr || slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (settings->engineMode != 'o') {
        return REC_SUCCESS;
    }
    ProjectBlock& state = instance->project;
    const char* label = instance->label != nullptr ? instance->label : "";
    // The length byte also counts the terminator, so 254 characters is the most that fits: 254 + 1
    // = 255.
    const size_t labelLength = std::min<size_t>(std::strlen(label), 254);
    // A label that isn't in the list gets the list's length, one past the last valid index.
    uint16_t lexeme = static_cast<uint16_t>(state.lexemeCount);
    for (uint32_t i = 0; i < state.lexemeCount; ++i) {
        if (std::strcmp(state.lexemes[i], label) == 0) {
            lexeme = static_cast<uint16_t>(i);
            break;
        }
    }
    // Strokes past the projected array's capacity have no entry to read, so the smaller count
    // applies.
    const int32_t strokes = std::min(slot->strokeInfo.newestStroke + 1, slot->projectCapacity);
    for (uint16_t c = 0; c < settings->cbActiveNum && c < MAX_CODEBOOKS; ++c) {
        FILE* file = state.dumpFiles[c];
        if (file == nullptr) {
            continue;
        }
        std::vector<std::vector<DumpFrame>> byStroke;
        for (int32_t s = 0; s < strokes; ++s) {
            std::vector<DumpFrame>& frames = byStroke.emplace_back();
            const ProjectRecord* records = slot->projects[s][c];
            const CutFrames* cut = slot->cutFrames != nullptr && s < slot->preProcCapacity
                                       ? &slot->cutFrames[s]
                                       : nullptr;
            for (uint16_t j = 0; records != nullptr && j < slot->winCenCounts[s]; ++j) {
                // Type 0 stands in when the stroke has no cut frames, no type array or fewer
                // entries than records.
                const int32_t type =
                    cut != nullptr && cut->pwWinCenType != nullptr && j < cut->count
                        ? cut->pwWinCenType[j]
                        : 0;
                frames.push_back({&records[j], type});
            }
        }
        std::vector<DumpFrame> frames;
        // Without reordering, frames are written in the order the strokes were made.
        if (state.reorder == 1) {
            frames = reorder(byStroke);
        } else {
            for (const auto& stroke : byStroke) {
                frames.insert(frames.end(), stroke.begin(), stroke.end());
            }
        }
        // The datum is built in memory and written in one call. Its layout is lexeme number (2
        // bytes), label length with terminator (1), label and zero byte, frame count (2), the
        // types of all frames (4 each), then all vectors as doubles. Label "ab" with 2 frames of
        // dimension 3 takes 2 + 1 + 3 + 2 + 8 + 48 = 64 bytes.
        std::vector<uint8_t> out;
        put(out, lexeme, 2);
        put(out, labelLength + 1, 1);
        out.insert(out.end(), label, label + labelLength);
        out.push_back(0);
        put(out, frames.size(), 2);
        for (const DumpFrame& frame : frames) {
            put(out, static_cast<uint32_t>(frame.type), 4);
        }
        for (const DumpFrame& frame : frames) {
            for (uint16_t r = 0; r < frame.record->projdim; ++r) {
                // Projected values are written as fractions of 256, so 384 is stored as 1.5.
                putDouble(out, frame.record->projvec[r] / 256.0);
            }
        }
        if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
            return REC_FILE_ERROR;
        }
        state.dumpRecords[c] += static_cast<uint32_t>(frames.size());
    }
    // Counted once per datum, not per codebook, and only after every open file has been written.
    ++state.dumpData;
    return REC_SUCCESS;
}

int32_t ProjectDataClear(NewInfo* instance, CVOpenStruct* /*settings*/) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The pointers go before the heap is cleared, so the slot never refers to released records.
    resetArrays(*slot);
    return MemClearHeapIdDir(&slot->projectHeaps);
}

// Goes by which files are open, not by the engine mode. An error doesn't stop the loop: the other
// files are still closed and the heaps destroyed, and the first file error takes precedence over
// the heap status.
int32_t ProjectFree(void* /*ignored*/, CVOpenStruct* settings, void* /*ignored2*/,
                    NewInfo* instance) {
    if (instance == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    ProjectBlock& state = instance->project;
    int32_t first = REC_SUCCESS;
    for (uint16_t c = 0; c < MAX_CODEBOOKS; ++c) {
        FILE* file = state.dumpFiles[c];
        if (file == nullptr) {
            continue;
        }
        std::vector<uint8_t> head;
        put(head, state.dumpData, 4);
        put(head, state.dumpRecords[c], 4);
        // Overwrites the eight reserved bytes at the start and leaves the dimension after them as
        // it was.
        const bool written = std::fseek(file, 0, SEEK_SET) == 0 &&
                             std::fwrite(head.data(), 1, head.size(), file) == head.size();
        // fclose stands first in the condition so that it runs even when the header could not be
        // written.
        if ((std::fclose(file) != 0 || !written) && first == REC_SUCCESS) {
            first = REC_FILE_ERROR;
        }
        state.dumpFiles[c] = nullptr;
    }
    (void)settings;
    const int32_t status = marrin::destroySlotHeaps(instance, &WordSlot::projectHeaps);
    return first != REC_SUCCESS ? first : status;
}

// The matrices and their pointer table live in the model's heap and go with it. A model that
// failed to open has no heap, so closing it succeeds and does nothing.
int32_t ProjectClose(ProjectionModel* model, CVOpenStruct* /*settings*/) {
    if (model == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status = model->heap != nullptr ? MemDestroyHeap(model->heap) : REC_SUCCESS;
    *model = ProjectionModel{};
    return status;
}

int32_t PrintProject(const ProjectRecord* record) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    DebugPrint("Project = {\n");
    DebugPrint("\tprojlex = %d\n", record->projlex);
    DebugPrint("\tprojdim = %d\n", record->projdim);
    DebugPrint("\tprojbt = %d\n", record->projbt);
    DebugPrint("\tprojvec = {");
    // Prints the stored integers without the division by 256 used in the dump, ten to a line.
    for (uint16_t i = 0; record->projvec != nullptr && i < record->projdim; ++i) {
        DebugPrint("%12.7f %s", double(record->projvec[i]), i % 10 == 9 ? "\n" : "");
    }
    DebugPrint("}\n}\n");
    return REC_SUCCESS;
}
