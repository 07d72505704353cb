// The table-driven decoder against the bit-by-bit one it replaced
// (ReferenceDecoder.h), on the fuzz corpora, generated handwriting and
// seeded damage to both: every point, difference, flag and box must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/BitReader.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/device/tests/ByteStrings.h"
#include "lumcore/device/tests/ReferenceDecoder.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {
namespace {

using test::bytesOf;
using test::CodecSettings;
using test::ReferenceDecoder;

// One input for the decoders: the coded bytes, first point included, and the number of points to
// ask for. The two need not agree.
struct Coded {
    std::string data;
    std::int32_t count;
};

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Big-endian, so the bytes 01 23 give 0x123. The casts to unsigned char stop bytes from 0x80 up
// from being sign-extended into the result. The caller must make sure that at + 1 is inside the
// string.
std::uint32_t u16At(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8 |
           static_cast<unsigned char>(s[at + 1]);
}

// Stroke records wherever a stroke event could begin, for both time widths;
// the false hits are so much more damaged data.
void addStrokesIn(const std::string& bytes, std::vector<Coded>& out) {
    // The bound keeps the byte at + 4 readable. It must be 1 or 2 for the position to be tried.
    for (std::size_t at = 0; at + 5 < bytes.size(); ++at) {
        if (bytes[at + 4] != 1 && bytes[at + 4] != 2) {
            continue;
        }
        // The length field follows five bytes and the time, so it is read at both possible
        // distances, and one position can yield two cases.
        for (const std::size_t time : {6, 8}) {
            const std::size_t lengthAt = at + 5 + time;
            if (lengthAt + 2 > bytes.size()) {
                continue;
            }
            // The length counts its own two bytes. With at 0 and a six-byte time it lies at 11; a
            // length of 7 then means five data bytes from 13 and the count at 18, so the input
            // needs at least 20 bytes.
            const std::uint32_t length = u16At(bytes, lengthAt);
            // Below 2, length - 2 would wrap around to a huge unsigned value.
            if (length < 2 || lengthAt + length + 2 > bytes.size()) {
                continue;
            }
            out.push_back({bytes.substr(lengthAt + 2, length - 2),
                           static_cast<std::int32_t>(u16At(bytes, lengthAt + length))});
        }
    }
}

std::vector<Coded> corpusStrokes() {
    std::vector<Coded> out;
    const std::filesystem::path root(LUMCORE_SOURCE_DIR);
    for (const char* folder : {"device/fuzz/corpus", "pad/fuzz/corpus", "files/fuzz/corpus"}) {
        // This iterator throws if the folder does not exist. The order of its entries is
        // unspecified, so the case numbers in failure messages can differ between machines.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string bytes = fileBytes(entry.path());
            // The codec fuzzer's own inputs: a settings byte, a count, the data.
            if (entry.path().parent_path().filename() == "HuffmanDecodeFuzz" && bytes.size() >= 5) {
                // Bytes 1 to 4 form one big-endian 32-bit count. A set top bit makes it negative,
                // which the decoders have to cope with as well.
                const auto count =
                    static_cast<std::int32_t>(u16At(bytes, 1) << 16 | u16At(bytes, 3));
                out.push_back({bytes.substr(5), count});
            }
            // The fuzzer's own inputs are scanned too, after being added whole.
            addStrokesIn(bytes, out);
        }
    }
    return out;
}

