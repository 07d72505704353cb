/*
 * Checks the reading of network files, the rendering and scoring of glyphs, the cache, the stack
 * dump and the vector helpers. Network texts are written to a temporary file and read back, so
 * parsing and shape checks run as they do for a real file. Glyph tests go on to add strokes, then
 * attach the network and a cache to the engine's settings, and ask for scores by frame range. That
 * order matters, because the cache entries are sized from the network that was read. Expected
 * scores come from networks small enough to work out by hand.
 */
#include "recognition/engine/neural/NeuralNet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

class NetworkFile : public ::testing::Test {
protected:
    NetworkFile() { MemCreateHeapIdDir(&dir_); }
    ~NetworkFile() override { MemDestroyHeapIdDir(&dir_); }

    // Starting from an empty struct keeps a network of an earlier case from showing through when
    // this read fails. Memory of earlier reads stays in dir_ until the test ends.
    int32_t read(const std::string& text) {
        const auto path = tmp_ / "net.nn";
        std::ofstream(path, std::ios::trunc) << text;
        network_ = NNetwork{};
        return NNIOReadNNFile(path.c_str(), &network_, &dir_);
    }

    zoq::test::TempDir tmp_;
    MemDirectory dir_{};
    NNetwork network_{};
};

// Two output codes and a 1 x 2 image without tests, so a network behind this head must have 2
// inputs and 2 outputs to pass the shape checks.
const std::string kHead = "Output-Map: 97 98\nGeometry: 1 2\nExtra-Features: 0\n";

// A failed read can still leave a net behind: once the Network line has been accepted, a later bad
// line gives status 1 with net set. Callers must therefore go by the status, not by the pointer.
// The "Bogus" case ends in a Geometry line that would be refused, which shows that nothing after
// an unknown line is looked at.
TEST_F(NetworkFile, ParseCases) {
    struct Case {
        const char* name;
        std::string text;
        int32_t status;
        bool hasNet;
    };
    const std::string net = "Network: 1 2 2\nLayer: 1 2 2\nModule: full 2 2\n";
    const Case cases[] = {
        {"first line not a keyword", "Hello there\nNetwork: 1 2 2\n", REC_SUCCESS, false},
        {"complete", "; comment\n\nVersion: 3.14\n" + kHead + net + "Epochs: 9\n", REC_SUCCESS,
         true},
        {"unknown line ends reading", kHead + net + "Bogus: 1\nGeometry: 1 2 3\n", REC_SUCCESS,
         true},
        {"geometry with three numbers", "Geometry: 1 2 3\n", 1, false},
        {"test beyond the count", "Extra-Features: 1\nTest: 213 1\nTest: 200 1\n", 1, false},
        {"test without a kind", "Extra-Features: 1\nTest:\n", 1, false},
        {"six test parameters", "Extra-Features: 1\nTest: 200 1 2 3 4 5 6\n", 1, false},
        {"states before a network", "States:\n", 1, false},
        {"layer line missing", kHead + "Network: 1 2 2\nModule: full 2 2\n", 1, true},
        {"module type neither f nor m", kHead + "Network: 1 2 2\nLayer: 1 2 2\nModule: x 2 2\n", 1,
         true},
        {"state letter of the wrong type", kHead + net + "States:\nm: 0 1\n", 1, true},
        {"short states", kHead + net + "States:\nf: 0 0 1\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text), c.status);
        EXPECT_EQ(network_.net != nullptr, c.hasNet);
    }
    EXPECT_EQ(NNIOReadNNFile((tmp_ / "missing").c_str(), &network_, &dir_), REC_FILE_ERROR);
}

// In "f: 0.5 -0.5 1 2 3 4" the first two values are the biases of the two outputs and the rest are
// the weights, output by output, so weights[3] is 4. The second layer sets a map module beside a
// full one, each with 1 input and 1 output, and its state lines follow module order.
TEST_F(NetworkFile, ValuesAndActivations) {
    ASSERT_EQ(read("Version: 3.14\n" + kHead +
                   "Network: 2 2 2\nLayer: 1 2 2\nModule: full 2 2\n"
                   "Layer: 2 2 2\nModule: m 1 1\nModule: full 1 1 tanh\n"
                   "States:\nf: 0.5 -0.5 1 2 3 4\nm: 0\nf: 0.25 0.125\n"),
              REC_SUCCESS);
    EXPECT_EQ(network_.versionMajor, 3);
    EXPECT_EQ(network_.versionMinor, 14);
    const NNNet& n = *network_.net;
    EXPECT_EQ(n.layers[0].modules[0].full->activation, NN_ACT_SIGMOID);  // none given
    EXPECT_DOUBLE_EQ(n.layers[0].modules[0].full->biases[1], -0.5);
    EXPECT_DOUBLE_EQ(n.layers[0].modules[0].full->weights[3], 4.0);
    EXPECT_EQ(n.layers[1].modules[1].full->activation, NN_ACT_TANH);
    // In double precision 1e-25 is lost next to 1, so this floor is exactly -1.
    EXPECT_DOUBLE_EQ(NIFloorValue(&network_), -1 + 1e-25);
}

// Each text parses line by line but contradicts itself. For instance, a first layer with 3 outputs
// feeds one with 2 inputs, or map index 2 points past inputs 0 and 1.
TEST_F(NetworkFile, ShapeChecks) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"layer inputs do not chain",
         kHead + "Network: 2 2 2\nLayer: 1 2 3\nModule: f 2 3\nLayer: 1 2 2\nModule: f 2 2\n"},
        {"map index out of range",
         kHead + "Network: 1 2 2\nLayer: 1 2 2\nModule: m 2 2\nStates:\nm: 0 2\n"},
        {"output map of the wrong length",
         "Output-Map: 97\nGeometry: 1 2\nNetwork: 1 2 2\nLayer: 1 2 2\nModule: f 2 2\n"},
        {"image and tests do not make the inputs",
         kHead + "Network: 1 3 2\nLayer: 1 3 2\nModule: f 3 2\n"},
        {"modules do not add up to the layer",
         kHead + "Network: 1 2 2\nLayer: 1 2 2\nModule: f 1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text), 1);
    }
}

