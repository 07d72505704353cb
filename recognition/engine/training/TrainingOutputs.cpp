/*
 * Turns the state of one training datum, or a card file, into output for training: ink records per
 * character, a binary dump of projected frames, a code position table and a characters-per-stroke
 * figure. For the ink, AlignDataComplete picks the decoder's first answer and writeAlignment walks
 * its characters, gathering the ink of each and then writing its record. An alignment entry
 * reaches raw points in steps: window centre to frame, frame to time stamp, time stamp to point
 * number. The frame dump goes its own way: it first scores the lexemes over the datum's centres,
 * then appends one record per centre.
 */
#include "recognition/engine/training/TrainingOutputs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/rcard/RCard.h"

namespace {

// Works with one character of lookahead: a '*' at the start of a line eats that line, then the
// first character of the next line is tested in the same way. An end of file inside a comment ends
// both loops.
void skipComments(FILE* stream) {
    int c = std::fgetc(stream);
    while (c == '*') {
        while (c != '\n' && c != EOF) {
            c = std::fgetc(stream);
        }
        c = std::fgetc(stream);
    }
    // The character after the comments belongs to the next record.
    if (c != EOF) {
        std::ungetc(c, stream);
    }
}

// The decoder's first answer of the slot, or null.
const WDAnswer* firstAnswer(const WordSlot& slot) {
    // Empty items are passed over, so the answer may come from a later item than the first. The
    // pointer leads into the slot's own data.
    for (uint16_t i = 0; i < slot.wordLists.count && slot.wordLists.items != nullptr; ++i) {
        const auto* node = static_cast<const WDWordListNode*>(slot.wordLists.items[i]);
        if (node != nullptr && node->answerCount > 0 && node->answers != nullptr) {
            return &node->answers[0];
        }
    }
    return nullptr;
}

// The raw points of stroke t behind its window centre k, as point numbers
// [begin, end): from the frame midway to the previous centre (the first
// frame for the first centre) to the frame midway to the next one (through
// the centre itself for the last), mapped back through the frames' time
// stamps. False when the slot holds no such centre.
bool rawRange(const WordSlot& slot, uint16_t t, uint16_t k, uint32_t& begin, uint32_t& end) {
    // newestStroke is the last valid index, not a count, so t may equal it, and -1 turns every
    // stroke away.
    if (int32_t{t} > slot.strokeInfo.newestStroke || slot.strokeInfo.strokes == nullptr ||
        slot.equiStroke == nullptr || slot.cutFrames == nullptr) {
        return false;
    }
    const CutFrames& cut = slot.cutFrames[t];
    const StrokeRecord& equi = slot.equiStroke[t];
    const StrokeRecord& raw = slot.strokeInfo.strokes[t];
    // Without frames the clamp below would get an upper bound of -1 under its lower bound of 0,
    // which std::clamp does not allow.
    if (k >= cut.count || cut.pCut == nullptr || equi.pointTimeStamp == nullptr ||
        equi.pointCount == 0 || raw.points == nullptr) {
        return false;
    }
    const auto frame = [&](uint32_t j) {
        return std::clamp<int32_t>(cut.pCut[j], 0, equi.pointCount - 1);
    };
    // The upper bound is pointCount, not pointCount - 1, because the result also serves as an
    // exclusive end.
    const auto rawPoint = [&](int32_t f) {
        return static_cast<uint32_t>(
            std::clamp<int32_t>(equi.pointTimeStamp[f], 0, raw.pointCount));
    };
    // With ten raw points, time stamps 0 2 4 6 8 and centres at frames 0, 2 and 4, centre 0 gets
    // [0, 2), centre 1 gets [2, 6) and centre 2 gets [6, 9). Neighbours compute the same midway
    // frame, so with rising stamps no point is taken twice.
    begin = rawPoint(k == 0 ? 0 : (frame(k - 1) + frame(k)) / 2);
    end = k + 1 == cut.count ? std::min<uint32_t>(rawPoint(frame(k)) + 1, raw.pointCount)
                             : rawPoint((frame(k) + frame(k + 1)) / 2);
    // Two centres on one frame can leave an empty range, which counts as no ink.
    return begin < end;
}

// The alignment strokes of one character, made as needed and reused for the
// next character.
class AlignStrokes {
public:
    explicit AlignStrokes(MemDirectory* heaps) : heaps_(heaps) {}

