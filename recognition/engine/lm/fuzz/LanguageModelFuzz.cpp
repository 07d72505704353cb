// Whatever the language model's files hold, loading and every lookup stay
// within them. The input is split into the five files at four 16-bit
// lengths at its start (class, interpolation, control, n-gram; the rest is
// the category file).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recognition/engine/lm/LanguageModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/lm-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp");
    }();
    if (size < 8) {
        return 0;
    }
    const char* names[] = {"ss593c.s2p", "ss593c.lam", "ss593c.lmc", "ss593c.lmg", "ss593c.tmc"};
    size_t at = 8;
    for (size_t i = 0; i < 5; ++i) {
        size_t length = i < 4 ? static_cast<size_t>(data[2 * i] | data[2 * i + 1] << 8) : size;
        length = std::min(length, size - at);
        FILE* file = std::fopen((folder + "/" + names[i]).c_str(), "wb");
        if (file == nullptr) {
            return 0;
        }
        std::fwrite(data + at, 1, length, file);
        std::fclose(file);
        at += length;
    }
    LanguageModel model{};
    if (LMInit(folder.c_str(), &model) != REC_SUCCESS) {
        return 0;
    }
    int32_t value = 0;
    const char* words[] = {"a", "to", "the", "THE"};
    for (const char* w : words) {
        LMWordValue(&model, w, &value, 1);
    }
    for (uint32_t word = 0; word < 4; ++word) {
        LMList bigrams{};
        if (LMStartContext(&model, &bigrams, word) != 0) {
            for (uint32_t i = 0; i <= bigrams.count && i < 8; ++i) {
                LMList trigrams{};
                LMTrigramRow(&model, &bigrams, LMListWord(&bigrams, i), &trigrams);
                LMListScore(&trigrams, 0);
            }
            LMRelease(bigrams.address, &model);
        }
    }
    LMFree(&model);
    return 0;
}