// A word slot of strokes whose points are given in units of the glyph
// raster (the scorer divides by 256), and a frame map over their frames.
class Glyphs : public NetworkFile {
protected:
    // Points are x, y pairs and centres are point indices within the stroke; each centre becomes
    // one frame of the map.
    void addStroke(const std::vector<int32_t>& points, std::vector<int16_t> centres) {
        std::vector<int32_t> scaled;
        scaled.reserve(points.size());
        for (const int32_t v : points) {
            scaled.push_back(v * 256);
        }
        // The number follows from the last frame, so give every stroke at least one centre: a
        // stroke without frames would not advance the count, and the next one would get its
        // number.
        const auto stroke =
            static_cast<uint16_t>(frames_.size() == 0 ? 0 : frames_.back().stroke + 1);
        for (size_t k = 0; k < centres.size(); ++k) {
            FrameMapEntry e{};
            e.stroke = stroke;
            e.frameInStroke = static_cast<uint16_t>(k);
            frames_.push_back(e);
        }
        engine_.addStroke(std::move(scaled), std::move(centres));
    }
    // The result borrows the frame array, which addStroke may move, so take a new one after adding
    // strokes.
    NIFrameData data() const {
        return NIFrameData{frames_.data(), static_cast<uint16_t>(frames_.size()), &engine_.slot()};
    }
    // The read network with its cache, as the open leaves it.
    CVOpenStruct& withCache() {
        // Call this after a successful read: the entry size comes from network_.net, with room for
        // one result per output.
        CVOpenStruct& s = engine_.settings();
        s.network = &network_;
        for (void*& entry : s.cacheEntries) {
            entry = MemAllocFromHeapIdDir(&dir_, nullptr,
                                          network_.net->outputs * uint32_t{sizeof(NNCacheEntry)});
        }
        // Unused entries have key -1. Zero would not do as a mark, since it is the key of range
        // 0..0.
        NIClearCache(&s);
        return s;
    }
    double score(uint16_t first, uint16_t last, uint16_t code, uint16_t* position = nullptr) {
        const NIFrameData frames = data();
        return NIOutputForChar(first, last, position, &frames, &engine_.settings(), &dir_, code);
    }