    // Resets only the count and the x extent. The allocated strokes stay in strokes_, and
    // strokeFor clears each point count when it hands the stroke out again.
    void startCharacter() {
        used_ = 0;
        minX_ = INT32_MAX;
        maxX_ = INT32_MIN;
    }

    // The alignment stroke of slot stroke `source`: its own, else the first
    // free one; null when all are taken or one cannot be made (status 8).
    StrokeRecord* strokeFor(uint16_t source, int32_t& status) {
        for (uint32_t i = 0; i < used_; ++i) {
            if (sources_[i] == source) {
                return strokes_[i];
            }
        }
        if (used_ == ALIGN_MAX_STROKES) {
            return nullptr;
        }
        // Allocated only when a character first needs this many strokes, so a datum costs at most
        // ALIGN_MAX_STROKES point buffers.
        if (strokes_[used_] == nullptr) {
            auto* stroke =
                static_cast<StrokeRecord*>(MemSubAllocFromHeapIdDir(heaps_, sizeof(StrokeRecord)));
            if (stroke == nullptr) {
                LogWarning("Out of Memory for AlignStroke");
                status = REC_OUT_OF_MEMORY;
                return nullptr;
            }
            stroke->points = static_cast<int32_t*>(
                MemSubAllocFromHeapIdDir(heaps_, sizeof(int32_t) * 2 * ALIGN_MAX_POINTS));
            if (stroke->points == nullptr) {
                LogWarning("Out of Memory pAlignStroke->pPoint");
                status = REC_OUT_OF_MEMORY;
                return nullptr;
            }
            // Stored only once both allocations have succeeded, so later characters cannot pick up
            // a stroke without a point buffer.
            strokes_[used_] = stroke;
        }
        strokes_[used_]->pointCount = 0;
        sources_[used_] = source;
        return strokes_[used_++];
    }

    // Points past the limit are dropped before the extent is updated, so width() describes only
    // the ink that is kept.
    void append(StrokeRecord& stroke, int32_t x, int32_t y) {
        if (stroke.pointCount >= ALIGN_MAX_POINTS) {
            return;
        }
        const size_t at = 2 * size_t{stroke.pointCount};
        stroke.points[at] = x;
        stroke.points[at + 1] = y;
        ++stroke.pointCount;
        minX_ = std::min(minX_, x);
        maxX_ = std::max(maxX_, x);
    }

    uint32_t used() const { return used_; }
    const StrokeRecord& stroke(uint32_t i) const { return *strokes_[i]; }
    // A maximum below the minimum means that no point was appended since startCharacter. The
    // difference is taken in 64 bits because two int32_t coordinates can lie further apart than
    // int32_t holds.
    int64_t width() const { return maxX_ < minX_ ? 0 : int64_t{maxX_} - minX_; }

private:
    MemDirectory* heaps_;
    std::array<StrokeRecord*, ALIGN_MAX_STROKES> strokes_{};
    // sources_[i] is the slot stroke gathered in strokes_[i]; entries from used_ on are left over
    // from earlier characters.
    uint16_t sources_[ALIGN_MAX_STROKES] = {};
    uint32_t used_ = 0;
    int32_t minX_ = INT32_MAX;
    int32_t maxX_ = INT32_MIN;
};

// Gathers the ink of character c of the answer into `strokes`.
int32_t gatherCharacter(const WordSlot& slot, const WDAnswer& answer, uint32_t c,
                        AlignStrokes& strokes) {
    // Must come before the early return, or a character without alignment would keep the ink of
    // the one before it.
    strokes.startCharacter();
    if (answer.framesInChar == nullptr || answer.frameAlign == nullptr ||
        answer.frameAlign[c] == nullptr) {
        return REC_SUCCESS;
    }
    // Sorting a copy leaves the decoder's own order untouched. The sort is stable, so entries with
    // equal frame numbers, such as the first centres of two strokes, keep the order they came in.
    std::vector<WDFrameAlign> entries(answer.frameAlign[c],
                                      answer.frameAlign[c] + answer.framesInChar[c]);
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const WDFrameAlign& a, const WDFrameAlign& b) { return a.frame < b.frame; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const WDFrameAlign& e = entries[i];
        // Compares direct neighbours after the sort. Entries (stroke 0, centre 0, time 0) and
        // (stroke 0, centre 1, time 5) therefore keep only centre 0, and whatever follows the
        // break is left out too.
        if (i > 0 && e.stroke == entries[i - 1].stroke &&
            e.strokeTime != entries[i - 1].strokeTime) {
            break;
        }
        uint32_t begin = 0;
        uint32_t end = 0;
        // The entry's frame is a window centre number within its stroke, not an index into the
        // resampled frames.
        if (!rawRange(slot, e.stroke, e.frame, begin, end)) {
            continue;
        }
        int32_t status = REC_SUCCESS;
        StrokeRecord* stroke = strokes.strokeFor(e.stroke, status);
        if (status != REC_SUCCESS) {
            return status;
        }
        if (stroke == nullptr) {
            continue;  // more strokes than a character keeps
        }
        const int32_t* points = slot.strokeInfo.strokes[e.stroke].points;
        for (uint32_t p = begin; p < end; ++p) {
            strokes.append(*stroke, points[2 * size_t{p}], points[2 * size_t{p} + 1]);
        }
    }
    return REC_SUCCESS;
}

