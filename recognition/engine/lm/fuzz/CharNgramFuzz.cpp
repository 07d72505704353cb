// Any "ngramx86.lut" is refused or answers every lookup from inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recognition/engine/lm/CharNgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/ngram-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp");
    }();
    FILE* file = std::fopen((folder + "/ngramx86.lut").c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    NgramTable table{};
    if (NgramLUTLoad(folder.c_str(), &table) != REC_SUCCESS) {
        return 0;
    }
    const char* texts[] = {"the", "a.", "Zz9.", "#,", "abc."};
    for (const char* text : texts) {
        int32_t score = 0;
        int32_t found = 0;
        uint32_t used = 0;
        NgramLUTScore(text, static_cast<uint32_t>(std::string(text).size()), &table, &score, &found,
                      &used);
        char chars[NGRAM_MAX_CANDIDATES];
        int32_t scores[NGRAM_MAX_CANDIDATES];
        uint32_t count = 0;
        NgramLUTNext(text, static_cast<uint32_t>(std::string(text).size()), &table, chars, scores,
                     &count, nullptr);
        NgramLUTSingle(static_cast<unsigned char>(text[0]), &table, &score);
    }
    NgramLUTFree(&table);
    return 0;
}