    mutable zoq::test::EngineFixture engine_;
    std::vector<FrameMapEntry> frames_;
};

// Worked through: output 0 has bias -1 and weights 2 2 0 0, so pixels 1 0 1 1 give -1 + 2 = 1 and
// a sigmoid of 0.7311. Output 1 has weights 0 3 0 0, whose 3 meets the empty pixel, giving 0 and
// 0.5. Dividing by the sum 1.2311 yields 0.5938 and 0.4062.
TEST_F(Glyphs, GoldenProbabilitiesOfARenderedGlyph) {
    // An L: its 2 x 2 image is ink everywhere but the top right.
    ASSERT_EQ(read("Output-Map: 97 98\nGeometry: 2 2\nNetwork: 1 4 2\nLayer: 1 4 2\n"
                   "Module: full 4 2\nStates:\nf: -1 0 2 2 0 0 0 3 0 0\n"),
              REC_SUCCESS);
    addStroke({0, 0, 0, 8, 8, 8}, {2});
    std::vector<double> inputs(4);
    uint16_t strokes = 0;
    ASSERT_EQ(marrin::renderGlyph(network_, data(), 0, 0, inputs.data(), &strokes), REC_SUCCESS);
    EXPECT_EQ(inputs, (std::vector<double>{1, 0, 1, 1}));
    withCache();
    uint16_t position = 0;
    EXPECT_NEAR(score(0, 0, 'a', &position), 0.5938454849513094, 1e-12);
    EXPECT_EQ(position, 0);
    EXPECT_NEAR(score(0, 0, 'b', &position), 0.40615451504869066, 1e-12);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(score(0, 0, 'z', &position), 1e-25);
    EXPECT_EQ(position, NN_NO_POSITION);
}

TEST_F(Glyphs, CharacterMatchExceptions) {
    ASSERT_EQ(read("Output-Map: 79 264 75\nGeometry: 1 1\nNetwork: 1 1 3\nLayer: 1 1 3\n"
                   "Module: full 1 3\nStates:\nf: 3 2 1 0 0 0\n"),
              REC_SUCCESS);
    addStroke({0, 0, 4, 0}, {1});
    withCache();
    const double o = score(0, 0, 'O');
    const double l = score(0, 0, 'l');
    const double k = score(0, 0, 'k');
    EXPECT_GT(o, l);
    EXPECT_GT(l, k);
    EXPECT_NEAR(o + l + k, 1.0, 1e-12);
    EXPECT_EQ(score(0, 0, '0'), o);
    EXPECT_EQ(score(0, 0, '1'), l);
    EXPECT_EQ(score(0, 0, 'I'), l);
    EXPECT_EQ(score(0, 0, 'K'), k);
    EXPECT_EQ(score(0, 0, 'o'), 1e-25);
}

TEST_F(Glyphs, TwentyFirstRangeReplacesTheOldest) {
    ASSERT_EQ(read("Output-Map: 97\nGeometry: 1 1\nNetwork: 1 1 1\nLayer: 1 1 1\n"
                   "Module: full 1 1\nStates:\nf: 0 1\n"),
              REC_SUCCESS);
    std::vector<int32_t> points;
    std::vector<int16_t> centres;
    for (int16_t i = 0; i < 25; ++i) {
        points.insert(points.end(), {i * 4, 0});
        centres.push_back(i);
    }
    addStroke(points, centres);
    CVOpenStruct& s = withCache();
    for (uint16_t i = 0; i <= 20; ++i) {
        EXPECT_EQ(score(i, i, 'a'), 1.0);
    }
    EXPECT_EQ(s.cacheCount, 20);
    EXPECT_EQ(s.cacheKeys[0], 20 * 65536 + 20);
    EXPECT_EQ(s.cacheKeys[1], 1 * 65536 + 1);
    EXPECT_EQ(s.cacheNext, 1);
}