// The record of character c: header, title and stroke cards.
void writeCharacter(FILE* out, const CVOpenStruct& settings, const StrokeInfo& info,
                    const std::string& label, const char* text, uint32_t c,
                    const AlignStrokes& strokes, uint16_t& card) {
    // The width is the x extent over all strokes of the character: ink from x = 0 to x = 50 gives
    // 50, and a character without ink gives 0 strokes and width 0.
    std::fprintf(out, "=R %3ld %4d %3ld %4ld %4ld %c %20c                 %s %7ld %4ld %ld %ld\n",
                 long{strokes.used()}, static_cast<int>(strokes.width()), long{info.lineSpace},
                 long{info.baseLine}, long{info.refLine[3]}, settings.marrinMode, text[c],
                 "GREYMARSH", long{info.resolution}, long{info.samplingRate}, long{info.refLine[1]},
                 long{info.refLine[2]});
    // Each character repeats the whole label and its length; the last number is the character's
    // place in it, counted from 1.
    std::fprintf(out, "=T       1 %c %7d %s %d\n", text[c], static_cast<int>(label.size()),
                 label.c_str(), static_cast<int>(c + 1));
    for (uint32_t i = 0; i < strokes.used(); ++i) {
        WriteStrokeCard(&strokes.stroke(i), &card, out);
    }
}

int32_t writeAlignment(FILE* out, const CVOpenStruct& settings, const WordSlot& slot,
                       const WDAnswer& answer, const std::string& label) {
    MemDirectory heaps{};
    int32_t status = MemCreateHeapIdDir(&heaps);
    if (status != REC_SUCCESS) {
        return status;
    }
    // Holds pointers into heaps, so it must not be used once the heap directory is destroyed.
    AlignStrokes strokes(&heaps);
    // Lives outside the loop so that the stroke cards are numbered through the whole datum instead
    // of restarting at each character.
    uint16_t card = 0;
    for (uint32_t c = 0; c < answer.length && status == REC_SUCCESS; ++c) {
        // The ink is gathered before the label is compared, so running out of memory is reported
        // even for an answer that would not be written.
        status = gatherCharacter(slot, answer, c, strokes);
        // Only a correctly recognised word teaches anything.
        if (status == REC_SUCCESS && label == answer.text) {
            writeCharacter(out, settings, slot.strokeInfo, label, answer.text, c, strokes, card);
        }
    }
    MemDestroyHeapIdDir(&heaps);
    return status;
}

// Low byte first, whatever the byte order of the machine: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Squares are taken in double, where int32_t products would overflow. The result runs from -200 to
// 200 and is positive when a has the larger magnitude: 3 and 1 give 200 * 8 / 10 = 160.
double CalcRatio(int32_t a, int32_t b) {
    if (a == 0 && b == 0) {
        return 0.0;
    }
    const double a2 = double(a) * a;
    const double b2 = double(b) * b;
    return 200.0 * (a2 - b2) / (a2 + b2);
}

