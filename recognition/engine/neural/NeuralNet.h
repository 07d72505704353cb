#pragma once

// The character network: a small feed-forward network read from a text
// file, which scores a character hypothesis by rendering the frames of its
// range into a binary image. Results of the last 20 frame ranges are cached
// in the component settings; the cache and the network belong to one open
// and, like the rest of it, serve one thread at a time.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr int32_t NN_ACT_SIGMOID = 1000;
constexpr int32_t NN_ACT_TANH = 2000;
constexpr int32_t NN_MODULE_MAP = 1;
constexpr int32_t NN_MODULE_FULL = 2;
constexpr uint16_t NN_MAX_TEST_PARAMS = 5;
constexpr uint16_t NN_CACHE_SIZE = 20;
constexpr uint16_t NN_NO_POSITION = 65535;
// Longest line of a network file, line end included.
constexpr uint32_t NN_LINE_SIZE = 1024;
// A glyph whose ink box is wider or taller than this many raster pixels is
// not rendered.
constexpr int32_t NN_MAX_RASTER_SIDE = 4096;

struct NNFullParams {
    double* weights;  // outputs x inputs, output 0 first
    double* biases;   // one per output
    int32_t activation;
};

struct NNModule {
    uint16_t inputs;
    uint16_t outputs;
    int32_t type;   // NN_MODULE_MAP or NN_MODULE_FULL
    uint16_t* map;  // map modules: the input index of each output
    NNFullParams* full;
};

struct NNLayer {
    uint16_t inputs;
    uint16_t outputs;
    uint16_t moduleCount;
    NNModule* modules;
};

struct NNNet {
    uint16_t inputs;
    uint16_t outputs;
    uint16_t layerCount;
    NNLayer* layers;
};

struct NNTest {
    int32_t kind;
    double p[NN_MAX_TEST_PARAMS];
};

struct NNetwork {
    uint16_t versionMajor;
    uint16_t versionMinor;
    uint16_t rows;
    uint16_t cols;
    uint16_t* outputMap;  // the character code of each output
    uint16_t outputMapCount;
    int32_t testCount;
    NNTest* tests;
    NNNet* net;  // null when the file held no network
};

// One cached result: an output's character code and its probability.
struct NNCacheEntry {
    uint16_t code;
    double probability;
};

// Reads a network file into `network`, allocating from `directory`.
// 0; 1 for a malformed file or a network whose shape does not add up;
// 2 when the file cannot be opened; 8 for memory. Reading stops with 0 at
// the first line of an unknown kind, keeping what was read.
REC_API int32_t NNIOReadNNFile(const char* path, NNetwork* network, MemDirectory* directory);

// The per-open cache: drops every entry.
REC_API void NIClearCache(CVOpenStruct* settings);

// Where the frames of a word slot are: per position of the word, its
// stroke and its index among the stroke's window centres, and the slot
// holding the preprocessed strokes and window centres.
struct NIFrameData {
    const FrameMapEntry* frames;  // pods order
    uint16_t frameCount;
    const WordSlot* slot;
};

// The network's probability of `code` for frames first..last, with its
// place among the sorted outputs in *position (65535 when no output stands
// for the code). The floor value (1e-25, or -1 + 1e-25 for a tanh output
// layer) when there is no network, the code is not an output, or the range
// cannot be rendered or scored.
REC_API double NIOutputForChar(uint16_t first, uint16_t last, uint16_t* position,
                               const NIFrameData* frames, CVOpenStruct* settings,
                               MemDirectory* work, uint16_t code);

// The floor value of the network's output layer.
REC_API double NIFloorValue(const NNetwork* network);

// Appends the hypotheses of a list (at most `count`; with `labelOnly` only
// those whose text equals the label, and nothing when none does) to
// "dump.std" below the data root as rcard records: a header card, per
// hypothesis a word card and per character a record card, a title card and
// one stroke card per frame range (points divided by 128, later ranges of a
// character shifted so their centres align with the first). 0, 2 when the
// file cannot be opened, 8 for memory.
REC_API int32_t NIDumpStack(const BSWordNode* list, uint16_t count, const WDSettings* settings,
                            const FrameModels* models, const NIFrameData* frames, const char* label,
                            uint8_t labelOnly);

REC_API int32_t MathNormalizeVector(double* values, int32_t count);
REC_API int32_t IMathNormalizeVector(int32_t* scores, int32_t count);
REC_API int32_t MathMinimumIndexInVector(const double* values, int32_t count, int32_t* index);
REC_API int32_t MathSum2MatrixVectorProds(const double* a, const double* x, const double* b,
                                          const double* y, const double* c, double* out, int32_t n,
                                          int32_t m);

namespace marrin {

// Renders frames first..last into the network's inputs (image pixels, then
// one per test) and counts the glyph's strokes; exposed for tests. 0, or 1
// when the range cannot be rendered (no ink, a box too large, frames outside
// the slot); 8 for memory.
int32_t renderGlyph(const NNetwork& network, const NIFrameData& frames, uint16_t first,
                    uint16_t last, double* inputs, uint16_t* strokeCount);

// Runs the network on `inputs` into `outputs` (network outputs), with two
// work vectors of `width` doubles each.
void runNetwork(const NNNet& net, const double* inputs, double* outputs, double* a, double* b);

}  // namespace marrin