// The threshold 1.5 lies between one stroke and two, so the extra input, which follows the single
// pixel, is 1 for frames 0..1 and 0 for frame 1 alone.
TEST_F(Glyphs, StrokeCountTestAndUnrenderableRanges) {
    ASSERT_EQ(read("Output-Map: 97\nGeometry: 1 1\nExtra-Features: 1\nTest: 213 1.5\n"
                   "Network: 1 2 1\nLayer: 1 2 1\nModule: full 2 1\n"),
              REC_SUCCESS);
    addStroke({0, 0, 4, 0}, {1});
    addStroke({0, 4, 4, 4}, {1});
    double inputs[2] = {};
    uint16_t strokes = 0;
    ASSERT_EQ(marrin::renderGlyph(network_, data(), 0, 1, inputs, &strokes), REC_SUCCESS);
    EXPECT_EQ(strokes, 2);
    EXPECT_EQ(inputs[1], 1.0);
    ASSERT_EQ(marrin::renderGlyph(network_, data(), 1, 1, inputs, &strokes), REC_SUCCESS);
    EXPECT_EQ(inputs[1], 0.0);

    // Out of the map, or an ink box beyond the raster's bound: floor, and no
    // cache entry keeps the failed range.
    addStroke({0, 0, 5000, 0}, {1});
    // Frame 2 belongs to a stroke 5000 raster pixels wide, above the limit of 4096, and frame 9
    // lies outside a map of three frames.
    CVOpenStruct& s = withCache();
    EXPECT_EQ(score(2, 2, 'a'), 1e-25);
    EXPECT_EQ(score(0, 9, 'a'), 1e-25);
    EXPECT_EQ(s.cacheKeys[0], -1);
    EXPECT_EQ(s.cacheKeys[1], -1);
}

TEST_F(Glyphs, GlyphTestsAsTabled) {
    struct Case {
        int kind;
        double p0;
        double p1;
        double expected;
    };
    // Frame 0, a bar at height 30: H 3, W 7, T 29, B 32, one stroke, 17 of
    // its 21 pixels set.
    const std::vector<Case> bar = {
        {200, 100, 100, 0}, {201, 0, 0, 0},   {202, 1, 0.8, 1}, {203, 2, 0, 1},
        {205, 1, 0, 1},     {206, 0.1, 0, 1}, {207, 1, 0, 0},   {208, 0.4, 0, 1},
        {210, 1.5, 0, 1},   {211, 1, 0, 0},   {212, 0, 0, 1},   {213, 1, 0, 1},
        {214, 0.2, 0, 0},   {215, 0.2, 0, 1}, {209, 0, 0, 0},   {213, 1, 0, 0},
    };
    // Frames 0 and 1, bars at 30 and 36: H 9, rows 3 to 5 empty.
    const std::vector<Case> bars = {{207, 1, 0, 1}, {211, 0.5, 0, 1}, {213, 1.5, 0, 1}};
    // Ink reaches one pixel beyond the points on each side: x 0 to 4 becomes 7 columns, and height
    // 30 becomes rows 29 to 31. The bar at 36 covers rows 35 to 37, so both together are 9 rows
    // high with a gap of 3.
    addStroke({0, 30, 4, 30}, {1});
    addStroke({0, 36, 4, 36}, {1});
    for (const auto* cases : {&bar, &bars}) {
        std::string text =
            "Output-Map: 97\nGeometry: 1 1\nExtra-Features: " + std::to_string(cases->size()) +
            "\n";
        for (const Case& c : *cases) {
            text += "Test: " + std::to_string(c.kind) + " " + std::to_string(c.p0) + " " +
                    std::to_string(c.p1) + "\n";
        }
        // One image pixel plus one input per test: the three tests of "bars" need a network with 4
        // inputs.
        const std::string inputs = std::to_string(cases->size() + 1);
        for (const char* line : {"Network: 1 ", "Layer: 1 ", "Module: f "}) {
            text.append(line).append(inputs).append(" 1\n");
        }
        ASSERT_EQ(read(text), REC_SUCCESS);
        // Tests are expected to give 0 or 1, so the fill of -1 exposes an input that was never
        // written.
        std::vector<double> values(cases->size() + 1, -1.0);
        uint16_t strokes = 0;
        const auto last = static_cast<uint16_t>(cases == &bar ? 0 : 1);
        ASSERT_EQ(marrin::renderGlyph(network_, data(), 0, last, values.data(), &strokes),
                  REC_SUCCESS);
        // Input 0 is the pixel, so test i is found at i + 1.
        for (size_t i = 0; i < cases->size(); ++i) {
            EXPECT_EQ(values[i + 1], (*cases)[i].expected) << "test " << (*cases)[i].kind;
        }
    }
}

