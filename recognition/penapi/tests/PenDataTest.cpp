#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/penapi/PenData.h"

namespace zoq::rec::vorn {
namespace {

using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

// A pen data object destroyed with the test.
class PenDataOwner {
public:
    explicit PenDataOwner(HPENDATA handle = CreatePenDataEx(nullptr, 2, 0, 0)) : h_(handle) {}
    ~PenDataOwner() {
        if (h_ != 0) {
            DestroyPenData(h_);
        }
    }
    PenDataOwner(const PenDataOwner&) = delete;
    PenDataOwner& operator=(const PenDataOwner&) = delete;
    HPENDATA get() const { return h_; }
    HPENDATA* out() { return &h_; }

private:
    HPENDATA h_;
};

std::vector<POINT> line(int32_t from, uint32_t count) {
    std::vector<POINT> points;
    for (uint32_t i = 0; i < count; ++i) {
        points.push_back(
            POINT{from + static_cast<int32_t>(i), 2 * (from + static_cast<int32_t>(i))});
    }
    return points;
}

HPENDATA add(HPENDATA h, const std::vector<POINT>& points, uint32_t state, uint32_t tick = 0) {
    const STROKEINFO info{static_cast<uint32_t>(points.size()), 0, state, tick};
    return AddPointsPenData(h, points.data(), nullptr, &info);
}

PENDATAHEADER header(HPENDATA h) {
    PENDATAHEADER out{};
    EXPECT_EQ(GetPenDataInfo(h, &out, nullptr, 0), 1);
    return out;
}

std::vector<uint8_t> toBuffer(HPENDATA h) {
    std::vector<uint8_t> buffer(kPdHandleBlockBytes + 1 + 65536);
    const int written =
        PenDataToBuffer(h, buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr);
    EXPECT_GT(written, 0);
    buffer.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return buffer;
}

TEST(PenData, ANewObjectHasAnEmptyBodyAndWritesFiftyBytes) {
    const PenDataOwner pd;
    ASSERT_NE(pd.get(), 0);
    const PENDATAHEADER h = header(pd.get());
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.sizeUsed, 26);
    EXPECT_EQ(h.flags, 0x6F02);
    EXPECT_EQ(h.inkWidth, 1);
    EXPECT_EQ((std::vector<int32_t>{h.left, h.top, h.right, h.bottom}),
              (std::vector<int32_t>{32767, 32767, -32768, -32768}));
    const auto buffer = toBuffer(pd.get());
    ASSERT_EQ(buffer.size(), 50u);
    EXPECT_EQ(std::memcmp(buffer.data(), "HPEN", 4), 0);
    EXPECT_EQ(CreatePenDataEx(nullptr, 1, 0, 0), 0);  // only scale 2