// Loops of varying size and pace, now and then a jump that needs an escape.
std::vector<Coded> handwriting(std::mt19937& random, int strokes, bool wide) {
    // The encoder uses the same wide setting that the caller asks for. Without it large jumps are
    // clamped, which does no harm here: the two decoders are compared with each other, not with
    // the original points.
    HuffmanDeviceCodec codec;
    codec.setWideEscapes(wide);
    std::vector<Coded> out;
    // Both ends are included: between(0, 40) is a remainder by 41. high must not be less than low.
    auto between = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    for (int s = 0; s < strokes; ++s) {
        const int count = between(1, 120);
        const double radius = between(2, 60);
        const double pace = between(5, 90) / 100.0;
        const double advance = between(0, 12);
        const double phase = between(0, 628) / 100.0;
        double x = between(0, 2000);
        const double y = between(0, 2700);
        std::vector<float> xs;
        std::vector<float> ys;
        for (int i = 0; i < count; ++i) {
            const double t = phase + i * pace;
            // One chance in 41 for each point. The jump is added to x itself, so the later points
            // of the stroke stay shifted with it.
            if (between(0, 40) == 0) {
                x += between(-400, 400);
            }
            // Rounding to whole device units comes before the division by 100, so the encoder gets
            // coordinates on the device's grid.
            xs.push_back(static_cast<float>(std::lround(x + i * advance + radius * std::cos(t))) /
                         100.0f);
            ys.push_back(static_cast<float>(std::lround(y - radius * std::sin(t))) / 100.0f);
        }
        const Bytes data = codec.encode(Stroke(0, xs.data(), ys.data(), count));
        // The length is passed explicitly because the coded bytes may contain zeros.
        out.push_back({std::string(data.data(), data.length()), count});
    }
    return out;
}

// Flipped bits, cut or grown data, stray 0xFF and 0x00 bytes, wrong counts.
Coded damaged(const Coded& from, std::mt19937& random) {
    Coded c = from;
    // Returns 0 to n - 1, so n must not be 0. That is why the callers below pass size() + 1 or
    // check for empty data first.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < changes; ++i) {
        switch (random() % 6) {
            case 0:
                if (!c.data.empty()) {
                    c.data[pick(c.data.size())] ^= static_cast<char>(1 << pick(8));
                }
                break;
            case 1:
                // The new size is at most the old one, so this cuts the data or leaves it as it
                // was, down to nothing at all.
                c.data.resize(pick(c.data.size() + 1));
                break;
            // The position may equal the size, which appends the byte.
            case 2:
                c.data.insert(pick(c.data.size() + 1), 1, '\xFF');
                break;
            case 3:
                c.data.insert(pick(c.data.size() + 1), 1, '\0');
                break;
            // pick(9) - 4 shifts the count by -4 to 4. The sum is made in 64 bits and clamped,
            // since an earlier change may have left the count at the edge of its range.
            case 4:
                // Wide enough for a count already made huge by an earlier change.
                c.count = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    std::int64_t{c.count} + static_cast<std::int64_t>(pick(9)) - 4,
                    std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()));
                break;
            default:
                // Any 32-bit pattern, so the count is often negative or far larger than the data
                // can supply.
                c.count = static_cast<std::int32_t>(random());
                break;
        }
    }
    return c;
}

// What decoding one case gave, from either decoder.
struct Outcome {
    std::vector<std::pair<float, float>> points;
    bool pointsError;
    // The second decoding, as coordinate arrays: made-up points come out of
    // the codec's budget, so a long count may get fewer the second time.
    std::vector<std::pair<float, float>> coordinates;
    bool coordinatesError;
    std::vector<std::int32_t> deltas;
    bool deltasError;
    bool decodable;
    bool boxSet;
    std::vector<float> box;

    // Compares the members one by one, floats exactly. A new member takes part here by itself, but
    // differenceFrom has to be extended by hand to name it.
    bool operator==(const Outcome&) const = default;

    // What differs from `expected`, for the failure message.
    std::string differenceFrom(const Outcome& expected) const {
        std::ostringstream out;
        if (points != expected.points) {
            out << "points (" << points.size() << " against " << expected.points.size() << ") ";
            // The lists may differ in length, so the search covers their common part. If that part
            // agrees, only the sizes are printed.
            for (std::size_t i = 0; i < points.size() && i < expected.points.size(); ++i) {
                if (points[i] != expected.points[i]) {
                    out << "first at " << i << " ";
                    break;
                }
            }
        }
        out << (pointsError != expected.pointsError ? "point error " : "")
            << (coordinates != expected.coordinates ? "coordinates " : "")
            << (coordinatesError != expected.coordinatesError ? "coordinate error " : "")
            << (deltas != expected.deltas ? "differences " : "")
            << (deltasError != expected.deltasError ? "difference error " : "")
            << (decodable != expected.decodable ? "decodable " : "")
            << (boxSet != expected.boxSet || box != expected.box ? "box" : "");
        return out.str();
    }
};