TEST_F(Glyphs, StackDumpOfTheLabelsHypotheses) {
    // Moves the data root into the temporary directory, where dump.std is then looked for.
    zoq::test::ScopedEnv home("ZOQ_HOME", tmp_.path().string());
    addStroke({0, 0, 4, 0, 8, 0}, {0, 2});  // frames 0 and 1
    addStroke({4, 8}, {0});                 // frame 2: the dot
    char characters[] = "it";
    FrameModels models{};
    models.charCount = 2;
    models.characters = characters;
    // Last character first: t over frame 1, the dot of i, i over frame 0.
    BSCharRecord records[3] = {{1, 1, 1, 0}, {0, 2, 1, 1}, {0, 0, 1, 0}};
    char text[] = "it";
    BSWordNode word{};
    word.charRecords = records;
    word.charCount = 3;
    word.text = text;
    BSWordNode other = word;
    char otherText[] = "if";
    other.text = otherText;
    // The list is word, then other. Starting at other leaves only "if", and starting at word
    // offers both.
    word.next = &other;
    const NIFrameData frames = data();
    const auto file = tmp_ / "dump.std";
    // This call has to come first, because the next one creates the file whose absence is checked
    // here.
    EXPECT_EQ(NIDumpStack(&other, 20, nullptr, &models, &frames, "it", 1), REC_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file));  // no hypothesis equals the label
    ASSERT_EQ(NIDumpStack(&word, 20, nullptr, &models, &frames, "it", 1), REC_SUCCESS);
    std::ifstream in(file);
    std::vector<std::string> cards;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind('=', 0) == 0) {
            cards.push_back(line.substr(0, 2));
        }
    }
    // One =W card, as only "it" equals the label. Characters come out in reading order although
    // the records are stored last first: i has two =S cards, for its body and its dot, and t has
    // one.
    EXPECT_EQ(cards,
              (std::vector<std::string>{"=A", "=W", "=R", "=T", "=S", "=S", "=R", "=T", "=S"}));
}

// Integer scores are 256 times a base 10 logarithm: two zeros stand for equal weights, so each
// becomes a half, about -77.06, and the tolerance of 1 allows for rounding.
TEST(VectorHelpers, NormalisingIntegerScores) {
    int32_t scores[] = {0, 0};
    EXPECT_EQ(IMathNormalizeVector(scores, 2), REC_SUCCESS);
    EXPECT_EQ(scores[0], scores[1]);
    EXPECT_NEAR(scores[0], -77, 1);  // 256 log10(1/2)
    double values[] = {3, 1, 1, 2};
    int32_t index = -1;
    EXPECT_EQ(MathMinimumIndexInVector(values, 4, &index), REC_SUCCESS);
    // The minimum 1 occurs at indices 1 and 2; the first one wins.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(MathNormalizeVector(values, 4), REC_NOT_SUPPORTED);
    const double a[] = {1, 2, 3, 4};
    const double x[] = {1, 1};
    const double c[] = {10, 20};
    double out[2] = {};
    // Computes a x + b y + c with matrices stored row by row: the rows of a times x give 3 and 7,
    // doubled because both products are the same, so 6 + 10 = 16 and 14 + 20 = 34.
    EXPECT_EQ(MathSum2MatrixVectorProds(a, x, a, x, c, out, 2, 2), REC_SUCCESS);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], 34);
}

}  // namespace
