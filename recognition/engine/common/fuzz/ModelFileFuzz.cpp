// Model files come from data folders: any bytes must give a status, never a
// crash or an allocation beyond the file's size. MODEL_FILE_READER picks the
// reader; the allograph target splits its input into the character list and
// the table at the position its first byte gives.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/ModelFiles.h"

namespace {

enum class Reader { Words, Allograph, Means, Covariance, PrGaussGivChar };
constexpr Reader kReader = Reader::MODEL_FILE_READER;

// One folder per process for the files under test, removed at exit.
const std::string& folder() {
    static const zoq::test::TempDir dir;
    static const std::string path = dir.path().string();
    return path;
}

std::string writeFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = folder() + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

void read(MemDirectory* heaps, const uint8_t* data, size_t size) {
    switch (kReader) {
        case Reader::Words: {
            writeFile("words.mmf", data, size);
            char* characters = nullptr;
            uint16_t count = 0;
            ReadWordsFile(heaps, folder().c_str(), &characters, &count);
            break;
        }
        case Reader::Allograph: {
            const size_t split = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
            writeFile("words.mmf", data + (size > 0 ? 1 : 0), split);
            writeFile("algrph.mmf", data + (size > 0 ? 1 : 0) + split,
                      size - (size > 0 ? 1 : 0) - split);
            uint16_t t = 0;
            uint16_t c = 0;
            uint16_t* inverse = nullptr;
            uint16_t* counts = nullptr;
            uint16_t** lists = nullptr;
            char* characters = nullptr;
            ReadAllographFile(heaps, &t, &c, folder().c_str(), &inverse, &counts, &lists,
                              &characters);
            break;
        }
        case Reader::Means: {
            MeansModel means{};
            ReadMeansFile(heaps, writeFile("mns0.int", data, size).c_str(), &means);
            break;
        }
        case Reader::Covariance: {
            CovarianceModel covariance{};
            ReadCovarianceFile(heaps, writeFile("cov0.int", data, size).c_str(), &covariance);
            break;
        }
        case Reader::PrGaussGivChar: {
            int16_t* table = nullptr;
            uint16_t prots = 40000;
            uint16_t spell = 3;
            ReadPrGaussGivChar(heaps, writeFile("pgc0.int", data, size).c_str(), &table, &prots,
                               &spell);
            const uint8_t* position = data;
            uint8_t version = 0;
            PrintModelFileHeader(&position, static_cast<uint32_t>(size), &version);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) != REC_SUCCESS) {
        return 0;
    }
    read(&heaps, data, size);
    MemDestroyHeapIdDir(&heaps);
    return 0;
}