    PENINFO info{};
    info.field[kPenInfoSamplingRate] = 133;
    info.field[6] = 0x12345678;
    const PenDataOwner withInfo(CreatePenDataEx(&info, 2, 0, 0));
    EXPECT_EQ(header(withInfo.get()).flags, 0x6E02);
    EXPECT_EQ(header(withInfo.get()).sizeUsed, 98);
    PENINFO back{};
    ASSERT_EQ(GetPenDataInfo(withInfo.get(), nullptr, &back, 0), 1);
    EXPECT_EQ(back.field[6], 0x12345678);
    EXPECT_EQ(GetPenDataAttributes(withInfo.get(), nullptr, 4), 133);
    EXPECT_EQ(GetPenDataInfo(pd.get(), nullptr, &back, 0), 0);  // none to give
}

TEST(PenData, StrokesContinueUntilTheStateChangesOrBitFourIsSet) {
    const PenDataOwner joined;
    ASSERT_EQ(add(joined.get(), line(0, 3), kPdPenDown), joined.get());
    ASSERT_EQ(add(joined.get(), line(10, 2), kPdPenDown), joined.get());
    EXPECT_EQ(header(joined.get()).strokes, 1);
    EXPECT_EQ(header(joined.get()).points, 5);
    EXPECT_EQ(header(joined.get()).longestStroke, 5);
    EXPECT_EQ(header(joined.get()).right, 11);
    EXPECT_EQ(header(joined.get()).bottom, 22);
    std::vector<POINT> points(5);
    ASSERT_EQ(GetPointsFromPenData(joined.get(), 0, 0, 5, points.data()), 1);
    EXPECT_EQ(points[3].x, 10);

    const PenDataOwner split;
    add(split.get(), line(0, 3), kPdPenDown);
    add(split.get(), line(10, 2), kPdPenDown | kPdNewStroke);
    EXPECT_EQ(header(split.get()).strokes, 2);
    EXPECT_EQ(header(split.get()).longestStroke, 3);

    // Pen-up strokes are not kept, yet the call succeeds.
    const PenDataOwner penUp;
    EXPECT_EQ(add(penUp.get(), line(0, 3), 0), penUp.get());
    EXPECT_EQ(header(penUp.get()).strokes, 0);
}

TEST(PenData, PointsAreStoredInSixteenBits) {
    const PenDataOwner pd;
    add(pd.get(), {POINT{70000, -5}}, kPdPenDown, 1234);
    POINT point{};
    ASSERT_EQ(GetPointsFromPenData(pd.get(), 0, 0, 1, &point), 1);
    EXPECT_EQ(point.x, 4464);
    EXPECT_EQ(point.y, -5);
    int32_t time[2] = {};
    ASSERT_EQ(GetStrokeAttributes(pd.get(), 0, time, 5), 1);
    EXPECT_EQ(time[0], 12);
    EXPECT_EQ(time[1], 34);
    ASSERT_EQ(OffsetPenData(pd.get(), 10, 20), 1);
    ASSERT_EQ(GetPointsFromPenData(pd.get(), 0, 0, 1, &point), 1);
    EXPECT_EQ(point.y, 15);
    EXPECT_EQ(header(pd.get()).top, 15);
}

TEST(PenData, StrokeAttributes) {
    const PenDataOwner pd;
    add(pd.get(), line(0, 3), kPdPenDown);
    uint32_t value = 0;
    ASSERT_EQ(GetStrokeAttributes(pd.get(), 0, &value, 6), 1);
    EXPECT_EQ(value & 0xFFFF, 3u);
    EXPECT_EQ(value >> 16, 24u);
    PENTIP tip{};
    ASSERT_EQ(GetStrokeAttributes(pd.get(), 0, &tip, 1), 1);
    EXPECT_EQ(tip.size, 20u);
    EXPECT_EQ(tip.width, 1);
    EXPECT_EQ(tip.opacity, 255);
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 0, nullptr, 7), 0);
    ASSERT_EQ(SetStrokeAttributes(pd.get(), 0, &value, 6), 1);
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 0, nullptr, 7), 1);
    ASSERT_EQ(SetStrokeAttributes(pd.get(), 0, nullptr, 7), 1);
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 0, nullptr, 8), 0);
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 0, &value, 3), kPdInvalid);  // no user value size
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 1, &value, 6), kPdStrokeRange);
    EXPECT_EQ(GetStrokeAttributes(pd.get(), 0, nullptr, 9), kPdInvalid);

    const PenDataOwner twoBytes(CreatePenDataEx(nullptr, 2, 0x0200, 0));
    add(twoBytes.get(), line(0, 1), kPdPenDown);
    const uint16_t user = 0xBEEF;
    ASSERT_EQ(SetStrokeAttributes(twoBytes.get(), 0, &user, 3), 1);
    uint32_t read = 0;
    EXPECT_EQ(GetStrokeAttributes(twoBytes.get(), 0, &read, 4), 2);
    EXPECT_EQ(read, 0xBEEFu);
}

TEST(PenData, RemovingAndExtractingRecomputeTheHeader) {
    const PenDataOwner pd;
    for (int32_t i = 0; i < 4; ++i) {
        add(pd.get(), line(100 * i, static_cast<uint32_t>(i + 1)), kPdPenDown | kPdNewStroke);
    }
    ASSERT_EQ(RemovePenDataStrokes(pd.get(), 1, 2), 1);
    const PENDATAHEADER h = header(pd.get());
    EXPECT_EQ(h.strokes, 2);
    EXPECT_EQ(h.points, 1 + 4);
    EXPECT_EQ(h.longestStroke, 4);
    EXPECT_EQ(h.left, 0);
    EXPECT_EQ(h.right, 303);
    POINT point{};
    ASSERT_EQ(GetPointsFromPenData(pd.get(), 1, 0, 1, &point), 1);
    EXPECT_EQ(point.x, 300);
    EXPECT_EQ(RemovePenDataStrokes(pd.get(), 2, 1), kPdStrokeRange);
    EXPECT_EQ(RemovePenDataStrokes(pd.get(), 0, 0), kPdInvalid);

    std::vector<POINT> taken(10);
    ASSERT_EQ(ExtractPenDataPoints(pd.get(), 1, 1, 10, taken.data(), nullptr, 1), 1);
    EXPECT_EQ(taken[0].x, 301);
    EXPECT_EQ(taken[2].x, 303);
    EXPECT_EQ(header(pd.get()).points, 2);
    EXPECT_EQ(header(pd.get()).right, 300);
    int32_t box[4] = {};
    ASSERT_EQ(GetStrokeAttributes(pd.get(), 1, box, 9), 1);
    EXPECT_EQ(box[0], 300);
    EXPECT_EQ(box[2], 300);
    EXPECT_EQ(ExtractPenDataPoints(pd.get(), 1, 1, 1, nullptr, nullptr, 0), kPdPointRange);
    EXPECT_EQ(ExtractPenDataPoints(pd.get(), 5, 0, 1, nullptr, nullptr, 0), kPdStrokeRange);
}

