/*
 * Loads a frame shape n-gram model from a tagged binary file and adds the score of one frame at a
 * time to a running total. FSSetNGramType turns a parameter into the n-gram type that the caller
 * later hands to FSDistanceNGramOK. FSReadNGrams holds the whole file in memory and walks its
 * sections, handing out the model only when the last one has parsed. The sections with the two
 * dimensions must come before the tables and priors, whose sizes follow from them. Scoring picks a
 * histogram by character and preceding shapes, and falls back to a shorter context where none is
 * stored.
 */
#include "recognition/engine/fsng/FrameShapeNgram.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/Params.h"

namespace {

constexpr uint32_t kTagUnigram = 16;
constexpr uint32_t kTagFirst = 17;
constexpr uint32_t kTagSecond = 33;
constexpr uint32_t kTagBigram = 34;
constexpr uint32_t kTagSkip = 36;
constexpr uint32_t kTagTrigram = 66;
constexpr uint32_t kTagCharCount = 1024;
constexpr uint32_t kTagShapeDim = 2048;
constexpr uint32_t kTagCharPrior = 4096;
constexpr uint32_t kTagShapePrior = 8192;
constexpr uint32_t kTagDefault = 16384;

// A cursor over bytes it does not own, so the buffer must outlive it. A read that does not fit
// reports failure and leaves the position unchanged.
class Input {
public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    std::optional<uint32_t> u32() {
        if (left() < 4) {
            return std::nullopt;
        }
        uint32_t v = 0;
        // Copied rather than cast, because size bytes and text leave later values at unaligned
        // positions. The value is taken in the machine's own byte order.
        std::memcpy(&v, bytes_.data() + pos_, 4);
        pos_ += 4;
        return v;
    }
    std::optional<uint8_t> u8() {
        if (left() < 1) {
            return std::nullopt;
        }
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    bool skipText() {
        const size_t end = bytes_.find('\0', pos_);
        if (end == std::string_view::npos) {
            return false;
        }
        pos_ = end + 1;
        return true;
    }
    bool values(int32_t* out, uint64_t count) {
        // Dividing what is left, rather than multiplying count by 4, keeps a huge count from
        // wrapping past the check.
        if (left() / 4 < count) {
            return false;
        }
        std::memcpy(out, bytes_.data() + pos_, count * 4);
        pos_ += count * 4;
        return true;
    }
    size_t left() const { return bytes_.size() - pos_; }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// The two flags record that a dimension has been read, which a test for zero could not tell, as
// zero can itself be read from the file.
struct Reading {
    Input in;
    MemDirectory* heaps;
    FSNgramModel* model;
    bool haveChars = false;
    bool haveShapes = false;
};

void* allocate(MemDirectory* heaps, uint64_t bytes) {
    // Null means either nothing asked for, too much for the 32-bit heap call, or no memory.
    // Callers for whom zero is valid must tell that case apart themselves.
    if (bytes == 0 || bytes > UINT32_MAX) {
        return nullptr;
    }
    return MemSubAllocFromHeapIdDir(heaps, static_cast<uint32_t>(bytes));
}

// One histogram: its size byte, then `length` values unless the byte is 0.
// 0, 1 for a short read, 8 for memory.
int32_t readHistogram(Reading& r, uint32_t length, int32_t** out) {
    *out = nullptr;
    const auto size = r.in.u8();
    if (!size) {
        return 1;
    }
    if (*size == 0) {
        return REC_SUCCESS;
    }
    // A mismatch is only logged; `length`, taken from the model's dimensions, decides how many
    // values are read.
    if (*size != length) {
        LogPrint(LOG_WARNINGS, "Unexpected histogram size %d != %d iFrameDim.\n", *size,
                 static_cast<int>(length));
    }
    if (r.in.left() / 4 < length) {
        return 1;
    }
    // Has to return here: allocate() gives null for zero bytes, which would be reported as out of
    // memory below.
    if (length == 0) {
        return REC_SUCCESS;
    }
    auto* values = static_cast<int32_t*>(allocate(r.heaps, uint64_t{length} * 4));
    if (values == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem Allocating Ngram\n");
        return REC_OUT_OF_MEMORY;
    }
    // The result needs no check, since the room for `length` values was tested before the
    // allocation.
    r.in.values(values, length);
    *out = values;
    return REC_SUCCESS;
}

int32_t readTable(Reading& r, FSNgramTable table, uint64_t count) {
    // Every histogram takes at least its size byte: a count the file cannot
    // hold is refused before the table is allocated.
    if (count > r.in.left()) {
        return 1;
    }
    auto** histograms = static_cast<int32_t**>(allocate(r.heaps, count * sizeof(int32_t*)));
    // An empty table is valid and stays null with size 0, so lookups in it find nothing.
    if (histograms == nullptr && count > 0) {
        LogPrint(LOG_WARNINGS, "Problem Allocating Ngram\n");
        return REC_OUT_OF_MEMORY;
    }
    // The new array is not cleared, but readHistogram sets its entry to null before anything else.
    // The table joins the model only after every entry has been read.
    for (uint64_t i = 0; i < count; ++i) {
        if (const int32_t status = readHistogram(r, r.model->shapeDim, &histograms[i]);
            status != REC_SUCCESS) {
            return status;
        }
    }
    r.model->tables[table] = histograms;
    r.model->tableSizes[table] = count;
    return REC_SUCCESS;
}

int32_t readSection(Reading& r, uint32_t tag) {
    FSNgramModel& m = *r.model;
    if (tag == kTagCharCount || tag == kTagShapeDim || tag == kTagDefault) {
        const auto value = r.in.u32();
        if (!value) {
            return REC_FILE_ERROR;
        }
        if (tag == kTagCharCount) {
            m.charCount = *value;
            r.haveChars = true;
        } else if (tag == kTagShapeDim) {
            m.shapeDim = *value;
            r.haveShapes = true;
        } else {
            m.defaultScore = static_cast<int32_t>(*value);
        }
        return REC_SUCCESS;
    }
    const bool known = tag == kTagUnigram || tag == kTagFirst || tag == kTagSecond ||
                       tag == kTagBigram || tag == kTagSkip || tag == kTagTrigram ||
                       tag == kTagCharPrior || tag == kTagShapePrior;
    // Sections carry no length, so an unknown one cannot be skipped and reading has to stop.
    if (!known) {
        LogPrint(LOG_WARNINGS, "Unknown tag type in NGram file %u.\n", tag);
        return 1;
    }
    if (!r.haveChars || !r.haveShapes) {
        return 1;  // the tables' sizes depend on both dimensions
    }
    // Widened to 64 bits so that the product of two 32-bit dimensions cannot wrap.
    const uint64_t a = m.shapeDim;
    const uint64_t b = m.charCount;
    // A table has one histogram per character, multiplied by the shape count for each preceding
    // shape in its context. With 100 shapes and 50 characters that is 50 for the unigram, 5,000
    // for the bigram and 500,000 for the trigram.
    switch (tag) {
        case kTagUnigram:
            return readTable(r, FS_TABLE_UNIGRAM, b);
        case kTagFirst:
            return readTable(r, FS_TABLE_FIRST, b);
        case kTagSecond:
            return readTable(r, FS_TABLE_SECOND, a * b);
        case kTagBigram:
            return readTable(r, FS_TABLE_BIGRAM, a * b);
        case kTagSkip:
            return readTable(r, FS_TABLE_SKIP, a * b);
        // The test for zero also guards the division. With 1,000 shapes, 1,000 characters and
        // 2,000,000 bytes left, the quotient is 2 and the table is refused.
        case kTagTrigram:
            // a * b fits 64 bits; a * a * b is only formed once it is known to fit the file.
            if (a * b != 0 && (a * b > r.in.left() || a > r.in.left() / (a * b))) {
                return 1;
            }
            return readTable(r, FS_TABLE_TRIGRAM, a * a * b);
        case kTagCharPrior:
            return readHistogram(r, m.charCount, &m.charPrior);
        default:
            return readHistogram(r, m.shapeDim, &m.shapePrior);
    }
}

// The histogram `index` of a table, or null when absent or out of range.
const int32_t* histogram(const FSNgramModel& m, FSNgramTable table, uint64_t index) {
    // The entry itself may be null as well, when its size byte in the file was 0; callers treat
    // all these cases alike.
    if (m.tables[table] == nullptr || index >= m.tableSizes[table]) {
        return nullptr;
    }
    return m.tables[table][index];
}

}  // namespace

int32_t FSSetNGramType(const char* folder, uint8_t* optional, uint32_t* type) {
    char value[PARAM_TEXT_SIZE] = "";
    const int32_t status = GetParam(folder, "FSNGRAM", value, sizeof value);
    value[sizeof value - 1] = '\0';
    const char* v = value;
    // A leading x only sets `optional` and the rest is read as usual: "xT" is an optional trigram,
    // and "x" alone means no n-gram. Without the x, `optional` is left as the caller had it.
    if (*v == 'x' || *v == 'X') {
        ++v;
        if (optional != nullptr) {
            *optional = 1;
        }
    }
    // Text that matches none of the cases below keeps the bigram. "BS" is compared whole and in
    // capitals, so "B" and "bs" both stay plain bigrams.
    uint32_t chosen = FS_NGRAM_BIGRAM;
    const char* line = "Using Frame Shape Bigram.\n";
    if (*v == '\0') {
        chosen = FS_NGRAM_NONE;
        line = "Using no Frame Shape ngrams.\n";
    } else if (*v == 'U' || *v == 'u') {
        chosen = FS_NGRAM_UNIGRAM;
        line = "Using Frame Shape Unigram.\n";
    } else if (*v == 'T' || *v == 't') {
        chosen = FS_NGRAM_TRIGRAM;
        line = "Using Frame Shape Trigram.\n";
    } else if (std::strcmp(v, "BS") == 0 || *v == 's' || *v == 'S') {
        chosen = FS_NGRAM_BIGRAM_SKIP;
        line = "Using Frame Shape Bigram skip.\n";
    }
    LogPrint(LOG_INFO, "%s", line);
    if (type != nullptr) {
        *type = chosen;
    }
    // The parameter's status is passed on even though `type` has already been written, so a caller
    // gets a usable type either way.
    return status;
}

int32_t FSReadNGrams(const char* path, MemDirectory* heapIdDir, FSNgramModel** model) {
    if (model == nullptr || path == nullptr || heapIdDir == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *model = nullptr;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LogPrint(LOG_WARNINGS, "Can't open the file %s\n", path);
        return 1;
    }
    // Must stay alive through the whole parse, as the reader only views it.
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    auto* built = static_cast<FSNgramModel*>(allocate(heapIdDir, sizeof(FSNgramModel)));
    if (built == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem Allocating Ngram\n");
        return REC_OUT_OF_MEMORY;
    }
    // Sections are optional, and zeroing makes a missing table or prior read as null. All blocks
    // come from heapIdDir and none is released here, also when a later step fails.
    std::memset(static_cast<void*>(built), 0, sizeof *built);
    Reading r{Input(bytes), heapIdDir, built};
    if (bytes.compare(0, 4, "#FSG") != 0) {
        LogPrint(LOG_WARNINGS, "Wrong magic number in n-gram file.\n");
        LogPrint(LOG_WARNINGS, "Problem reading the Frame Shape n-grams %s\n", path);
        return 1;
    }
    // Steps over the four magic bytes just compared. The text and the two numbers that follow are
    // passed over without being used.
    r.in.u32();
    if (!r.in.skipText() || !r.in.u32() || !r.in.u32()) {
        LogPrint(LOG_WARNINGS, "Problem reading the Frame Shape n-grams %s\n", path);
        return 1;
    }
    // One to three stray bytes at the end fail as a short tag. A file that ends right after its
    // header gives an empty model and success.
    while (!r.in.done()) {
        const auto tag = r.in.u32();
        const int32_t status = tag ? readSection(r, *tag) : 1;
        if (status != REC_SUCCESS) {
            LogPrint(LOG_WARNINGS, "Problem reading the Frame Shape n-grams %s\n", path);
            return status;
        }
    }
    *model = built;
    return REC_SUCCESS;
}

// `shapes` points at the current frame's shape with the earlier ones just before it, so from
// position 1 on shapes[-1], and from position 2 on shapes[-2], must be readable. Frames go in
// order from position 0, which restarts the total.
int32_t FSDistanceNGramOK(uint32_t type, const FSNgramModel* model, int32_t* running,
                          uint32_t character, uint32_t position, const uint16_t* shapes) {
    if (model == nullptr || running == nullptr || shapes == nullptr || type == FS_NGRAM_NONE) {
        return REC_SUCCESS;
    }
    const FSNgramModel& m = *model;
    const uint64_t a = m.shapeDim;
    const uint64_t c = character;
    const uint32_t s0 = shapes[0];
    const uint32_t s1 = position >= 1 ? shapes[-1] : 0;
    const uint32_t s2 = position >= 2 ? shapes[-2] : 0;
    const int32_t* chosen = nullptr;
    if (position == 0) {
        *running = 0;
        chosen = histogram(m, FS_TABLE_FIRST, c);
    } else if (position == 1) {
        // The shape must be below the dimension or the index would slide into the next character:
        // with 100 shapes, character 2 and shape 100 give 300, which is character 3 with shape 0.
        chosen = type == FS_NGRAM_UNIGRAM ? histogram(m, FS_TABLE_UNIGRAM, c)
                 : s1 < a                 ? histogram(m, FS_TABLE_SECOND, c * a + s1)
                                          : nullptr;
        if (chosen == nullptr) {
            chosen = histogram(m, FS_TABLE_UNIGRAM, c);
        }
    } else {
        switch (type) {
            case FS_NGRAM_UNIGRAM:
                chosen = histogram(m, FS_TABLE_UNIGRAM, c);
                break;
            case FS_NGRAM_BIGRAM_SKIP:
                chosen = s2 < a ? histogram(m, FS_TABLE_SKIP, c * a + s2) : nullptr;
                break;
            case FS_NGRAM_TRIGRAM:
                // The older shape varies fastest. With a = 100, character 2, s1 = 5 and s2 = 7 the
                // index is 7 + 100 * 205 = 20507.
                chosen = s2 < a && s1 < a ? histogram(m, FS_TABLE_TRIGRAM, s2 + a * (c * a + s1))
                                          : nullptr;
                break;
            default:
                chosen = s1 < a ? histogram(m, FS_TABLE_BIGRAM, c * a + s1) : nullptr;
                break;
        }
        // A missing skip or trigram histogram falls back to the bigram, then to the unigram, and
        // after that to the default score.
        if (chosen == nullptr && s1 < a) {
            chosen = histogram(m, FS_TABLE_BIGRAM, c * a + s1);
        }
        if (chosen == nullptr) {
            chosen = histogram(m, FS_TABLE_UNIGRAM, c);
        }
    }
    // Shapes at or above the dimension have no entry: the default score.
    int64_t value = chosen != nullptr && s0 < a ? chosen[s0] : m.defaultScore;
    if (m.shapePrior != nullptr && s0 < a) {
        value -= m.shapePrior[s0];
    }
    // Summed in 64 bits and then clamped, so a long word stops at a limit instead of wrapping:
    // 2,000,000,000 + 500,000,000 is stored as 2,147,483,647.
    const int64_t total = int64_t{*running} + value;
    *running = static_cast<int32_t>(std::clamp<int64_t>(total, FS_NGRAM_FLOOR, INT32_MAX));
    return REC_SUCCESS;
}