// The order has to match left, top, right, bottom in the reference's overload, because the boxes
// are compared as plain lists.
std::vector<float> boxOf(const BoundingBox& box) {
    return {box.lx(), box.ly(), box.ux(), box.uy()};
}

Outcome decodeWith(HuffmanDeviceCodec& codec, const Coded& c) {
    const Bytes data = bytesOf(c.data);
    Outcome o{};
    // The flag is sticky, so it is cleared before each of the three decodings to show what that
    // decoding alone reported.
    codec.clearDecodeError();
    const auto points = codec.decode(data, c.count);
    for (std::int32_t i = 0; i < points->size(); ++i) {
        o.points.emplace_back(points->at(i).x(), points->at(i).y());
    }
    o.pointsError = codec.decodeError();
    codec.clearDecodeError();
    std::vector<float> xs;
    std::vector<float> ys;
    codec.decodeCoordinates(data, c.count, xs, ys);
    // Stops at the shorter array, so a mismatch in their sizes cannot cause a read past the end.
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        o.coordinates.emplace_back(xs[i], ys[i]);
    }
    o.coordinatesError = codec.decodeError();
    codec.clearDecodeError();
    // A stroke has two differences for each point after the first: 3 points give 4. In 64 bits the
    // largest count gives 4294967292, which would overflow an int32_t; count 0 gives -2.
    o.deltas = codec.decodeDeltas(data, 2 * static_cast<std::int64_t>(c.count) - 2);
    o.deltasError = codec.decodeError();
    // The checks clear the error flag themselves, so they come after the last flag has been saved.
    o.decodable = codec.isDecodable(data, c.count);
    const BoundingBox box = codec.boundingBox(data, c.count);
    o.boxSet = !!box;
    // An unset box is recorded as an empty list, which keeps its coordinates out of the
    // comparison.
    o.box = o.boxSet ? boxOf(box) : std::vector<float>{};
    return o;
}

Outcome decodeWith(ReferenceDecoder& reference, const Coded& c) {
    const Bytes data = bytesOf(c.data);
    Outcome o{};
    reference.decodeError = false;
    o.points = reference.decode(data, c.count);
    o.pointsError = reference.decodeError;
    reference.decodeError = false;
    // The reference decodes a second time to mirror decodeCoordinates, so whatever it keeps
    // between calls moves on in step with the codec.
    o.coordinates = reference.decode(data, c.count);
    o.coordinatesError = reference.decodeError;
    reference.decodeError = false;
    o.deltas = reference.decodeDeltas(data, 2 * static_cast<std::int64_t>(c.count) - 2);
    o.deltasError = reference.decodeError;
    o.decodable = reference.isDecodable(data, c.count);
    const auto box = reference.boundingBox(data, c.count);
    o.boxSet = box.has_value();
    o.box = box ? std::vector<float>{box->left, box->top, box->right, box->bottom}
                : std::vector<float>{};
    return o;
}

std::string hex(const std::string& s) {
    std::ostringstream out;
    out << std::hex;
    for (const char ch : s.substr(0, 64)) {
        // Through unsigned char the byte 0xFF prints as ff; a negative char would print as
        // ffffffff. There is no zero padding, so the spaces separate the bytes.
        out << static_cast<int>(static_cast<unsigned char>(ch)) << ' ';
    }
    return out.str();
}

const std::vector<CodecSettings>& settingsToTry() {
    static const std::vector<CodecSettings> all = [] {
        std::vector<CodecSettings> out;
        // 1 to 4 are the orientations the device has; 0 and 5 lie just outside them and take their
        // own path in decoding.
        for (const std::int32_t orientation : {1, 2, 3, 4, 0, 5}) {
            CodecSettings s;
            s.orientation = orientation;
            out.push_back(s);
        }
        CodecSettings wide;
        wide.wideEscapes = true;
        out.push_back(wide);
        // Combines the settings that act on the first point: the mapping, a mirrored orientation,
        // an origin with both signs and the swapped byte order.
        CodecSettings mapped;
        mapped.transform = true;
        mapped.orientation = 3;
        mapped.originX = 130;
        mapped.originY = -70;
        mapped.littleEndian = true;
        out.push_back(mapped);
        return out;
    }();
    return all;
}