int32_t CMGetPossibleCharacters(MemDirectory* heapIdDir, const char* firstFolder,
                                const char* secondFolder, char** symbols, uint16_t* count,
                                uint16_t* table) {
    if (heapIdDir == nullptr || symbols == nullptr || count == nullptr || table == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* folder =
        secondFolder != nullptr && *secondFolder != '\0' ? secondFolder : firstFolder;
    const int32_t status = ReadWordsFile(heapIdDir, folder, symbols, count);
    if (status != REC_SUCCESS) {
        return status;
    }
    table[0] = 256;
    std::fill_n(table + 1, 256, CM_NO_POSITION);
    // The first place of a code wins when a symbol set repeats one.
    for (uint16_t i = *count; i > 0; --i) {
        // Walking backwards lets earlier places overwrite later ones: for "aba" the entry of 'a'
        // is set to 2 and then to 0. The unsigned cast keeps codes above 127 from becoming
        // negative indexes.
        table[1 + static_cast<unsigned char>((*symbols)[i - 1])] = static_cast<uint16_t>(i - 1);
    }
    return REC_SUCCESS;
}

int32_t CMGetDbgFlag(void*, void*, int32_t* flag) {
    if (flag != nullptr) {
        *flag = 0;
    }
    return REC_SUCCESS;
}

int32_t GetRCardStats(const char* folder, const char* name, uint32_t* words, uint32_t* characters,
                      double* ratio) {
    if (folder == nullptr || name == nullptr || words == nullptr || characters == nullptr ||
        ratio == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *words = 0;
    *characters = 0;
    *ratio = RCARD_STATS_NONE;
    // The three outputs already hold 0, 0 and 5 here, so a file that cannot be opened still leaves
    // them defined.
    const std::string path = std::string(folder) + "/" + name;
    FILE* stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return RCARD_STATS_NONE;
    }
    MemDirectory heaps{};
    int32_t status = MemCreateHeapIdDir(&heaps);
    if (status != REC_SUCCESS) {
        std::fclose(stream);
        return status;
    }
    uint64_t sums[2][2] = {};  // [few words][characters, strokes]
    for (;;) {
        skipComments(stream);
        RCardRecord record{};
        const int32_t read = RCardRead(stream, &record, &heaps, nullptr, 2);
        // Any status but success ends the loop and is not passed on; the totals of the records
        // before it stand.
        if (read != REC_SUCCESS) {
            RCardFree(&record);
            break;
        }
        uint32_t recordWords = 0;
        uint32_t recordChars = 0;
        bool inWord = false;
        for (uint16_t i = 0; i < record.title.length && record.title.text != nullptr; ++i) {
            const bool space = record.title.text[i] == ' ';
            recordChars += space ? 0 : 1;
            // A word begins at a non-space that follows a space or the start, so "ab c" counts 2
            // words and 3 characters. Only ' ' separates words.
            recordWords += !space && !inWord ? 1 : 0;
            inWord = !space;
        }
        *words += recordWords;
        *characters += recordChars;
        // Row 0 takes labels with some word longer than one character. "a b" has 2 words and 2
        // characters and goes to row 1, as does an empty label.
        const int few = recordWords < recordChars ? 0 : 1;
        sums[few][0] += recordChars;
        sums[few][1] += record.strokeCount;
        RCardFree(&record);
    }
    MemDestroyHeapIdDir(&heaps);
    std::fclose(stream);
    // Row 1 is used only when row 0 has no strokes; the two are never mixed. 12 characters in 16
    // strokes give 0.75.
    for (const auto& pair : sums) {
        if (pair[1] > 0) {
            *ratio = double(pair[0]) / double(pair[1]);
            return REC_SUCCESS;
        }
    }
    return RCARD_STATS_NONE;
}

int32_t LexIdMarrinClose(void*, CVOpenStruct* settings, void*, NewInfo* instance) {
    const WordSlot* slot = CurrentWordSlot(instance);
    if (settings == nullptr || slot == nullptr || instance->label == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const FrameModels& models = settings->charModel;
    const uint16_t index = models.codeToIndex[static_cast<unsigned char>(instance->label[0])];
    // 0xFFFF marks a code without a model.
    if (index == 0xFFFF || index >= models.charCount || models.variantCounts == nullptr ||
        slot->mixedFrameProbs == nullptr || slot->projects == nullptr ||
        slot->winCenCounts == nullptr) {
        return REC_SUCCESS;  // nothing to dump
    }
    const int32_t strokes = slot->strokeInfo.newestStroke + 1;
    // The lexeme with the best average mixed score over the datum's centres.
    int64_t bestSum = 0;
    int32_t best = -1;
    uint32_t centres = 0;
    for (int32_t t = 0; t < strokes; ++t) {
        centres += slot->winCenCounts[t];
    }
    // Returning here also keeps the first lexeme from winning with a sum of 0 over nothing.
    if (centres == 0) {
        return REC_SUCCESS;
    }
    for (uint16_t v = 0; v < models.variantCounts[index]; ++v) {
        const uint16_t lexeme = models.variantLists[index][v];
        int64_t sum = 0;
        for (int32_t t = 0; t < strokes; ++t) {
            for (uint16_t w = 0; w < slot->winCenCounts[t]; ++w) {
                const MixedFrameProb& p = slot->mixedFrameProbs[t][w];
                // A lexeme beyond the end of a centre's vector adds 0 instead of reading past it.
                sum += lexeme < p.probCount ? p.pProbVec[lexeme] : 0;
            }
        }
        // The test for best < 0 admits the first lexeme whatever its sum; after that only a larger
        // sum wins, so a tie keeps the earlier variant.
        if (best < 0 || sum > bestSum) {  // the same centres divide every sum
            best = lexeme;
            bestSum = sum;
        }
    }
    if (best < 0) {
        return REC_SUCCESS;
    }
    const std::string path =
        std::string(settings->userFolder != nullptr ? settings->userFolder : "") + "/project0";
    FILE* out = std::fopen(path.c_str(), "ab");
    if (out == nullptr) {
        LogPrint(LOG_WARNINGS, "Error opening project file");
        return REC_FILE_ERROR;
    }
    std::vector<uint8_t> bytes;
    for (int32_t t = 0; t < strokes; ++t) {
        for (uint16_t w = 0; w < slot->winCenCounts[t]; ++w) {
            // The first index is the stroke and the second the codebook; the record found there is
            // the first of an array with one element per window centre.
            const ProjectRecord* record = slot->projects[t][0];
            if (record == nullptr) {
                continue;
            }
            const ProjectRecord& r = record[w];
            // A record is three 16-bit fields and then projdim values of 32 bits, low half first:
            // a projdim of 3 takes 6 + 12 = 18 bytes.
            put16(bytes, static_cast<uint16_t>(best));
            put16(bytes, r.projdim);
            put16(bytes, 0);
            for (uint16_t i = 0; i < r.projdim; ++i) {
                const auto v = static_cast<uint32_t>(r.projvec[i]);
                put16(bytes, static_cast<uint16_t>(v));
                put16(bytes, static_cast<uint16_t>(v >> 16));
            }
        }
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only fail to reach the disk there.
    return std::fclose(out) == 0 && written ? REC_SUCCESS : REC_FILE_ERROR;
}

int32_t LexIdMarrinTerminate(void*) {
    return REC_SUCCESS;
}

int32_t AlignDataComplete(CVOpenStruct* settings, NewInfo* instance, int32_t* flag) {
    // Done before the argument checks, so the flag is cleared on error returns as well.
    if (flag != nullptr) {
        *flag = 0;
    }
    const WordSlot* slot = CurrentWordSlot(instance);
    if (settings == nullptr || slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Outputs go to the second data folder; without one, to the first.
    const char* folder = settings->userFolder != nullptr && *settings->userFolder != '\0'
                             ? settings->userFolder
                             : settings->systemFolder;
    if (folder == nullptr || *folder == '\0' || settings->alignOutFile == nullptr ||
        *settings->alignOutFile == '\0') {
        return REC_FILE_ERROR;
    }
    const std::string path = std::string(folder) + "/" + settings->alignOutFile;
    FILE* out = nullptr;
    // Opened before the answer is looked up, so in mode 'p' the old contents go even when nothing
    // is written afterwards.
    if (OpenFile(&out, path.c_str(), settings->engineMode == 'p' ? "w" : "a") != REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    int32_t status = REC_SUCCESS;
    if (const WDAnswer* answer = firstAnswer(*slot); answer != nullptr && answer->text != nullptr) {
        try {
            // The copy must be taken before the label is overwritten, since writeAlignment
            // compares the answer with the label as it was.
            const std::string label = instance->label != nullptr ? instance->label : "";
            if (instance->label != nullptr && instance->labelCapacity > 0) {
                // One byte is kept for the terminator: with a capacity of 3, "abcd" is stored as
                // "ab". The check for a capacity above 0 keeps the subtraction from wrapping.
                const size_t length =
                    std::min<size_t>(answer->length, instance->labelCapacity - 1u);
                std::memcpy(instance->label, answer->text, length);
                instance->label[length] = '\0';
            }
            status = writeAlignment(out, *settings, *slot, *answer, label);
        } catch (const std::bad_alloc&) {
            LogWarning("Out of Memory for AlignStroke");
            status = REC_OUT_OF_MEMORY;
        }
    }
    // Read before fclose, after which the stream may not be touched. An earlier failure status
    // takes precedence over the write error.
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        return status != REC_SUCCESS ? status : REC_FILE_ERROR;
    }
    return status;
}
