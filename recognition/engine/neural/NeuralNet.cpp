/*
 * Loads a small feed-forward network from a text file and uses it to score how well a range of pen
 * frames fits a character. NetworkReader fills an NNetwork line by line and then checks that all
 * sizes agree, because scoring indexes its arrays without further tests. NIOutputForChar answers
 * from a cache keyed by frame range. On a miss, the ink is drawn into a binary image, shape tests
 * are appended, the layers run, and the outputs are normalised and sorted before they are stored.
 * The key holds nothing about the ink or network, so NIClearCache must be called when either
 * changes. Separate from this are some vector helpers and a writer that appends recognised words
 * with their ink to a dump file.
 */
#include "recognition/engine/neural/NeuralNet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths/Paths.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/rcard/RCard.h"

namespace {

constexpr double kFloor = 1e-25;
constexpr double kPixelScale = 127.0;
constexpr double kPixelCut = 38.4;
constexpr double kAreaCut = 0.001;
constexpr double kUpperLevel = 50.0;  // L1
constexpr double kLowerLevel = 25.0;  // L2
constexpr int32_t kMalformed = 1;

// Takes zeroed memory from the directory. A count of 0 still asks for one element, so a null
// result means failure and not an empty array. Sizes above 32 bits are refused because the
// allocator takes a 32-bit size and the cast would silently shorten them. The zeroing matters to
// readers: fields that the file never fills keep a defined value.
template <typename T>
T* allocate(MemDirectory* dir, uint64_t count) {
    const uint64_t bytes = (count == 0 ? 1 : count) * sizeof(T);
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    void* block = MemAllocFromHeapIdDir(dir, nullptr, static_cast<uint32_t>(bytes));
    if (block != nullptr) {
        std::memset(block, 0, bytes);
    }
    return static_cast<T*>(block);
}

// Runs of separators collapse, so no word is ever empty and callers may read words[i][0] freely.
// "Layer: 2, 3" gives "Layer:", "2" and "3". A tab is not a separator and stays inside its word.
std::vector<std::string> splitWords(const char* line) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == ' ' || *p == ',' || *p == '\n' || *p == '\r') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += *p;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// The whole word must be a number: "12" passes, while "12a" and "" fail.
bool toInt(const std::string& word, long* value) {
    char* end = nullptr;
    *value = std::strtol(word.c_str(), &end, 10);
    return end != word.c_str() && *end == '\0';
}

// Leaves the target untouched on failure. A number too large for long comes back from strtol as
// the largest long and so fails the range test here.
bool toCount(const std::string& word, uint16_t* value) {
    long v = 0;
    if (!toInt(word, &v) || v < 0 || v > UINT16_MAX) {
        return false;
    }
    *value = static_cast<uint16_t>(v);
    return true;
}

enum class LineKind {
    Skip,
    Version,
    OutputMap,
    Geometry,
    TestCount,
    Test,
    Network,
    Layer,
    Module,
    States,
    Unknown
};

// The first word decides, colon and letter case included. The keywords mapped to Skip are accepted
// but carry nothing that scoring needs; a word absent from the table is Unknown, which ends
// reading in handle.
LineKind kindOf(const std::vector<std::string>& words) {
    if (words.empty() || words[0][0] == ';') {
        return LineKind::Skip;
    }
    const std::string& w = words[0];
    struct Entry {
        const char* word;
        LineKind kind;
    };
    static constexpr Entry kKeywords[] = {
        {"Version:", LineKind::Version},    {"Output-Map:", LineKind::OutputMap},
        {"Geometry:", LineKind::Geometry},  {"Extra-Features:", LineKind::TestCount},
        {"Test:", LineKind::Test},          {"Network:", LineKind::Network},
        {"Layer:", LineKind::Layer},        {"Module:", LineKind::Module},
        {"States:", LineKind::States},      {"Training-Data:", LineKind::Skip},
        {"CRSet:", LineKind::Skip},         {"Epochs:", LineKind::Skip},
        {"Random-Seed:", LineKind::Skip},   {"Random-State:", LineKind::Skip},
        {"Random-Calls:", LineKind::Skip},  {"Best-CR-Accuracy:", LineKind::Skip},
        {"Learning-Rate:", LineKind::Skip}, {"Momentum:", LineKind::Skip},
    };
    for (const Entry& e : kKeywords) {
        if (w == e.word) {
            return e.kind;
        }
    }
    return LineKind::Unknown;
}

// Works in two modes on one stream: whole lines for the description, and fscanf for the numbers
// after "States:". It borrows the file, the network and the directory and releases none of them.
// After a failure the network may be partly filled, so callers must go by the status.
class NetworkReader {
public:
    NetworkReader(FILE* file, NNetwork* network, MemDirectory* dir, uint64_t fileSize)
        : file_(file), network_(network), dir_(dir), fileSize_(fileSize) {}

    // An unknown line ends reading without an error, and what was read so far is then checked. A
    // file with no "Network:" line succeeds with net still null, which the scoring functions test
    // for.
    int32_t read() {
        std::vector<std::string> words;
        while (nextLine(words)) {
            const int32_t status = handle(words);
            if (status == kStop) {
                break;
            }
            if (status != REC_SUCCESS) {
                return status;
            }
        }
        return network_->net == nullptr ? REC_SUCCESS : checkShape();
    }

private:
    // Internal to the read loop, which turns it into a normal end; it never reaches the caller.
    static constexpr int32_t kStop = -1;

    // The next line as words; false at the end of the file. The rest of an
    // overlong line is skipped.
    bool nextLine(std::vector<std::string>& words) {
        char line[NN_LINE_SIZE];
        if (std::fgets(line, sizeof line, file_) == nullptr) {
            return false;
        }
        // No line break in the buffer means an overlong line or a last line without one. Reading
        // on to the break keeps the next fgets call at the start of a line instead of in the
        // middle of this one.
        if (std::strchr(line, '\n') == nullptr) {
            int c = 0;
            while ((c = std::fgetc(file_)) != EOF && c != '\n') {
            }
        }
        words = splitWords(line);
        return true;
    }

    // The next line that is not a comment or empty; false at the end.
    bool nextContentLine(std::vector<std::string>& words) {
        while (nextLine(words)) {
            if (!words.empty() && words[0][0] != ';') {
                return true;
            }
        }
        return false;
    }

    // Counts the file cannot hold (each value takes at least two bytes) are
    // refused before anything is allocated for them.
    bool fits(uint64_t values) const { return values <= fileSize_ / 2 + 1; }

