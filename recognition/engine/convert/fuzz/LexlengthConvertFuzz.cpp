// Any "lxlen" input gives a status, never a crash or an allocation beyond
// what the input describes.
#include "recognition/engine/convert/ModelConvert.h"
#include "recognition/engine/convert/fuzz/ConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool symbols = [] {
        // Three characters with one, two and zero lexemes.
        const uint8_t words[] = {0, 0, 0, 1, 0, 3, 'a', 'b', 'c'};
        const uint8_t algrph[] = {0, 0, 0, 1, 0, 3, 0, 1, 0, 2, 0, 0, 0, 0, 0, 1, 0, 2};
        return zoq::fuzz::placeInput("words.mmf", words, sizeof words) &&
               zoq::fuzz::placeInput("algrph.mmf", algrph, sizeof algrph);
    }();
    if (!symbols) {
        return 0;
    }
    if (!zoq::fuzz::placeInput("lxlen", data, size)) {
        return 0;
    }
    const char* folder = zoq::fuzz::scratchFolder().c_str();
    WDReadLexlengthRange((zoq::fuzz::scratchFolder() + "/lxlen").c_str(), folder, 3);
    return 0;
}