TEST(PenData, InsertingStrokesPointsAndWholeObjects) {
    const PenDataOwner pd;
    add(pd.get(), line(0, 2), kPdPenDown);
    const auto first = line(50, 1);
    const STROKEINFO info{1, 0, kPdPenDown, 0};
    ASSERT_EQ(InsertPenDataStroke(pd.get(), 0, first.data(), nullptr, &info), 1);
    EXPECT_EQ(InsertPenDataStroke(pd.get(), 5, first.data(), nullptr, &info), kPdStrokeRange);
    const STROKEINFO up{1, 0, 0, 0};
    EXPECT_EQ(InsertPenDataStroke(pd.get(), 0, first.data(), nullptr, &up), kPdInvalid);
    const auto middle = line(-7, 1);
    ASSERT_EQ(InsertPenDataPoints(pd.get(), kPdLast, 1, 1, middle.data(), nullptr), 1);
    EXPECT_EQ(InsertPenDataPoints(pd.get(), 1, 9, 1, middle.data(), nullptr), kPdPointRange);
    EXPECT_EQ(InsertPenDataPoints(pd.get(), 1, 0, 0, nullptr, nullptr), 1);
    std::vector<POINT> points(3);
    ASSERT_EQ(GetPointsFromPenData(pd.get(), 1, 0, 3, points.data()), 1);
    EXPECT_EQ(points[1].x, -7);
    EXPECT_EQ(header(pd.get()).left, -7);

    const PenDataOwner other;
    add(other.get(), line(1000, 2), kPdPenDown);
    ASSERT_EQ(InsertPenData(pd.get(), other.get(), 1), 1);
    const PENDATAHEADER h = header(pd.get());
    EXPECT_EQ(h.strokes, 3);
    EXPECT_EQ(h.points, 6);
    EXPECT_EQ(h.right, 1001);
    ASSERT_EQ(GetPointsFromPenData(pd.get(), 1, 0, 1, points.data()), 1);
    EXPECT_EQ(points[0].x, 1000);
    const PenDataOwner empty;
    EXPECT_EQ(InsertPenData(pd.get(), empty.get(), kPdLast), kPdInvalid);

    const PenDataOwner copy(DuplicatePenData(pd.get(), 0));
    EXPECT_EQ(toBuffer(copy.get()), toBuffer(pd.get()));
}

// An object that keeps two bytes of device data per point: one with pen
// information whose flags allow device data, as another program may send it.
HPENDATA withDeviceData() {
    PENINFO info{};
    info.field[kPenInfoDeviceBytes] = 2;
    const HPENDATA made = CreatePenDataEx(&info, 2, 0, 0);
    auto buffer = toBuffer(made);
    DestroyPenData(made);
    buffer[kPdHandleBlockBytes + 19] &= ~(kPdNoDeviceData >> 8);  // the flags word's high byte
    HPENDATA read = 0;
    EXPECT_GT(
        PenDataFromBuffer(&read, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr),
        0);
    return read;
}