    int32_t handle(const std::vector<std::string>& words) {
        switch (kindOf(words)) {
            case LineKind::Skip:
                return REC_SUCCESS;
            case LineKind::Version:
                return version(words);
            case LineKind::OutputMap:
                return outputMap(words);
            case LineKind::Geometry:
                // Rows come before columns. Both may still be 0 here; renderGlyph refuses to draw
                // for such a size.
                if (words.size() != 3 || !toCount(words[1], &network_->rows) ||
                    !toCount(words[2], &network_->cols)) {
                    return kMalformed;
                }
                return REC_SUCCESS;
            case LineKind::TestCount:
                return testCount(words);
            case LineKind::Test:
                return test(words);
            case LineKind::Network:
                return net(words);
            case LineKind::States:
                return states();
            case LineKind::Layer:
            case LineKind::Module:
                return kMalformed;  // only inside a network
            case LineKind::Unknown:
                return kStop;
        }
        return kStop;
    }

    // "3.12" gives major 3 and minor 12, and "3" gives minor 0. The part after the point is read
    // as a whole number, not as a fraction. atoi turns a word without leading digits into 0 rather
    // than an error.
    int32_t version(const std::vector<std::string>& words) {
        if (words.size() < 2) {
            return kMalformed;
        }
        network_->versionMajor = static_cast<uint16_t>(std::atoi(words[1].c_str()));
        const size_t point = words[1].find('.');
        network_->versionMinor =
            point == std::string::npos
                ? 0
                : static_cast<uint16_t>(std::atoi(words[1].c_str() + point + 1));
        return REC_SUCCESS;
    }