void expectSameOn(const std::vector<Coded>& cases, const char* what) {
    for (const CodecSettings& settings : settingsToTry()) {
        // One codec and one reference serve the whole list, so the budget of made-up points is
        // used up along the way. A case can therefore turn out differently when run alone.
        HuffmanDeviceCodec codec;
        settings.applyTo(codec);
        ReferenceDecoder reference(settings);
        int failures = 0;
        // Stops after five failures for one setting to keep the output readable; the next setting
        // starts counting afresh.
        for (std::size_t i = 0; i < cases.size() && failures < 5; ++i) {
            const Outcome expected = decodeWith(reference, cases[i]);
            const Outcome actual = decodeWith(codec, cases[i]);
            if (!(actual == expected)) {
                ++failures;
                ADD_FAILURE() << what << " case " << i << " (orientation " << settings.orientation
                              << ", wide " << settings.wideEscapes << ", count " << cases[i].count
                              << "): " << hex(cases[i].data) << ": "
                              << actual.differenceFrom(expected);
            }
        }
    }
}

TEST(HuffmanReferenceTest, CorpusStrokesDecodeAsBefore) {
    const std::vector<Coded> cases = corpusStrokes();
    // An empty corpus would let the comparison pass without testing anything.
    ASSERT_FALSE(cases.empty());
    expectSameOn(cases, "corpus");
}

TEST(HuffmanReferenceTest, HandwritingAndItsDamageDecodeAsBefore) {
    // Both passes draw from this generator, so a change to what the first pass draws also changes
    // the strokes of the second.
    std::mt19937 random(20261218);
    for (const bool wide : {false, true}) {
        std::vector<Coded> cases = handwriting(random, 600, wide);
        // Taken before the loop, because cases grows while it runs. The damage is thus applied to
        // the 600 intact strokes, four times each, which makes 3000 cases in a pass.
        const std::size_t valid = cases.size();
        for (std::size_t i = 0; i < 4 * valid; ++i) {
            cases.push_back(damaged(cases[i % valid], random));
        }
        expectSameOn(cases, wide ? "wide handwriting" : "handwriting");
    }
}

TEST(HuffmanReferenceTest, DamagedCorpusStrokesDecodeAsBefore) {
    std::mt19937 random(39);
    const std::vector<Coded> corpus = corpusStrokes();
    std::vector<Coded> cases;
    for (std::size_t i = 0; i < 3000; ++i) {
        cases.push_back(damaged(corpus[random() % corpus.size()], random));
    }
    // Random bytes: mostly bits that begin no code, often past the end.
    for (int i = 0; i < 1000; ++i) {
        // Lengths run from 0 to 39, so some inputs are too short even for the first point.
        std::string data(random() % 40, '\0');
        for (char& ch : data) {
            ch = static_cast<char>(random() % 4 == 0 ? 0xFF : random());
        }
        cases.push_back({data, static_cast<std::int32_t>(random() % 200)});
    }
    expectSameOn(cases, "damaged");
}