TEST(PenData, DeviceDataFollowsItsPoints) {
    const PenDataOwner pd(withDeviceData());
    ASSERT_NE(pd.get(), 0);
    const auto points = line(0, 2);
    const STROKEINFO info{2, 0, kPdPenDown, 0};
    EXPECT_EQ(AddPointsPenData(pd.get(), points.data(), nullptr, &info), 0);  // data missing
    const uint8_t device[] = {1, 2, 3, 4};
    ASSERT_EQ(AddPointsPenData(pd.get(), points.data(), device, &info), pd.get());
    const auto middle = line(50, 1);
    const uint8_t middleDevice[] = {9, 9};
    EXPECT_EQ(InsertPenDataPoints(pd.get(), 0, 1, 1, middle.data(), nullptr), kPdDeviceData);
    ASSERT_EQ(InsertPenDataPoints(pd.get(), 0, 1, 1, middle.data(), middleDevice), 1);

    std::vector<POINT> out(3);
    uint8_t outDevice[6] = {};
    ASSERT_EQ(ExtractPenDataPoints(pd.get(), 0, 0, 3, out.data(), outDevice, 0), 1);
    EXPECT_EQ(out[1].x, 50);
    EXPECT_EQ((std::vector<uint8_t>(outDevice, outDevice + 6)),
              (std::vector<uint8_t>{1, 2, 9, 9, 3, 4}));
    ASSERT_EQ(ExtractPenDataPoints(pd.get(), 0, 1, 1, nullptr, nullptr, 1), 1);
    ASSERT_EQ(ExtractPenDataPoints(pd.get(), 0, 0, 2, out.data(), outDevice, 0), 1);
    EXPECT_EQ((std::vector<uint8_t>(outDevice, outDevice + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(out[1].x, 1);

    const PenDataOwner plain;
    add(plain.get(), line(0, 1), kPdPenDown);
    EXPECT_EQ(InsertPenData(pd.get(), plain.get(), kPdLast), kPdInvalid);  // flags differ
}

TEST(PenData, BufferTransferInPiecesRebuildsTheObject) {
    const PenDataOwner pd;
    add(pd.get(), line(0, 3), kPdPenDown);
    add(pd.get(), line(9, 2), kPdPenDown | kPdNewStroke);
    const auto whole = toBuffer(pd.get());

    // A 30-byte buffer takes the handle block and six body bytes; later pieces
    // need not hold a handle block.
    std::vector<uint8_t> piece(30);
    uint32_t state = 0;
    ASSERT_EQ(PenDataToBuffer(pd.get(), piece.data(), 30, &state), 6);
    EXPECT_EQ(state, 6u);
    std::vector<uint8_t> written(piece.begin(), piece.end());
    int n = 0;
    while ((n = PenDataToBuffer(pd.get(), piece.data(), 7, &state)) > 0) {
        written.insert(written.end(), piece.begin(), piece.begin() + n);
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(written, whole);

    // Read back in pieces of 7 body bytes after a first piece of 25.
    PenDataOwner rebuilt(0);
    uint32_t readState = 0;
    ASSERT_EQ(PenDataFromBuffer(rebuilt.out(), 0, whole.data(), 25, &readState), 1);
    for (size_t at = 25; at < whole.size(); at += 7) {
        const auto size = static_cast<uint32_t>(std::min<size_t>(7, whole.size() - at));
        ASSERT_GT(PenDataFromBuffer(rebuilt.out(), 0, whole.data() + at, size, &readState), 0);
    }
    EXPECT_EQ(readState, whole.size() - kPdHandleBlockBytes);
    EXPECT_EQ(toBuffer(rebuilt.get()), whole);
    EXPECT_EQ(PenDataFromBuffer(rebuilt.out(), 0, whole.data(), 7, &readState), kPdInvalid);
}

TEST(PenData, ShortOrForeignBuffersAreRefused) {
    const PenDataOwner pd;
    add(pd.get(), line(0, 3), kPdPenDown);
    auto whole = toBuffer(pd.get());
    std::vector<uint8_t> small(whole.size() - 1);
    EXPECT_EQ(PenDataToBuffer(pd.get(), small.data(), static_cast<uint32_t>(small.size()), nullptr),
              kPdInvalid);
    EXPECT_EQ(PenDataToBuffer(pd.get(), small.data(), 24, nullptr), kPdInvalid);

    HPENDATA read = 0;
    EXPECT_EQ(
        PenDataFromBuffer(&read, 0, whole.data(), static_cast<uint32_t>(whole.size() - 1), nullptr),
        kPdInvalid);  // the announced body runs past the buffer
    auto foreign = whole;
    foreign[0] = 'X';
    EXPECT_EQ(
        PenDataFromBuffer(&read, 0, foreign.data(), static_cast<uint32_t>(foreign.size()), nullptr),
        kPdInvalid);
    auto huge = whole;
    huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;
    uint32_t state = 0;
    EXPECT_EQ(PenDataFromBuffer(&read, 0, huge.data(), static_cast<uint32_t>(huge.size()), &state),
              kPdInvalid);
    EXPECT_EQ(read, 0);

    // A body whose counts do not fit its length is read but never walked.
    auto lying = whole;
    lying[kPdHandleBlockBytes + kPdHeaderBytes + 4] = 0xFF;  // the stroke's point count
    PenDataOwner odd(0);
    ASSERT_GT(
        PenDataFromBuffer(odd.out(), 0, lying.data(), static_cast<uint32_t>(lying.size()), nullptr),
        0);
    POINT point{};
    EXPECT_EQ(GetPointsFromPenData(odd.get(), 0, 0, 1, &point), 0);
    EXPECT_EQ(GetStrokeAttributes(odd.get(), 0, &point, 9), kPdUnreadable);
    EXPECT_EQ(DestroyPenData(12345), 0);
}

}  // namespace
}  // namespace zoq::rec::vorn