    // Each word after the keyword is the character code of one network output, in output order.
    // The whole map must fit on one line, since nextLine drops the tail of a longer one; a map cut
    // short that way no longer matches the output count in checkShape.
    int32_t outputMap(const std::vector<std::string>& words) {
        const size_t count = words.size() - 1;
        if (count > UINT16_MAX) {
            return kMalformed;
        }
        network_->outputMap = allocate<uint16_t>(dir_, count);
        if (network_->outputMap == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!toCount(words[i + 1], &network_->outputMap[i])) {
                return kMalformed;
            }
        }
        // Set only once every code has been parsed, so a failed line does not announce codes that
        // were never read.
        network_->outputMapCount = static_cast<uint16_t>(count);
        return REC_SUCCESS;
    }

    // Must come before the "Test:" lines, since it makes the room they fill. If fewer tests follow
    // than announced, the rest stay zeroed with kind 0, which testValue does not know, so their
    // inputs remain 0.
    int32_t testCount(const std::vector<std::string>& words) {
        long count = 0;
        if (words.size() < 2 || !toInt(words[1], &count) || count < 0 ||
            !fits(uint64_t(count) * 3)) {
            return kMalformed;
        }
        network_->testCount = static_cast<int32_t>(count);
        network_->tests = allocate<NNTest>(dir_, uint64_t(count));
        nextTest_ = 0;
        return network_->tests == nullptr ? REC_OUT_OF_MEMORY : REC_SUCCESS;
    }

    // testCount is 0 until it has been announced, so a test line that comes too early is refused
    // by the same check as one too many. Parameters that are left out keep the value 0.
    int32_t test(const std::vector<std::string>& words) {
        if (nextTest_ >= network_->testCount) {
            LogWarning("extra test specified");
            return kMalformed;
        }
        long kind = 0;
        if (words.size() < 2 || !toInt(words[1], &kind) || words.size() - 2 > NN_MAX_TEST_PARAMS) {
            return kMalformed;
        }
        NNTest& t = network_->tests[nextTest_++];
        t = NNTest{};
        t.kind = static_cast<int32_t>(kind);
        for (size_t i = 2; i < words.size(); ++i) {
            t.p[i - 2] = std::atof(words[i].c_str());
        }
        return REC_SUCCESS;
    }

    // Reads the "Layer:" and "Module:" lines itself instead of returning to handle, which is why
    // handle treats those lines as malformed. Only the structure is set up here; the weights
    // arrive later with "States:".
    int32_t net(const std::vector<std::string>& words) {
        NNNet shape{};
        // The word count is tested first, so the indexing after it stays in range. The size check
        // then ties the layer count to the file: one of 1000 bytes is allowed 501 values, and so
        // at most 62 layers at 8 each.
        if (words.size() != 4 || !toCount(words[1], &shape.layerCount) ||
            !toCount(words[2], &shape.inputs) || !toCount(words[3], &shape.outputs) ||
            !fits(uint64_t(shape.layerCount) * 8)) {
            return kMalformed;
        }
        NNNet* n = allocate<NNNet>(dir_, 1);
        if (n == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        *n = shape;
        n->layers = allocate<NNLayer>(dir_, shape.layerCount);
        if (n->layers == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        // Attached before the layers are read, so after a failure below net points to an
        // incomplete network.
        network_->net = n;
        for (uint16_t l = 0; l < n->layerCount; ++l) {
            if (const int32_t status = layer(n->layers[l]); status != REC_SUCCESS) {
                return status;
            }
        }
        return REC_SUCCESS;
    }

    // Expects its own line next and then exactly moduleCount module lines. Comments and blank
    // lines may stand between them, but any other keyword makes the file malformed.
    int32_t layer(NNLayer& layer) {
        std::vector<std::string> words;
        if (!nextContentLine(words) || kindOf(words) != LineKind::Layer || words.size() != 4 ||
            !toCount(words[1], &layer.moduleCount) || !toCount(words[2], &layer.inputs) ||
            !toCount(words[3], &layer.outputs) || !fits(uint64_t(layer.moduleCount) * 8)) {
            return kMalformed;
        }
        layer.modules = allocate<NNModule>(dir_, layer.moduleCount);
        if (layer.modules == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (uint16_t m = 0; m < layer.moduleCount; ++m) {
            if (const int32_t status = module(layer.modules[m]); status != REC_SUCCESS) {
                return status;
            }
        }
        return REC_SUCCESS;
    }

    // Takes a line such as "Module: full 3 2 tanh": kind, inputs, outputs and an optional
    // activation. It only reserves zeroed space for the values, which moduleStates fills in later.
    int32_t module(NNModule& module) {
        std::vector<std::string> words;
        if (!nextContentLine(words) || kindOf(words) != LineKind::Module || words.size() < 4 ||
            !toCount(words[2], &module.inputs) || !toCount(words[3], &module.outputs)) {
            return kMalformed;
        }
        // Only the first letter of the kind counts, and moduleStates compares the same letter in
        // front of the values.
        const char type = words[1][0];
        if (type == 'm') {
            module.type = NN_MODULE_MAP;
            if (!fits(module.outputs)) {
                return kMalformed;
            }
            module.map = allocate<uint16_t>(dir_, module.outputs);
            return module.map == nullptr ? REC_OUT_OF_MEMORY : REC_SUCCESS;
        }
        if (type != 'f') {
            return kMalformed;
        }
        module.type = NN_MODULE_FULL;
        // Widened before multiplying because two 16-bit counts promote to int, and 65535 * 65535
        // does not fit a signed 32-bit int.
        const uint64_t weights = uint64_t(module.inputs) * module.outputs;
        if (!fits(weights + module.outputs)) {
            return kMalformed;
        }
        module.full = allocate<NNFullParams>(dir_, 1);
        if (module.full == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        module.full->weights = allocate<double>(dir_, weights);
        module.full->biases = allocate<double>(dir_, module.outputs);
        // Any word other than "tanh", or no word at all, selects the sigmoid.
        module.full->activation =
            words.size() > 4 && words[4] == "tanh" ? NN_ACT_TANH : NN_ACT_SIGMOID;
        return module.full->weights == nullptr || module.full->biases == nullptr ? REC_OUT_OF_MEMORY
                                                                                 : REC_SUCCESS;
    }

    // Needs the network first, as its sizes say how many numbers to read. The values come in layer
    // order and, within a layer, in module order. The line end after the last number is still in
    // the stream, so the next nextLine call normally sees an empty line, which is skipped.
    int32_t states() {
        const NNNet* n = network_->net;
        if (n == nullptr) {
            return kMalformed;  // nothing to hold the values
        }
        for (uint16_t l = 0; l < n->layerCount; ++l) {
            const NNLayer& layer = n->layers[l];
            for (uint16_t m = 0; m < layer.moduleCount; ++m) {
                if (const int32_t status = moduleStates(layer.modules[m]); status != REC_SUCCESS) {
                    return status;
                }
            }
        }
        return REC_SUCCESS;
    }

    // Reads one module's values, introduced by its letter and a colon. The space at the start of
    // the format skips the line break left by the previous module. Numbers may be spread over
    // lines in any way, because fscanf treats line breaks as blanks.
    int32_t moduleStates(NNModule& module) {
        char letter = 0;
        if (std::fscanf(file_, " %c:", &letter) != 1) {
            return kMalformed;
        }
        // The module is already known to be one of the two kinds, so a wrong letter, or one that
        // is neither m nor f, fails at least one of these comparisons.
        if ((letter == 'm') != (module.type == NN_MODULE_MAP) ||
            (letter == 'f') != (module.type == NN_MODULE_FULL)) {
            return kMalformed;
        }
        if (module.type == NN_MODULE_MAP) {
            for (uint16_t i = 0; i < module.outputs; ++i) {
                unsigned value = 0;
                if (std::fscanf(file_, "%u", &value) != 1 || value > UINT16_MAX) {
                    return kMalformed;
                }
                module.map[i] = static_cast<uint16_t>(value);
            }
            return REC_SUCCESS;
        }
        auto readReal = [this](double* place) {
            float value = 0;  // stored with single precision
            if (std::fscanf(file_, "%f", &value) != 1) {
                return false;
            }
            *place = value;
            return true;
        };
        // Biases come first, then the weights grouped by output. With 3 inputs and 2 outputs,
        // weights[0..2] belong to output 0 and weights[3..5] to output 1, the layout runNetwork
        // walks.
        for (uint16_t i = 0; i < module.outputs; ++i) {
            if (!readReal(&module.full->biases[i])) {
                return kMalformed;
            }
        }
        const uint64_t weights = uint64_t(module.inputs) * module.outputs;
        for (uint64_t i = 0; i < weights; ++i) {
            if (!readReal(&module.full->weights[i])) {
                return kMalformed;
            }
        }
        return REC_SUCCESS;
    }

    // The scorer trusts the shape: every count must add up and chain.
    int32_t checkShape() const {
        const NNNet& n = *network_->net;
        // The network's inputs are the image pixels followed by one value per test: a 16 by 12
        // image with 8 tests needs exactly 200. Each output also needs a character code, since
        // scoreRange reads outputMap for every output.
        if (n.layerCount == 0 || n.outputs == 0 ||
            uint32_t{network_->rows} * network_->cols + uint32_t(network_->testCount) != n.inputs ||
            network_->outputMap == nullptr || network_->outputMapCount != n.outputs) {
            return kMalformed;
        }
        uint16_t inputs = n.inputs;
        for (uint16_t l = 0; l < n.layerCount; ++l) {
            const NNLayer& layer = n.layers[l];
            if (layer.inputs != inputs || layer.modules == nullptr) {
                return kMalformed;
            }
            uint32_t in = 0;
            uint32_t out = 0;
            for (uint16_t m = 0; m < layer.moduleCount; ++m) {
                const NNModule& module = layer.modules[m];
                if (module.type == NN_MODULE_MAP) {
                    for (uint16_t i = 0; i < module.outputs; ++i) {
                        // Map entries count from the module's first input and may reach past its
                        // own inputs, but not past the layer's. In a layer of 10 inputs, a module
                        // starting at 6 may hold a 3, giving input 9; a 4 is refused.
                        if (in + module.map[i] >= layer.inputs) {
                            return kMalformed;
                        }
                    }
                }
                in += module.inputs;
                out += module.outputs;
            }
            // The modules must cover the layer's inputs and outputs without remainder, as
            // runNetwork places each one right behind the one before it.
            if (in != layer.inputs || out != layer.outputs) {
                return kMalformed;
            }
            // Each layer must take exactly what the previous one gives, and the last must give the
            // network's outputs.
            inputs = layer.outputs;
        }
        return inputs == n.outputs ? REC_SUCCESS : kMalformed;
    }

    FILE* file_;
    NNetwork* network_;
    MemDirectory* dir_;
    uint64_t fileSize_;
    int32_t nextTest_ = 0;
};

// ---- glyph rendering -----------------------------------------------------------

struct GlyphPoint {
    int32_t x;
    int32_t y;
};

// The limits start inverted, so the first point sets all four, and xmin > xmax means that no point
// was added. A stroke in the list may be empty if its frames cover no points.
struct Glyph {
    std::vector<std::vector<GlyphPoint>> strokes;
    int32_t xmin = INT32_MAX;
    int32_t xmax = INT32_MIN;
    int32_t ymin = INT32_MAX;
    int32_t ymax = INT32_MIN;
};

// The resampled points frame k of a stroke covers: [t, o).
bool frameSpan(const CutFrames& cut, uint16_t k, uint16_t points, int32_t* t, int32_t* o) {
    if (k >= cut.count || cut.pCut == nullptr) {
        return false;
    }
    // Borders lie halfway between neighbouring cuts, so frames meet without a gap. With cuts 4, 10
    // and 20 in a stroke of at least 21 points, the spans are [0, 8), [8, 16) and [16, 21).
    const int16_t* c = cut.pCut;
    const bool first = k == 0;
    const bool last = k + 1 == cut.count;
    if (first && last) {
        *t = 0;
        *o = c[0] + 1;
    } else if (first) {
        *t = 0;
        *o = (c[0] + c[1]) / 2 + 1;
    } else if (last) {
        *t = (c[k - 1] + c[k]) / 2 + 1;
        *o = c[k] + 1;
        // Two equal final cuts would give an empty span. With cuts 7 and 7 both ends are 8, so the
        // start moves back to 7 and the last frame shares that point with the one before it.
        if (*t == *o) {
            --*t;
        }
    } else {
        *t = (c[k - 1] + c[k]) / 2 + 1;
        *o = (c[k] + c[k + 1]) / 2 + 1;
    }
    *t = std::max(*t, 0);
    *o = std::min<int32_t>(*o, points);
    return true;
}

// Gathers the points of an inclusive frame range into strokes and tracks their limits. Fails on a
// range outside the frame map, on a frame without a valid span, or when no point was found.
bool collectInk(const NIFrameData& data, uint16_t first, uint16_t last, Glyph& glyph) {
    const WordSlot* slot = data.slot;
    if (slot == nullptr || data.frames == nullptr || first > last || last >= data.frameCount ||
        slot->equiStroke == nullptr || slot->cutFrames == nullptr) {
        return false;
    }
    int32_t previousStroke = -1;
    int32_t previousFrame = -1;
    for (uint16_t f = first; f <= last; ++f) {
        const FrameMapEntry& e = data.frames[f];
        if (e.stroke >= slot->preProcCapacity) {
            return false;
        }
        const StrokeRecord& stroke = slot->equiStroke[e.stroke];
        int32_t t = 0;
        int32_t o = 0;
        if (!frameSpan(slot->cutFrames[e.stroke], e.frameInStroke, stroke.pointCount, &t, &o)) {
            return false;
        }
        // Frames that follow each other in the same stroke are joined, so the pen line runs on
        // across their border. Another stroke or a gap in the frames starts a new list, which
        // prevents a line being drawn over ink that is outside the range.
        if (e.stroke != previousStroke || e.frameInStroke != previousFrame + 1) {
            glyph.strokes.emplace_back();
        }
        previousStroke = e.stroke;
        previousFrame = e.frameInStroke;
        for (int32_t i = t; i < o; ++i) {
            // Points are stored as x, y pairs. Division truncates towards zero, so 511 becomes 1
            // and -255 becomes 0. The levels used by testValue are in these reduced units.
            const GlyphPoint p{stroke.points[2 * size_t(i)] / 256,
                               stroke.points[2 * size_t(i) + 1] / 256};
            glyph.strokes.back().push_back(p);
            glyph.xmin = std::min(glyph.xmin, p.x);
            glyph.xmax = std::max(glyph.xmax, p.x);
            glyph.ymin = std::min(glyph.ymin, p.y);
            glyph.ymax = std::max(glyph.ymax, p.y);
        }
    }
    return glyph.xmin <= glyph.xmax;
}

// A picture of zeros and ones, stored row by row. Writing outside it is ignored, but at() does no
// check, so readers must stay within width and height.
class Raster {
public:
    Raster(int32_t width, int32_t height, size_t minimum)
        : width_(width),
          height_(height),
          pixels_(std::max(size_t(width) * size_t(height), minimum), 0) {}

    // The pen is a plus of five pixels, so ink reaches one pixel beyond its points on every side.
    // renderGlyph leaves a margin of one for this.
    void stamp(int32_t x, int32_t y) {
        set(x, y);
        set(x - 1, y);
        set(x + 1, y);
        set(x, y - 1);
        set(x, y + 1);
    }

    void line(GlyphPoint a, GlyphPoint b) {
        const int32_t dx = b.x - a.x;
        const int32_t dy = b.y - a.y;
        // Stepping along the longer axis moves at most one pixel per step on either axis, so the
        // line has no gaps. From (0, 0) to (4, 2) the centres are (0, 0), (1, 1), (2, 1), (3, 2)
        // and (4, 2), halves being rounded away from zero.
        const int32_t steps = std::max(std::abs(dx), std::abs(dy));
        // Equal points would divide by zero in the loop below; they still leave a dot.
        if (steps == 0) {
            stamp(a.x, a.y);
            return;
        }
        for (int32_t i = 0; i <= steps; ++i) {
            const double x = a.x + double(dx) * i / steps;
            const double y = a.y + double(dy) * i / steps;
            stamp(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
        }
    }

    uint8_t at(int32_t x, int32_t y) const { return pixels_[size_t(y) * width_ + x]; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    void set(int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            pixels_[size_t(y) * width_ + x] = 1;
        }
    }

    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> pixels_;
};

// Area-averages `source` (n values) into `out` (m values).
void resampleLine(const double* source, int32_t n, double* out, int32_t m, std::ptrdiff_t stride) {
    // Each output averages the stretch of input it covers, with partial cells weighted by their
    // overlap. Going from {1, 0, 1} to two values, the ratio is 1.5 and both outputs are 1 / 1.5,
    // about 0.67. The stride applies to input and output alike, so one routine serves rows and
    // columns. Both n and m must be above 0.
    const double ratio = double(n) / m;
    for (int32_t j = 0; j < m; ++j) {
        const double lo = j * ratio;
        const double hi = (j + 1) * ratio;
        double sum = 0;
        double weight = 0;
        for (auto i = static_cast<int32_t>(lo); i < n && i < hi; ++i) {
            const double part = std::min(hi, i + 1.0) - std::max(lo, double(i));
            // Drops slivers that rounding leaves at a cell border. Dividing by the weight actually
            // used keeps the average right without them.
            if (part < kAreaCut) {
                continue;
            }
            sum += part * source[i * stride];
            weight += part;
        }
        out[j * stride] = weight > 0 ? sum / weight : 0;
    }
}

struct Box {
    int32_t top;
    int32_t left;
    int32_t height;
    int32_t width;
};

// Finds the smallest box around the ink, in raster coordinates; a blank raster gives a box of
// height and width 0.
Box cropBox(const Raster& r) {
    int32_t top = r.height();
    int32_t bottom = -1;
    int32_t left = r.width();
    int32_t right = -1;
    for (int32_t y = 0; y < r.height(); ++y) {
        for (int32_t x = 0; x < r.width(); ++x) {
            if (r.at(x, y) != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0) {
        return Box{0, 0, 0, 0};
    }
    return Box{top, left, bottom - top + 1, right - left + 1};
}

// The row counts from the top of the box, not of the raster.
bool rowEmpty(const Raster& r, const Box& box, int32_t row) {
    for (int32_t x = 0; x < box.width; ++x) {
        if (r.at(box.left + x, box.top + row) != 0) {
            return false;
        }
    }
    return true;
}

// Gives 1 or 0 for one shape test, or sets stop for an unknown kind. Height and width are those of
// the drawn ink, while top and bottom are positions on the writing line, compared with the fixed
// levels 50 and 25. bottom lies one past the last inked row.
double testValue(const NNTest& t, const Raster& r, const Box& box, double top, uint16_t strokes,
                 double share, bool* stop) {
    const double h = box.height;
    const double w = box.width;
    const double bottom = top + h;
    const double l1 = kUpperLevel;
    const double l2 = kLowerLevel;
    const double p0 = t.p[0];
    const double p1 = t.p[1];
    // The parameters come from the network file: a row made from them is
    // kept within one of the box before it becomes an integer.
    auto rowAt = [h](double value) {
        // A NaN would pass through clamp unchanged, and converting it to an integer is undefined,
        // so it becomes the box height instead.
        return std::isnan(value) ? static_cast<int32_t>(h)
                                 : static_cast<int32_t>(std::clamp(value, -1.0, h));
    };
    auto rowsEmptyIn = [&](int32_t from, int32_t to) {
        // Both ends are inclusive, and the range is cut to the rows of the box. An empty range
        // finds no empty row and gives false.
        for (int32_t row = std::max(from, 0); row <= to && row < box.height; ++row) {
            if (rowEmpty(r, box, row)) {
                return true;
            }
        }
        return false;
    };
    bool holds = false;
    switch (t.kind) {
        case 200:
            holds = top < std::min(p0, h * p1) && h > l2;
            break;
        case 201:
            // Holds when bottom is at least 37.5, halfway between the two levels. Kind 212 is the
            // mirror case, at most 37.5; as bottom is a whole number, exactly one of the two
            // holds.
            holds = bottom - l2 >= l1 - bottom;
            break;
        case 202:
            // True for a shape that is tall for its width, or for one whose box is filled with ink
            // to at least the share p1.
            holds = w * p0 <= h || share >= p1;
            break;
        case 203:
        case 204:
            holds = h * p0 <= w;
            break;
        case 205:
            holds = l2 * p0 <= top;
            break;
        case 206: {
            // Keeps bottom clear of both levels by a margin of at least 1. With p0 = 0.4 the
            // margin is 25 * 0.4 * 0.5 = 5, so bottom must lie strictly between 30 and 45.
            const double f = std::max(1.0, std::trunc((l1 - l2) * p0 * 0.5));
            holds = l2 + f < bottom && bottom < l1 - f;
            break;
        }
        case 207:
            // Looks for a blank row near the top. With h = 40 and p0 = 0.25 it checks rows 1 to 9;
            // row 0 is left out because the box always has ink there.
            holds = h * p0 > 1 && rowsEmptyIn(1, rowAt(std::ceil(h * p0)) - 1);
            break;
        case 208:
            holds = w * p0 <= h;
            break;
        case 210:
            holds = bottom < l2 * p0;
            break;
        case 211:
            // The same search near the bottom. With h = 40 and p0 = 0.25 it checks rows 30 to 38,
            // leaving out row 39, which always has ink.
            holds = rowsEmptyIn(rowAt(std::trunc((1 - p0) * h)), box.height - 2);
            break;
        case 212:
            holds = bottom - l2 <= l1 - bottom;
            break;
        case 213:
            // Rounds the parameter to a whole number of strokes, so 1.5 asks for at least 2.
            holds = strokes >= std::trunc(p0 + 0.5);
            break;
        case 214:
            // The limit is a point between the levels, rounded: p0 = 0.5 gives 12.5 + 25 + 0.5 =
            // 38. Kind 215 uses the same limit from the other side, so both hold when bottom is
            // exactly 38.
            holds = bottom <= std::trunc((l1 - l2) * p0 + l2 + 0.5);
            break;
        case 215:
            holds = bottom >= std::trunc((l1 - l2) * p0 + l2 + 0.5);
            break;
        default:
            *stop = true;
            break;
    }
    return holds ? 1.0 : 0.0;
}

// Decides whether a network code can stand for the wanted character. Equal low bytes match; beyond
// that, some outputs stand for several look-alikes, such as code 79 for both O and 0. The relation
// is one-way: code 48, the digit 0, does not match the letter O.
bool characterMatches(uint16_t code, uint16_t character) {
    const int c = character & 0xFF;
    if ((code & 0xFF) == c) {
        return true;
    }
    if ((code == 75 || code == 107) && (c == 'k' || c == 'K')) {
        return true;
    }
    if (code == 79 && (c == 'O' || c == '0')) {
        return true;
    }
    return (code == 264 || code == 265) && (c == 'l' || c == '1' || c == 'I');
}

// The two work vectors swap roles after each layer, so each must hold the widest input or output
// of the whole network.
uint32_t widestVector(const NNNet& net) {
    uint32_t width = net.inputs;
    for (uint16_t l = 0; l < net.layerCount; ++l) {
        width = std::max<uint32_t>(width, net.layers[l].outputs);
    }
    return width;
}

// Renders, runs and normalises into `entry`; false when the range gives no
// meaningful result.
bool scoreRange(CVOpenStruct* s, const NIFrameData& frames, uint16_t first, uint16_t last,
                MemDirectory* work, NNCacheEntry* entry) {
    const NNetwork& network = *s->network;
    const NNNet& net = *network.net;
    const uint32_t width = widestVector(net);
    auto* a = static_cast<double*>(
        MemAllocFromHeapIdDir(work, nullptr, width * uint32_t{sizeof(double)}));
    auto* b = static_cast<double*>(
        MemAllocFromHeapIdDir(work, nullptr, width * uint32_t{sizeof(double)}));
    if (a == nullptr || b == nullptr) {
        LogWarning("NIOutputForChar: no memory for the network's vectors");
        return false;
    }
    // checkShape made this size equal to the pixels plus the tests, which is exactly how many
    // values renderGlyph writes.
    std::vector<double> inputs(net.inputs, 0.0);
    uint16_t strokes = 0;
    if (marrin::renderGlyph(network, frames, first, last, inputs.data(), &strokes) != REC_SUCCESS) {
        return false;
    }
    std::vector<double> outputs(net.outputs, 0.0);
    marrin::runNetwork(net, inputs.data(), outputs.data(), a, b);
    double sum = 0;
    for (const double v : outputs) {
        sum += v;
    }
    // Guards the division below. Written this way round it also catches NaN, and a tanh network
    // can truly give a sum of zero or less.
    if (!(sum > 0)) {
        return false;
    }
    for (uint16_t i = 0; i < net.outputs; ++i) {
        entry[i] = NNCacheEntry{network.outputMap[i], outputs[i] / sum};
    }
    // The order gives each code its rank, which NIOutputForChar hands out as the position. A
    // stable sort keeps equal probabilities in output order, so ranks are repeatable.
    std::stable_sort(entry, entry + net.outputs, [](const NNCacheEntry& x, const NNCacheEntry& y) {
        return x.probability > y.probability;
    });
    return true;
}

}  // namespace

namespace marrin {

// Turns a frame range into the network's input vector: the image pixels row by row, then one value
// per test. inputs must have room for rows * cols + testCount values. On failure nothing has been
// written to inputs or strokeCount.
int32_t renderGlyph(const NNetwork& network, const NIFrameData& frames, uint16_t first,
                    uint16_t last, double* inputs, uint16_t* strokeCount) {
    Glyph glyph;
    if (!collectInk(frames, first, last, glyph)) {
        return kMalformed;
    }
    // The span holds one pixel more than the difference, and the pen needs a margin of one on each
    // side. From 10 to 14 that is 5 + 2 = 7, or 14 - 10 + 3. 64 bits keep the difference of
    // extreme coordinates from overflowing.
    const int64_t w0 = int64_t(glyph.xmax) - glyph.xmin + 3;
    const int64_t h0 = int64_t(glyph.ymax) - glyph.ymin + 3;
    // Checked before the raster is created, so far-apart points cannot ask for a huge picture.
    if (w0 > NN_MAX_RASTER_SIDE || h0 > NN_MAX_RASTER_SIDE) {
        return kMalformed;
    }
    const size_t imageBytes = size_t(network.rows) * network.cols;
    Raster raster(static_cast<int32_t>(w0), static_cast<int32_t>(h0), imageBytes);
    for (const auto& stroke : glyph.strokes) {
        if (stroke.empty()) {
            continue;
        }
        auto place = [&glyph](GlyphPoint p) {
            return GlyphPoint{p.x - glyph.xmin + 1, p.y - glyph.ymin + 1};
        };
        // The loop below draws between pairs of points, so a single point, such as a dot, would
        // otherwise leave no mark.
        if (stroke.size() == 1) {
            const GlyphPoint p = place(stroke[0]);
            raster.stamp(p.x, p.y);
        }
        for (size_t i = 1; i < stroke.size(); ++i) {
            raster.line(place(stroke[i - 1]), place(stroke[i]));
        }
    }
    const Box box = cropBox(raster);
    // Past this line the sizes are above 0, which resampleLine and the share calculation need for
    // their divisions.
    if (box.height == 0 || network.rows == 0 || network.cols == 0) {
        return kMalformed;
    }
    // Rows first, from W to the image's columns, then columns from H to its rows.
    std::vector<double> source(size_t(box.height) * box.width);
    double set = 0;
    for (int32_t y = 0; y < box.height; ++y) {
        for (int32_t x = 0; x < box.width; ++x) {
            source[size_t(y) * box.width + x] = raster.at(box.left + x, box.top + y);
            set += raster.at(box.left + x, box.top + y);
        }
    }
    const int32_t cols = network.cols;
    const int32_t rows = network.rows;
    std::vector<double> across(size_t(box.height) * cols);
    for (int32_t y = 0; y < box.height; ++y) {
        resampleLine(&source[size_t(y) * box.width], box.width, &across[size_t(y) * cols], cols, 1);
    }
    std::vector<double> image(size_t(rows) * cols);
    for (int32_t x = 0; x < cols; ++x) {
        // Starts at column x and steps by the row length, so it walks down one column in both
        // arrays.
        resampleLine(&across[x], box.height, &image[x], rows, cols);
    }
    for (size_t i = 0; i < image.size(); ++i) {
        // A pixel is set once about 31 % of its area is inked. An average of 0.30 gives 38, below
        // the cut of 38.4, and one of 0.31 gives 39, above it.
        const double pixel = std::trunc(image[i] * kPixelScale);
        inputs[i] = pixel >= kPixelCut ? 1.0 : 0.0;
    }
    uint16_t strokes = 0;
    // Counts the runs built by collectInk, so one pen stroke interrupted inside the range counts
    // as two.
    for (const auto& stroke : glyph.strokes) {
        strokes = static_cast<uint16_t>(strokes + (stroke.empty() ? 0 : 1));
    }
    *strokeCount = strokes;
    // The pen paints one row above the highest point, so the drawn ink starts one unit earlier.
    const double top = glyph.ymin - 1;
    const double share = set / (double(box.height) * box.width);
    // Tests after an unknown kind stay 0.
    std::fill_n(inputs + image.size(), network.testCount, 0.0);
    bool stop = false;
    for (int32_t t = 0; t < network.testCount && !stop; ++t) {
        const double v = testValue(network.tests[t], raster, box, top, strokes, share, &stop);
        if (!stop) {
            inputs[image.size() + size_t(t)] = v;
        }
    }
    return REC_SUCCESS;
}

// Relies on a shape accepted by checkShape and tests nothing itself. a and b are scratch vectors,
// each at least widestVector long, and must not overlap: a layer reads a while it writes b, and a
// map module may read inputs that lie beyond its own.
void runNetwork(const NNNet& net, const double* inputs, double* outputs, double* a, double* b) {
    std::copy(inputs, inputs + net.inputs, a);
    for (uint16_t l = 0; l < net.layerCount; ++l) {
        const NNLayer& layer = net.layers[l];
        uint32_t in = 0;
        uint32_t out = 0;
        for (uint16_t m = 0; m < layer.moduleCount; ++m) {
            const NNModule& module = layer.modules[m];
            if (module.type == NN_MODULE_MAP) {
                for (uint16_t i = 0; i < module.outputs; ++i) {
                    // A map module copies selected inputs without any weighting.
                    b[out + i] = a[in + module.map[i]];
                }
            } else {
                const NNFullParams& p = *module.full;
                for (uint16_t i = 0; i < module.outputs; ++i) {
                    double x = p.biases[i];
                    // Weights are grouped by output: with 3 inputs, those of output 1 start at
                    // weights[3].
                    const double* w = p.weights + size_t(i) * module.inputs;
                    for (uint16_t j = 0; j < module.inputs; ++j) {
                        x += w[j] * a[in + j];
                    }
                    b[out + i] = p.activation == NN_ACT_SIGMOID ? 1.0 / (1.0 + std::exp(-x))
                                 : p.activation == NN_ACT_TANH  ? std::tanh(x)
                                                                : 0.0;
                }
            }
            in += module.inputs;
            out += module.outputs;
        }
        // Makes this layer's results the next layer's input without copying. After the last layer
        // the results are therefore in a, not in b. Only the local pointers change places.
        std::swap(a, b);
    }
    std::copy(a, a + net.outputs, outputs);
}

}  // namespace marrin

int32_t NNIOReadNNFile(const char* path, NNetwork* network, MemDirectory* directory) {
    if (network == nullptr || directory == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Cleared before the file is opened, so even a file error leaves a network without net. The
    // reader depends on these values: a null net means that no network was read, and a zero
    // testCount refuses tests not yet announced.
    network->outputMap = nullptr;
    network->outputMapCount = 0;
    network->testCount = 0;
    network->tests = nullptr;
    network->net = nullptr;
    FILE* file = path == nullptr ? nullptr : std::fopen(path, "r");
    if (file == nullptr) {
        return REC_FILE_ERROR;
    }
    // The size limits the counts that the reader accepts. If it cannot be found it stays 0, and
    // then hardly any count passes.
    uint64_t size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        size = end > 0 ? uint64_t(end) : 0;
        std::rewind(file);
    }
    const int32_t status = NetworkReader(file, network, directory, size).read();
    std::fclose(file);
    return status;
}

// Gives the value used when a character has no score. The last fully connected module of the final
// layer decides, since its activation sets the lower end of the output range: 0 for the sigmoid,
// -1 for tanh.
double NIFloorValue(const NNetwork* network) {
    if (network == nullptr || network->net == nullptr || network->net->layerCount == 0) {
        return kFloor;
    }
    const NNLayer& last = network->net->layers[network->net->layerCount - 1];
    // Counts from moduleCount down to 1 and subtracts inside the loop, because an unsigned index
    // could not go below 0 to end it.
    for (uint16_t m = last.moduleCount; m > 0; --m) {
        const NNModule& module = last.modules[m - 1];
        if (module.type == NN_MODULE_FULL) {
            return module.full->activation == NN_ACT_TANH ? -1 + kFloor : kFloor;
        }
    }
    return kFloor;
}

// Marks every slot as unused with the key -1 but keeps the entry buffers for later calls.
void NIClearCache(CVOpenStruct* settings) {
    if (settings != nullptr) {
        settings->cacheCount = 0;
        settings->cacheNext = 0;
        std::fill(std::begin(settings->cacheKeys), std::end(settings->cacheKeys), -1);
    }
}

// Returns the probability of a character for the inclusive frame range, and its rank in position,
// 0 being the best. Without a usable result it returns the floor value and sets NN_NO_POSITION.
// position may be null. One range is usually asked for many characters, and only the first request
// runs the network.
double NIOutputForChar(uint16_t first, uint16_t last, uint16_t* position, const NIFrameData* frames,
                       CVOpenStruct* settings, MemDirectory* work, uint16_t code) {
    uint16_t ignored = 0;
    uint16_t& place = position != nullptr ? *position : ignored;
    place = NN_NO_POSITION;
    if (settings == nullptr || settings->network == nullptr || settings->network->net == nullptr ||
        frames == nullptr) {
        return kFloor;
    }
    const NNetwork* network = settings->network;
    const double floor = NIFloorValue(network);
    // Packs both frame numbers into one key: first 3 and last 7 give 3 * 65536 + 7 = 196615.
    const int32_t key = int32_t((uint32_t{first} << 16) | last);
    int slot = -1;
    for (int i = 0; i < settings->cacheCount; ++i) {
        if (settings->cacheKeys[i] == key) {
            slot = i;
            break;
        }
    }
    auto* entries = static_cast<NNCacheEntry*>(nullptr);
    if (slot < 0) {
        // Slots are filled in a ring, so a full cache replaces the entry computed longest ago,
        // however recently it was used.
        slot = settings->cacheNext;
        settings->cacheNext = static_cast<uint16_t>((settings->cacheNext + 1) % NN_CACHE_SIZE);
        settings->cacheCount =
            static_cast<uint16_t>(std::min<int>(settings->cacheCount + 1, NN_CACHE_SIZE));
        entries = static_cast<NNCacheEntry*>(settings->cacheEntries[slot]);
        // A failed computation keeps no key, so no later call reads its entry.
        settings->cacheKeys[slot] = -1;
        if (entries == nullptr || !scoreRange(settings, *frames, first, last, work, entries)) {
            return floor;
        }
        settings->cacheKeys[slot] = key;
    }
    entries = static_cast<NNCacheEntry*>(settings->cacheEntries[slot]);
    // Entries are sorted by falling probability, so when several codes match, the best one is
    // returned; their probabilities are not added up.
    for (uint16_t i = 0; i < network->net->outputs; ++i) {
        if (characterMatches(entries[i].code, code)) {
            place = i;
            return entries[i].probability;
        }
    }
    return floor;
}

// Leaves the values untouched. IMathNormalizeVector is the version that works, on integer scores.
int32_t MathNormalizeVector(double* /*values*/, int32_t /*count*/) {
    LogComplaint("MathNormalizeVector called in INTEGERARITH-compiled engine");
    return REC_NOT_SUPPORTED;
}

// Subtracts the combined total from every score, which on a logarithmic scale is a division by the
// sum. An empty or null vector counts as success.
int32_t IMathNormalizeVector(int32_t* scores, int32_t count) {
    if (scores == nullptr || count <= 0) {
        return REC_SUCCESS;
    }
    const int32_t first = scores[0];
    // Moves very low scores up so that the first lands between -1100 and -1001: -2500 gets a shift
    // of 1400 and becomes -1100. The shift is also contained in total, so it drops out again in
    // the subtraction.
    const int32_t shift = first < -1100 ? ((-first - 1001) / 100) * 100 : 0;
    int32_t total = -32768;
    for (int32_t i = 0; i < count; ++i) {
        total = LogAdd(total, scores[i] + shift);
    }
    for (int32_t i = 0; i < count; ++i) {
        scores[i] = scores[i] + shift - total;
    }
    return REC_SUCCESS;
}

// Among equal minima the first index is returned.
int32_t MathMinimumIndexInVector(const double* values, int32_t count, int32_t* index) {
    if (values == nullptr || index == nullptr || count <= 0) {
        return REC_INVALID_ARGUMENT;
    }
    *index = static_cast<int32_t>(std::min_element(values, values + count) - values);
    return REC_SUCCESS;
}

// Computes out = c + A * x + B * y for matrices of n rows and m columns stored row by row. out may
// be the same array as c, since c[i] is read before out[i] is written, but not x or y, which every
// row reads again.
int32_t MathSum2MatrixVectorProds(const double* a, const double* x, const double* b,
                                  const double* y, const double* c, double* out, int32_t n,
                                  int32_t m) {
    for (int32_t i = 0; i < n; ++i) {
        double v = c[i];
        for (int32_t j = 0; j < m; ++j) {
            v += a[size_t(i) * m + j] * x[j] + b[size_t(i) * m + j] * y[j];
        }
        out[i] = v;
    }
    return REC_SUCCESS;
}

namespace {

constexpr const char* kDumpFile = "dump.std";

// The points of frames first..last of one stroke run, divided by 128.
std::vector<int32_t> rangePoints(const NIFrameData& data, uint16_t first, uint16_t last) {
    std::vector<int32_t> points;
    const WordSlot* slot = data.slot;
    // A 32-bit counter ends the loop even when last is 65535, where a 16-bit one would wrap to 0.
    // A frame that cannot be resolved ends the collection, and the points found so far are
    // returned.
    for (uint32_t f = first; f <= last && f < data.frameCount; ++f) {
        const FrameMapEntry& e = data.frames[f];
        if (slot == nullptr || e.stroke >= slot->preProcCapacity) {
            break;
        }
        const StrokeRecord& stroke = slot->equiStroke[e.stroke];
        int32_t t = 0;
        int32_t o = 0;
        if (!frameSpan(slot->cutFrames[e.stroke], e.frameInStroke, stroke.pointCount, &t, &o)) {
            break;
        }
        for (int32_t i = t; i < o; ++i) {
            points.push_back(stroke.points[2 * size_t(i)] / 128);
            points.push_back(stroke.points[2 * size_t(i) + 1] / 128);
        }
    }
    return points;
}

// The middle between the leftmost and rightmost point, not the mean: x values 10, 14 and 30 give
// 20. The step of 2 skips the y values, and the sum is widened so that it cannot overflow.
int32_t centreX(const std::vector<int32_t>& points) {
    int32_t lo = INT32_MAX;
    int32_t hi = INT32_MIN;
    for (size_t i = 0; i < points.size(); i += 2) {
        lo = std::min(lo, points[i]);
        hi = std::max(hi, points[i]);
    }
    return points.empty() ? 0 : static_cast<int32_t>((int64_t{lo} + hi) / 2);
}

// The first range is the character's main ink and later ones are its delayed strokes. There is at
// least one range, which dumpWord relies on when it takes the front.
struct DumpCharacter {
    uint16_t index;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;  // first and last frame
};

// The characters of a word in writing order, each with its frame ranges; a
// delayed stroke adds a range to the character it went to.
std::vector<DumpCharacter> dumpCharacters(const BSWordNode& word) {
    std::vector<DumpCharacter> chars;
    // The records run from the last character to the first, so counting down restores writing
    // order.
    for (uint32_t i = word.charCount; i > 0; --i) {
        const BSCharRecord& r = word.charRecords[i - 1];
        if (r.frameCount == 0) {
            continue;
        }
        // The end is inclusive: start 12 with 5 frames gives 12 to 16. Records without frames were
        // skipped above, as they would end before they start.
        const std::pair<uint16_t, uint16_t> range{r.start, uint16_t(r.start + r.frameCount - 1)};
        if (r.delayed != 0) {
            // Searches backwards, so with a repeated letter the stroke goes to its latest
            // occurrence so far. If the character is not found, the stroke is left out.
            for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
                if (c->index == r.character) {
                    c->ranges.push_back(range);
                    break;
                }
            }
            continue;
        }
        chars.push_back(DumpCharacter{r.character, {range}});
    }
    return chars;
}

void dumpWord(FILE* file, const BSWordNode& word, const FrameModels* models,
              const NIFrameData& data, uint16_t* cardNumber) {
    const char* text = word.text != nullptr ? word.text : "";
    const std::vector<DumpCharacter> chars = dumpCharacters(word);
    std::fprintf(file, "%c%c %d %d %s\n", '=', 'W', int(chars.size()), int(std::strlen(text)),
                 text);
    for (const DumpCharacter& c : chars) {
        std::vector<std::vector<int32_t>> strokes;
        size_t points = 0;
        for (const auto& [first, last] : c.ranges) {
            strokes.push_back(rangePoints(data, first, last));
            points += strokes.back().size() / 2;
        }
        // Delayed strokes are moved sideways until their centre lies over that of the main ink.
        // With centres at 100 and 160 the shift is -60; the heights stay as written.
        const int32_t centre = centreX(strokes.front());
        for (size_t k = 1; k < strokes.size(); ++k) {
            const int32_t shift = centre - centreX(strokes[k]);
            for (size_t i = 0; i < strokes[k].size(); i += 2) {
                strokes[k][i] += shift;
            }
        }
        StrokeInfo info{};
        info.strokeCount = static_cast<int32_t>(points);
        info.resolution = 999;
        info.samplingRate = 210;
        // A one-character string. The question mark stands in when no models are given or the
        // index lies outside their character table.
        const char name[2] = {
            models != nullptr && models->characters != nullptr && c.index < models->charCount
                ? models->characters[c.index]
                : '?',
            '\0'};
        WriteStrokeInfoToRcardFile(&info, name, file);
        for (auto& points : strokes) {
            StrokeRecord stroke{};
            // Capped because the field has 16 bits; a plain cast of a larger count would wrap to a
            // small one.
            stroke.pointCount =
                static_cast<uint16_t>(std::min<size_t>(points.size() / 2, UINT16_MAX));
            // Borrowed from the vector, which outlives the call; nothing is copied here.
            stroke.points = points.data();
            WriteStrokeCard(&stroke, cardNumber, file);
        }
    }
}

// A missing text or label never matches, not even another missing one.
bool sameText(const BSWordNode* w, const char* label) {
    return w->text != nullptr && label != nullptr && std::strcmp(w->text, label) == 0;
}

}  // namespace

// With labelOnly at 0, the first count words of the list are dumped. Otherwise the whole list is
// searched, count is ignored, and only words equal to the label are written. models, settings and
// label may be null, but frames may not.
int32_t NIDumpStack(const BSWordNode* list, uint16_t count, const WDSettings* settings,
                    const FrameModels* models, const NIFrameData* frames, const char* label,
                    uint8_t labelOnly) {
    if (frames == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    std::vector<const BSWordNode*> words;
    bool labelFound = false;
    for (const BSWordNode* w = list; w != nullptr && (labelOnly != 0 || words.size() < count);
         w = w->next) {
        if (labelOnly == 0 || sameText(w, label)) {
            words.push_back(w);
            labelFound = labelFound || sameText(w, label);
        }
    }
    // Returns before the file is opened, so a search without a match leaves no empty entry behind.
    if (labelOnly != 0 && !labelFound) {
        return REC_SUCCESS;
    }
    const auto path = zoq::platform::paths::fromWindowsPath(kDumpFile);
    // Opened for appending, so each call adds its block after the earlier ones.
    FILE* file = path ? std::fopen(path->c_str(), "a") : nullptr;
    if (file == nullptr) {
        return REC_FILE_ERROR;
    }
    const char* text = label != nullptr ? label : "";
    std::fprintf(file, "%c%c %d %d %d %s\n", '=', 'A', int(words.size()), int(std::strlen(text)),
                 settings != nullptr ? int{settings->params.width} : 0, text);
    // One counter is handed on through all words of the dump instead of starting again for each.
    uint16_t cardNumber = 0;
    for (const BSWordNode* w : words) {
        dumpWord(file, *w, models, *frames, &cardNumber);
    }
    // Buffered output may reach the disk only on closing, so a full disk can first show up here.
    return std::fclose(file) == 0 ? REC_SUCCESS : REC_FILE_ERROR;
}
