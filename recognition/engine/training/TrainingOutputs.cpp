#include "recognition/engine/training/TrainingOutputs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/rcard/RCard.h"

namespace {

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

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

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
            recordWords += !space && !inWord ? 1 : 0;
            inWord = !space;
        }
        *words += recordWords;
        *characters += recordChars;
        const int few = recordWords < recordChars ? 0 : 1;
        sums[few][0] += recordChars;
        sums[few][1] += record.strokeCount;
        RCardFree(&record);
    }
    MemDestroyHeapIdDir(&heaps);
    std::fclose(stream);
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
    if (centres == 0) {
        return REC_SUCCESS;
    }
    for (uint16_t v = 0; v < models.variantCounts[index]; ++v) {
        const uint16_t lexeme = models.variantLists[index][v];
        int64_t sum = 0;
        for (int32_t t = 0; t < strokes; ++t) {
            for (uint16_t w = 0; w < slot->winCenCounts[t]; ++w) {
                const MixedFrameProb& p = slot->mixedFrameProbs[t][w];
                sum += lexeme < p.probCount ? p.pProbVec[lexeme] : 0;
            }
        }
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
            const ProjectRecord* record = slot->projects[t][0];
            if (record == nullptr) {
                continue;
            }
            const ProjectRecord& r = record[w];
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
    return std::fclose(out) == 0 && written ? REC_SUCCESS : REC_FILE_ERROR;
}

int32_t LexIdMarrinTerminate(void*) {
    return REC_SUCCESS;
}