// Bit and byte reads in any mix, around stuffing and the end of the data,
// against the byte-at-a-time reader: the same values and the same read that
// runs past the end.
TEST(HuffmanReferenceTest, BitReaderReadsAsBefore) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // About a quarter of the bytes are forced to 0xFF and a quarter to 0x00, so the two often
        // meet, which random bytes alone would rarely give.
        std::string bytes(random() % 24, '\0');
        for (char& ch : bytes) {
            const auto r = random() % 4;
            ch = static_cast<char>(r == 0 ? 0xFF : r == 1 ? 0x00 : random());
        }
        // From -1 to 4, so reading may start before the data or beyond its end. The cast comes
        // before the subtraction, which would otherwise wrap in unsigned arithmetic.
        const std::int32_t start = static_cast<std::int32_t>(random() % 6) - 1;
        const Bytes data = bytesOf(bytes);
        BitReader reader(data, start);
        test::ReferenceBits expected(data, start);
        // The longest input has 23 bytes, or 184 bits, so 200 reads from its beginning are enough
        // to reach the end.
        for (int op = 0; op < 200; ++op) {
            const bool byte = random() % 3 == 0;
            int want = 0;
            // The reference reports the end by returning false, where BitReader throws. The round
            // stops there, as the state after a failed read is not compared.
            const bool ok = byte ? expected.readByte(want) : expected.readBit(want);
            if (!ok) {
                EXPECT_THROW(byte ? reader.readByte() : reader.readBit(), BitReaderException)
                    << "round " << round << " op " << op;
                break;
            }
            ASSERT_EQ(byte ? reader.readByte() : reader.readBit(), want)
                << "round " << round << " op " << op << ": " << hex(bytes) << " from " << start;
        }
    }
}

// A table unlike the device's: codes that are not prefix-free, an escape
// equal to a code, a code value wider than its length and codes up to 32
// bits, through every level of the decoding tables.
class TestCodec : public HuffmanCodec {
public:
    TestCodec(const Code* table, int escapeLength, std::uint32_t escapeCode)
        : HuffmanCodec(table, escapeLength, escapeCode) {}
    // Neither override is used; they exist so that the class can be instantiated, and the test
    // reads its tables directly.
    Bytes encode(const Stroke&) override { return {}; }
    std::unique_ptr<InkArray<Point>> decode(const Bytes&, std::int32_t) override { return {}; }
};

TEST(HuffmanReferenceTest, DecodeStepFindsWhatTheSearchByLengthFinds) {
    // {3, 5} appears twice and equals the escape passed below. The value 7 does not fit the two
    // bits of {2, 7}, and 0x155 in nine bits starts with 101, so the escape is met before it.
    const HuffmanCodec::Code table[] = {{3, 5},  {3, 5},  {4, 7},   {12, 1234}, {2, 7},
                                        {20, 1}, {32, 1}, {25, 77}, {9, 0x155}, {-1, 0}};
    const TestCodec codec(table, 3, 5);
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Mostly runs of zeros, where the long codes hide.
        std::uint64_t bits = random();
        // Shifting right by 0 to 63 puts that many zeros at the top, where decoding starts. {32,
        // 1} needs 31 zeros and then a 1, which plain random bits would hardly ever give.
        bits >>= random() % 64;
        std::uint32_t code = 0;
        int length = 0;
        int symbol = HuffmanCodec::noSymbol;
        bool escape = false;
        for (length = 1; length <= codec.maxLength(); ++length) {
            // Adds one bit at a time from the top: length 1 takes bit 63, length 2 bit 62. At most
            // 32 bits are taken, so code does not overflow.
            code = 2 * code + static_cast<std::uint32_t>((bits >> (64 - length)) & 1);
            // The escape is tested before the codes, so the top bits 101 count as the escape with
            // length 3, although two table entries have the same bits.
            if (length == codec.escapeLength() && code == codec.escapeCode()) {
                escape = true;
                break;
            }
            symbol = codec.lookup(length, code);
            if (symbol != HuffmanCodec::noSymbol) {
                break;
            }
        }
        const HuffmanCodec::DecodeStep& step = codec.decodeStep(bits);
        if (escape) {
            EXPECT_EQ(step.kind, HuffmanCodec::DecodeStep::escape) << std::hex << bits;
            EXPECT_EQ(static_cast<int>(step.length), length);
        } else if (symbol != HuffmanCodec::noSymbol) {
            EXPECT_EQ(step.kind, HuffmanCodec::DecodeStep::symbol) << std::hex << bits;
            EXPECT_EQ(static_cast<int>(step.payload), symbol) << std::hex << bits;
            EXPECT_EQ(static_cast<int>(step.length), length);
        } else {
            // Only the kind is compared, because nothing matched and there is no length or symbol
            // to expect.
            EXPECT_EQ(step.kind, HuffmanCodec::DecodeStep::invalid) << std::hex << bits;
        }
    }
}

}  // namespace
}  // namespace Lumora
