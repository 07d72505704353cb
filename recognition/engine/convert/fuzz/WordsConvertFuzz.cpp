// Any "words" input gives a status, never a crash or an allocation beyond
// what the input describes.
#include "recognition/engine/convert/ModelConvert.h"
#include "recognition/engine/convert/fuzz/ConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!zoq::fuzz::placeInput("words", data, size)) {
        return 0;
    }
    const char* folder = zoq::fuzz::scratchFolder().c_str();
    uint16_t count = 0;
    ConvertWordsFile(folder, &count);
    return 0;
}
