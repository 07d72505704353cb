#include "recognition/penapi/PenData.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "recognition/penapi/Handles.h"
#include "recognition/runtime/Mem.h"

using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;

namespace zoq::rec::vorn {

namespace {

// ---- little-endian fields --------------------------------------------------------------

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t getS16(const uint8_t* p) {
    return static_cast<int16_t>(get16(p));
}
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Body header offsets.
enum : uint32_t {
    kHdVersion = 0,
    kHdSizeUsed = 2,
    kHdStrokes = 4,
    kHdPoints = 6,
    kHdLongest = 8,
    kHdBox = 10,
    kHdFlags = 18,
    kHdInkWidth = 20,
    kHdInkColor = 22,
};
// Stroke record offsets.
enum : uint32_t {
    kSrFlags = 0,
    kSrPoints = 4,
    kSrPenState = 8,
    kSrBox = 10,
    kSrTip = 18,
    kSrTime = 38,
    kSrTimeRest = 42,
    kSrUser = 44,
};
// Handle block offsets.
enum : uint32_t {
    kHbOptions = 8,
    kHbSeconds = 10,
    kHbMillis = 14,
    kHbLength = 16,
};
// Where the device-data size stands in the packed pen information.
constexpr uint32_t kPackedDeviceBytes = 18;

constexpr uint16_t kStrokeDown = 1;
constexpr uint16_t kStrokeSelected = 2;

// ---- boxes ---------------------------------------------------------------------------------

struct Box {
    int32_t left = 32767;
    int32_t top = 32767;
    int32_t right = -32768;
    int32_t bottom = -32768;

    void add(int32_t x, int32_t y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    void add(const Box& other) {
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
    static Box read(const uint8_t* p) {
        return Box{getS16(p), getS16(p + 2), getS16(p + 4), getS16(p + 6)};
    }
    void write(uint8_t* p) const {
        put16(p, static_cast<uint16_t>(left));
        put16(p + 2, static_cast<uint16_t>(top));
        put16(p + 4, static_cast<uint16_t>(right));
        put16(p + 6, static_cast<uint16_t>(bottom));
    }
};

// ---- the body ---------------------------------------------------------------------------

// A byte buffer in a heap of its own whose capacity stays at whole steps of
// 2048 bytes. A failed change leaves the contents as they were.
class PenBody {
public:
    PenBody() = default;
    ~PenBody() {
        if (heap_ != nullptr) {
            MemDestroyHeap(heap_);
        }
    }
    PenBody(const PenBody&) = delete;
    PenBody& operator=(const PenBody&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

    // Inserts n bytes at `at`, copied from `bytes` or zero.
    bool insert(uint32_t at, const uint8_t* bytes, uint32_t n) {
        if (at > size_ || n > kPdMaxBodyBytes - size_ || !reserve(size_ + n)) {
            return false;
        }
        std::memmove(data_ + at + n, data_ + at, size_ - at);
        if (bytes != nullptr) {
            std::memcpy(data_ + at, bytes, n);
        } else {
            std::memset(data_ + at, 0, n);
        }
        size_ += n;
        return true;
    }
    void erase(uint32_t at, uint32_t n) {
        n = std::min(n, size_ - std::min(at, size_));
        std::memmove(data_ + at, data_ + at + n, size_ - at - n);
        size_ -= n;
        const uint32_t fit = stepsFor(size_);
        if (capacity_ - fit >= kPdBodyStep) {
            if (void* moved = MemSubRealloc(heap_, data_, capacity_, fit); moved != nullptr) {
                data_ = static_cast<uint8_t*>(moved);
                capacity_ = fit;
            }
        }
    }
    bool assign(const uint8_t* bytes, uint32_t n) {
        if (!reserve(n)) {
            return false;
        }
        if (n != 0) {
            std::memcpy(data_, bytes, n);
        }
        size_ = n;
        return true;
    }

private:
    static uint32_t stepsFor(uint32_t length) {
        return std::max(kPdBodyStep, (length + kPdBodyStep - 1) / kPdBodyStep * kPdBodyStep);
    }
    bool reserve(uint32_t length) {
        if (length > kPdMaxBodyBytes) {
            return false;
        }
        const uint32_t wanted = stepsFor(length);
        if (wanted <= capacity_) {
            return true;
        }
        if (heap_ == nullptr && MemCreateHeap(&heap_, kPdBodyStep) != REC_SUCCESS) {
            return false;
        }
        void* moved = data_ == nullptr ? MemSubAlloc(heap_, wanted)
                                       : MemSubRealloc(heap_, data_, capacity_, wanted);
        if (moved == nullptr) {
            return false;
        }
        data_ = static_cast<uint8_t*>(moved);
        capacity_ = wanted;
        return true;
    }

    MemHeap* heap_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

struct PenDataRecord : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::penData;
    std::array<uint8_t, kPdHandleBlockBytes> block{};
    PenBody body;
    uint32_t transferLength = 0;  // the body length a buffer announced

    bool signed_() const { return std::memcmp(block.data(), "HPEN", 4) == 0; }
    uint16_t options() const { return get16(block.data() + kHbOptions); }
    void syncLength() { put32(block.data() + kHbLength, body.size()); }
};

PenDataRecord* penData(HPENDATA handle) {
    PenDataRecord* record = handleOf<PenDataRecord>(handle);
    return record != nullptr && record->signed_() ? record : nullptr;
}

// ---- the body's layout ---------------------------------------------------------------------

struct Stroke {
    uint32_t offset;  // of the record; the points follow it, then the device data
    uint32_t points;
};

struct Layout {
    uint16_t flags = 0;
    uint32_t strokesAt = 0;
    uint32_t deviceBytes = 0;  // per point
    std::vector<Stroke> strokes;

    uint32_t pointsAt(const Stroke& s) const { return s.offset + kPdStrokeBytes; }
    uint32_t deviceAt(const Stroke& s) const { return pointsAt(s) + 4 * s.points; }
    uint32_t bytesOf(const Stroke& s) const {
        return kPdStrokeBytes + s.points * (4 + deviceBytes);
    }
    uint32_t end() const {
        return strokes.empty() ? strokesAt : strokes.back().offset + bytesOf(strokes.back());
    }
    // Where stroke `index` begins (the end for one past the last).
    uint32_t offsetOf(uint32_t index) const {
        return index < strokes.size() ? strokes[index].offset : end();
    }
};

// Reads the header and walks the strokes; a body whose counts do not fit its
// length is unreadable.
std::optional<Layout> layoutOf(const PenBody& body) {
    const uint8_t* b = body.data();
    if (body.size() < kPdHeaderBytes) {
        return std::nullopt;
    }
    Layout layout;
    layout.flags = get16(b + kHdFlags);
    const bool penInfo = (layout.flags & kPdNoPenInfo) == 0;
    layout.strokesAt = kPdHeaderBytes + (penInfo ? kPdPenInfoBytes : 0);
    if (body.size() < layout.strokesAt) {
        return std::nullopt;
    }
    if (penInfo && (layout.flags & kPdNoDeviceData) == 0) {
        layout.deviceBytes = get16(b + kPdHeaderBytes + kPackedDeviceBytes);
    }
    const uint32_t count = get16(b + kHdStrokes);
    uint64_t at = layout.strokesAt;
    layout.strokes.reserve(std::min<uint32_t>(count, body.size() / kPdStrokeBytes));
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kPdStrokeBytes > body.size()) {
            return std::nullopt;
        }
        const uint32_t points = get32(b + at + kSrPoints);
        const uint64_t bytes = kPdStrokeBytes + uint64_t{points} * (4 + layout.deviceBytes);
        if (at + bytes > body.size()) {
            return std::nullopt;
        }
        layout.strokes.push_back(Stroke{static_cast<uint32_t>(at), points});
        at += bytes;
    }
    if (at != body.size()) {
        return std::nullopt;
    }
    return layout;
}

Box strokeBox(const PenBody& body, const Layout& layout, const Stroke& s) {
    Box box;
    const uint8_t* p = body.data() + layout.pointsAt(s);
    for (uint32_t i = 0; i < s.points; ++i, p += 4) {
        box.add(getS16(p), getS16(p + 2));
    }
    return box;
}

void setSizeUsed(PenDataRecord& pd) {
    put16(pd.body.data() + kHdSizeUsed, std::min<uint32_t>(pd.body.size(), 65535));
    pd.syncLength();
}

// Recounts points, the longest stroke and the box from `strokes` strokes.
bool recomputeHeader(PenDataRecord& pd, uint32_t strokes) {
    put16(pd.body.data() + kHdStrokes, strokes);
    const auto layout = layoutOf(pd.body);
    if (!layout) {
        return false;
    }
    uint32_t points = 0;
    uint32_t longest = 0;
    Box box;
    for (const Stroke& s : layout->strokes) {
        points += s.points;
        longest = std::max(longest, s.points);
        box.add(strokeBox(pd.body, *layout, s));
    }
    uint8_t* h = pd.body.data();
    put16(h + kHdPoints, std::min<uint32_t>(points, 65535));
    put16(h + kHdLongest, std::min<uint32_t>(longest, 65535));
    box.write(h + kHdBox);
    setSizeUsed(pd);
    return true;
}

// Counts `added` more points, of which the longest stroke now has `strokePoints`.
void addToHeader(PenDataRecord& pd, uint32_t added, uint32_t strokePoints, const Box& box,
                 uint32_t newStrokes) {
    uint8_t* h = pd.body.data();
    put16(h + kHdStrokes, get16(h + kHdStrokes) + newStrokes);
    put16(h + kHdPoints, get16(h + kHdPoints) + added);
    put16(h + kHdLongest, std::max<uint32_t>(get16(h + kHdLongest), strokePoints));
    Box total = Box::read(h + kHdBox);
    total.add(box);
    total.write(h + kHdBox);
    setSizeUsed(pd);
}

// The header counts are 16-bit: refuse what would overflow them.
bool roomFor(const PenBody& body, uint32_t points, uint32_t strokes, uint32_t strokePoints) {
    const uint8_t* h = body.data();
    return uint64_t{get16(h + kHdPoints)} + points <= 65535 &&
           uint64_t{get16(h + kHdStrokes)} + strokes < kPdLast && strokePoints <= 65535;
}

// Points as stored: 16-bit, truncated.
std::vector<uint8_t> packPoints(const POINT* points, uint32_t count, Box* box) {
    std::vector<uint8_t> bytes(size_t{count} * 4);
    for (uint32_t i = 0; i < count; ++i) {
        put16(&bytes[size_t{i} * 4], static_cast<uint16_t>(points[i].x));
        put16(&bytes[size_t{i} * 4 + 2], static_cast<uint16_t>(points[i].y));
        box->add(static_cast<int16_t>(points[i].x), static_cast<int16_t>(points[i].y));
    }
    return bytes;
}

std::array<uint8_t, kPdStrokeBytes> strokeRecord(const PenBody& body, const STROKEINFO& info,
                                                 uint32_t points, const Box& box) {
    std::array<uint8_t, kPdStrokeBytes> r{};
    const uint8_t* h = body.data();
    put16(&r[kSrFlags], (info.wPdk & kPdPenDown) != 0 ? kStrokeDown : 0);
    put32(&r[kSrPoints], points);
    put16(&r[kSrPenState], info.wPdk & 0xFFFF);
    box.write(&r[kSrBox]);
    put32(&r[kSrTip], sizeof(PENTIP));
    r[kSrTip + 5] = static_cast<uint8_t>(getS16(h + kHdInkWidth));
    r[kSrTip + 7] = 255;
    put32(&r[kSrTip + 8], get32(h + kHdInkColor));
    put32(&r[kSrTime], info.dwTick / 100);
    put16(&r[kSrTimeRest], info.dwTick % 100);
    return r;
}

// Inserts a whole stroke before `index` (the strokes' count: append).
int insertStroke(PenDataRecord& pd, const Layout& layout, uint32_t index, const POINT* points,
                 const void* deviceData, const STROKEINFO& info) {
    const uint32_t count = info.cPnt;
    if (!roomFor(pd.body, count, 1, count)) {
        return kPdNoMemory;
    }
    Box box;
    std::vector<uint8_t> bytes;
    try {
        const auto packed = packPoints(points, count, &box);
        const auto record = strokeRecord(pd.body, info, count, box);
        bytes.assign(record.begin(), record.end());
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        const auto* device = static_cast<const uint8_t*>(deviceData);
        if (layout.deviceBytes != 0) {
            bytes.insert(bytes.end(), device, device + size_t{count} * layout.deviceBytes);
        }
    } catch (const std::bad_alloc&) {
        return kPdNoMemory;
    }
    if (bytes.size() > kPdMaxBodyBytes || !pd.body.insert(layout.offsetOf(index), bytes.data(),
                                                          static_cast<uint32_t>(bytes.size()))) {
        return kPdNoMemory;
    }
    addToHeader(pd, count, count, box, 1);
    return kPdOk;
}

// Inserts points (and their device data) before point `at` of a stroke.
int insertPoints(PenDataRecord& pd, const Layout& layout, const Stroke& s, uint32_t at,
                 uint32_t count, const POINT* points, const void* deviceData) {
    if (!roomFor(pd.body, count, 0, s.points + count)) {
        return kPdNoMemory;
    }
    Box box;
    std::vector<uint8_t> packed;
    try {
        packed = packPoints(points, count, &box);
    } catch (const std::bad_alloc&) {
        return kPdNoMemory;
    }
    const uint64_t deviceBytes = uint64_t{count} * layout.deviceBytes;
    if (packed.size() + deviceBytes > kPdMaxBodyBytes - pd.body.size()) {
        return kPdNoMemory;
    }
    // Device data first, at its matching place, so the point offsets stay put.
    const uint32_t deviceAt = layout.deviceAt(s) + at * layout.deviceBytes;
    if (deviceBytes != 0 && !pd.body.insert(deviceAt, static_cast<const uint8_t*>(deviceData),
                                            static_cast<uint32_t>(deviceBytes))) {
        return kPdNoMemory;
    }
    if (!pd.body.insert(layout.pointsAt(s) + at * 4, packed.data(),
                        static_cast<uint32_t>(packed.size()))) {
        pd.body.erase(deviceAt, static_cast<uint32_t>(deviceBytes));
        return kPdNoMemory;
    }
    uint8_t* r = pd.body.data() + s.offset;
    const uint32_t total = s.points + count;
    put32(r + kSrPoints, total);
    Box strokeBox = s.points != 0 ? Box::read(r + kSrBox) : Box{};
    strokeBox.add(box);
    strokeBox.write(r + kSrBox);
    addToHeader(pd, count, total, box, 0);
    return kPdOk;
}

// Resolves a stroke index (kPdLast: the last stroke).
std::optional<uint32_t> strokeIndex(const Layout& layout, uint32_t index) {
    if (layout.strokes.empty()) {
        return std::nullopt;
    }
    if (index == kPdLast) {
        return static_cast<uint32_t>(layout.strokes.size() - 1);
    }
    return index < layout.strokes.size() ? std::optional(index) : std::nullopt;
}

uint32_t userValueBytes(uint16_t options) {
    switch (options & 0x0300) {
        case 0x0100:
            return 1;
        case 0x0200:
            return 2;
        case 0x0300:
            return 4;
        default:
            return 0;
    }
}

uint32_t ticks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

HPENDATA adopt(std::unique_ptr<PenDataRecord> record) {
    record->syncLength();
    return adoptHandle(std::move(record), HandleKind::penData);
}

void packPenInfo(const PENINFO& info, uint8_t* out) {
    uint8_t* p = out;
    for (int i = 0; i < 35; ++i) {
        if (i == 6) {
            put32(p, static_cast<uint32_t>(info.field[i]));
            p += 4;
        } else {
            put16(p, static_cast<uint16_t>(info.field[i]));
            p += 2;
        }
    }
}

void unpackPenInfo(const uint8_t* in, PENINFO* info) {
    const uint8_t* p = in;
    for (int i = 0; i < 35; ++i) {
        if (i == 6) {
            info->field[i] = static_cast<int32_t>(get32(p));
            p += 4;
            continue;
        }
        const bool isSigned = i == 4 || i == 5 || i == 7 || i == 8;
        info->field[i] = isSigned ? getS16(p) : get16(p);
        p += 2;
    }
}

// The object and its readable layout, or the failure to report.
struct Opened {
    PenDataRecord* pd = nullptr;
    std::optional<Layout> layout;
};
Opened open(HPENDATA handle) {
    Opened o;
    o.pd = penData(handle);
    if (o.pd != nullptr) {
        o.layout = layoutOf(o.pd->body);
    }
    return o;
}

}  // namespace
}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

HPENDATA CreatePenDataEx(const PENINFO* info, uint32_t scale, uint16_t options, uint32_t) {
    if (scale != 2) {
        return 0;
    }
    auto record = std::make_unique<PenDataRecord>();
    std::memcpy(record->block.data(), "HPEN", 4);
    put16(record->block.data() + 4, 1);
    put16(record->block.data() + kHbOptions, options);
    put32(record->block.data() + kHbSeconds, static_cast<uint32_t>(std::time(nullptr)));
    put16(record->block.data() + kHbMillis, ticks() % 1000);
    const uint32_t length = kPdHeaderBytes + (info != nullptr ? kPdPenInfoBytes : 0);
    if (!record->body.insert(0, nullptr, length)) {
        return 0;
    }
    uint8_t* h = record->body.data();
    put16(h + kHdVersion, 2);
    put16(h + kHdSizeUsed, length);
    Box{}.write(h + kHdBox);
    put16(h + kHdFlags, info != nullptr ? kPdNewFlags & ~kPdNoPenInfo : kPdNewFlags);
    put16(h + kHdInkWidth, 1);
    if (info != nullptr) {
        packPenInfo(*info, h + kPdHeaderBytes);
    }
    return adopt(std::move(record));
}

int DestroyPenData(HPENDATA data) {
    return penData(data) != nullptr && destroyHandle(data) ? 1 : 0;
}

HPENDATA DuplicatePenData(HPENDATA data, uint32_t) {
    const PenDataRecord* pd = penData(data);
    if (pd == nullptr) {
        return 0;
    }
    auto copy = std::make_unique<PenDataRecord>();
    copy->block = pd->block;
    copy->transferLength = pd->transferLength;
    if (!copy->body.assign(pd->body.data(), pd->body.size())) {
        return 0;
    }
    return adopt(std::move(copy));
}

HPENDATA AddPointsPenData(HPENDATA data, const POINT* points, const void* deviceData,
                          const STROKEINFO* info) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout || info == nullptr || (info->cPnt != 0 && points == nullptr)) {
        return 0;
    }
    const bool newStroke = (info->wPdk & kPdNewStroke) != 0;
    if ((layout->flags & kPdDropEmpty) != 0 && info->cPnt == 0 && !newStroke) {
        return data;
    }
    if (layout->deviceBytes != 0 && info->cPnt != 0 && deviceData == nullptr) {
        return 0;
    }
    if ((layout->flags & kPdDropPenUp) != 0 && (info->wPdk & kPdPenDown) == 0) {
        return data;
    }
    if (!layout->strokes.empty() && !newStroke) {
        const Stroke& last = layout->strokes.back();
        const uint32_t state = get16(pd->body.data() + last.offset + kSrPenState);
        if ((state & kPdStateBits) == (info->wPdk & kPdStateBits)) {
            if (info->cPnt == 0) {
                return data;
            }
            return insertPoints(*pd, *layout, last, last.points, info->cPnt, points, deviceData) ==
                           kPdOk
                       ? data
                       : 0;
        }
    }
    return insertStroke(*pd, *layout, static_cast<uint32_t>(layout->strokes.size()), points,
                        deviceData, *info) == kPdOk
               ? data
               : 0;
}

int InsertPenDataStroke(HPENDATA data, uint32_t stroke, const POINT* points, const void* deviceData,
                        const STROKEINFO* info) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout || info == nullptr || (info->cPnt != 0 && points == nullptr)) {
        return kPdInvalid;
    }
    if (((layout->flags & kPdDropEmpty) != 0 && info->cPnt == 0) ||
        ((layout->flags & kPdDropPenUp) != 0 && (info->wPdk & kPdPenDown) == 0)) {
        return kPdInvalid;
    }
    if (layout->deviceBytes != 0 && info->cPnt != 0 && deviceData == nullptr) {
        return kPdDeviceData;
    }
    const auto count = static_cast<uint32_t>(layout->strokes.size());
    if (stroke == kPdLast) {
        stroke = count;
    }
    if (stroke > count) {
        return kPdStrokeRange;
    }
    return insertStroke(*pd, *layout, stroke, points, deviceData, *info);
}

int InsertPenDataPoints(HPENDATA data, uint32_t stroke, uint32_t point, uint32_t count,
                        const POINT* points, const void* deviceData) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout || (count != 0 && points == nullptr)) {
        return kPdInvalid;
    }
    const auto index = strokeIndex(*layout, stroke);
    if (!index) {
        return kPdStrokeRange;
    }
    const Stroke& s = layout->strokes[*index];
    if (point == kPdLast) {
        point = s.points;
    }
    if (point > s.points) {
        return kPdPointRange;
    }
    if (count == 0) {
        return kPdOk;
    }
    if (layout->deviceBytes != 0 && deviceData == nullptr) {
        return kPdDeviceData;
    }
    return insertPoints(*pd, *layout, s, point, count, points, deviceData);
}

int InsertPenData(HPENDATA destination, HPENDATA source, uint32_t stroke) {
    auto [to, toLayout] = open(destination);
    auto [from, fromLayout] = open(source);
    if (to == nullptr || from == nullptr || !toLayout || !fromLayout || to == from) {
        return kPdInvalid;
    }
    const uint8_t* th = to->body.data();
    const uint8_t* fh = from->body.data();
    if (get16(th + kHdVersion) != get16(fh + kHdVersion)) {
        return kPdVersion;
    }
    if (toLayout->flags != fromLayout->flags || fromLayout->strokes.empty() ||
        get16(fh + kHdPoints) == 0) {
        return kPdInvalid;
    }
    if (toLayout->deviceBytes != fromLayout->deviceBytes) {
        return kPdDeviceData;
    }
    const auto count = static_cast<uint32_t>(toLayout->strokes.size());
    if (stroke == kPdLast) {
        stroke = count;
    }
    if (stroke > count) {
        return kPdStrokeRange;
    }
    const auto strokes = static_cast<uint32_t>(fromLayout->strokes.size());
    uint32_t points = 0;
    for (const Stroke& s : fromLayout->strokes) {
        points += s.points;
    }
    if (!roomFor(to->body, points, strokes, 0)) {
        return kPdNoMemory;
    }
    const uint32_t first = fromLayout->strokesAt;
    if (!to->body.insert(toLayout->offsetOf(stroke), from->body.data() + first,
                         from->body.size() - first)) {
        return kPdNoMemory;
    }
    return recomputeHeader(*to, count + strokes) ? kPdOk : kPdUnreadable;
}

int RemovePenDataStrokes(HPENDATA data, uint32_t first, uint32_t count) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout) {
        return kPdInvalid;
    }
    const auto index = strokeIndex(*layout, first);
    if (!index) {
        return kPdStrokeRange;
    }
    if (count == 0) {
        return kPdInvalid;
    }
    const auto total = static_cast<uint32_t>(layout->strokes.size());
    const uint32_t last = count == kPdLast ? total : std::min(total, *index + count);
    const uint32_t from = layout->offsetOf(*index);
    pd->body.erase(from, layout->offsetOf(last) - from);
    return recomputeHeader(*pd, total - (last - *index)) ? kPdOk : kPdNoMemory;
}

int ExtractPenDataPoints(HPENDATA data, uint32_t stroke, uint32_t first, uint32_t count,
                         POINT* points, void* deviceData, uint32_t options) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout) {
        return kPdInvalid;
    }
    const auto index = strokeIndex(*layout, stroke);
    if (!index) {
        return kPdStrokeRange;
    }
    const Stroke s = layout->strokes[*index];
    if (s.points == 0 || first >= s.points) {
        return kPdPointRange;
    }
    count = std::min(count, s.points - first);
    const uint8_t* p = pd->body.data() + layout->pointsAt(s) + size_t{first} * 4;
    if (points != nullptr) {
        for (uint32_t i = 0; i < count; ++i, p += 4) {
            points[i] = POINT{getS16(p), getS16(p + 2)};
        }
    }
    const uint32_t deviceAt = layout->deviceAt(s) + first * layout->deviceBytes;
    const uint32_t deviceBytes = count * layout->deviceBytes;
    if (deviceData != nullptr && deviceBytes != 0) {
        std::memcpy(deviceData, pd->body.data() + deviceAt, deviceBytes);
    }
    if ((options & 1) == 0) {
        return kPdOk;
    }
    pd->body.erase(deviceAt, deviceBytes);
    pd->body.erase(layout->pointsAt(s) + first * 4, count * 4);
    uint8_t* r = pd->body.data() + s.offset;
    const Stroke left{s.offset, s.points - count};
    put32(r + kSrPoints, left.points);
    strokeBox(pd->body, *layout, left).write(r + kSrBox);
    return recomputeHeader(*pd, static_cast<uint32_t>(layout->strokes.size())) ? kPdOk
                                                                               : kPdNoMemory;
}

int GetPointsFromPenData(HPENDATA data, uint32_t stroke, uint32_t first, uint32_t count,
                         POINT* points) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout || points == nullptr || layout->strokes.empty()) {
        return 0;
    }
    const Stroke& s = layout->strokes[std::min<size_t>(stroke, layout->strokes.size() - 1)];
    if (s.points == 0) {
        return 0;
    }
    if (first >= s.points) {
        first = s.points - 1;
        count = 1;
    }
    if (count > s.points - first) {
        return 0;
    }
    const uint8_t* p = pd->body.data() + layout->pointsAt(s) + size_t{first} * 4;
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        points[i] = POINT{getS16(p), getS16(p + 2)};
    }
    return 1;
}

int GetPenDataInfo(HPENDATA data, PENDATAHEADER* header, PENINFO* info, uint32_t) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout) {
        return 0;
    }
    const uint8_t* h = pd->body.data();
    if (info != nullptr) {
        if ((layout->flags & kPdNoPenInfo) != 0) {
            return 0;
        }
        unpackPenInfo(h + kPdHeaderBytes, info);
    }
    if (header != nullptr) {
        *header =
            PENDATAHEADER{get16(h + kHdVersion),   get16(h + kHdSizeUsed),
                          get16(h + kHdStrokes),   get16(h + kHdPoints),
                          get16(h + kHdLongest),   getS16(h + kHdBox),
                          getS16(h + kHdBox + 2),  getS16(h + kHdBox + 4),
                          getS16(h + kHdBox + 6),  get16(h + kHdFlags),
                          getS16(h + kHdInkWidth), static_cast<int32_t>(get32(h + kHdInkColor))};
    }
    return 1;
}

int GetPenDataAttributes(HPENDATA data, void* buffer, uint32_t option) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout) {
        return kPdInvalid;
    }
    const uint8_t* h = pd->body.data();
    auto* out = static_cast<int32_t*>(buffer);
    switch (option) {
        case 1:
            return get16(h + kHdLongest);
        case 2:
            return get16(h + kHdPoints);
        case 4:
            return (layout->flags & kPdNoPenInfo) != 0
                       ? kPdInvalid
                       : getS16(h + kPdHeaderBytes + ptrdiff_t{2} * kPenInfoSamplingRate);
        case 5:
        case 6:
            if (out == nullptr) {
                return kPdInvalid;
            }
            for (int i = 0; i < 4; ++i) {
                out[i] = getS16(h + kHdBox + ptrdiff_t{2} * i);
            }
            return 1;
        case 7:
            if (out == nullptr) {
                return kPdInvalid;
            }
            out[0] = static_cast<int32_t>(pd->body.size());
            return 1;
        case 8:
            return get16(h + kHdStrokes);
        case 9:
            if (out == nullptr) {
                return kPdInvalid;
            }
            out[0] = static_cast<int32_t>(get32(pd->block.data() + kHbSeconds));
            out[1] = get16(pd->block.data() + kHbMillis);
            return 1;
        case 10:
            return static_cast<int>(userValueBytes(pd->options()));
        case 11:
            return get16(h + kHdVersion);
        default:
            return layout->flags;
    }
}

namespace {

// The stroke record a stroke attribute call works on, or its failure.
int strokeFor(HPENDATA data, uint32_t stroke, PenDataRecord** pd, uint8_t** record) {
    *pd = penData(data);
    if (*pd == nullptr) {
        return kPdInvalid;
    }
    const auto layout = layoutOf((*pd)->body);
    if (!layout) {
        return kPdUnreadable;
    }
    if (stroke >= layout->strokes.size()) {
        return kPdStrokeRange;
    }
    *record = (*pd)->body.data() + layout->strokes[stroke].offset;
    return kPdOk;
}

}  // namespace

int GetStrokeAttributes(HPENDATA data, uint32_t stroke, void* buffer, uint32_t option) {
    PenDataRecord* pd = nullptr;
    uint8_t* r = nullptr;
    if (const int status = strokeFor(data, stroke, &pd, &r); status != kPdOk) {
        return status;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const bool fills = option == 1 || option == 2 || option == 3 || option == 4 || option == 5 ||
                       option == 6 || option == 9;
    if (fills && out == nullptr) {
        return kPdInvalid;
    }
    switch (option) {
        case 1:
        case 2:
            std::memcpy(out, r + kSrTip, sizeof(PENTIP));
            return 1;
        case 3:
        case 4: {
            const uint32_t size = userValueBytes(pd->options());
            if (size == 0) {
                return kPdInvalid;
            }
            std::memcpy(out, r + kSrUser, size);
            return static_cast<int>(size);
        }
        case 5: {
            const int32_t time[2] = {static_cast<int32_t>(get32(r + kSrTime)),
                                     get16(r + kSrTimeRest)};
            std::memcpy(out, time, sizeof time);
            return 1;
        }
        case 6: {
            const uint32_t points = get32(r + kSrPoints);
            const uint32_t value = (points & 0xFFFF) | ((8 * points) << 16);
            std::memcpy(out, &value, sizeof value);
            return 1;
        }
        case 7:
            return (get16(r + kSrFlags) & kStrokeSelected) != 0 ? 1 : 0;
        case 8:
            return (get16(r + kSrPenState) & kPdPenDown) != 0 ? 1 : 0;
        case 9: {
            const Box box = Box::read(r + kSrBox);
            const int32_t values[4] = {box.left, box.top, box.right, box.bottom};
            std::memcpy(out, values, sizeof values);
            return 1;
        }
        default:
            return kPdInvalid;
    }
}

int SetStrokeAttributes(HPENDATA data, uint32_t stroke, const void* buffer, uint32_t option) {
    PenDataRecord* pd = nullptr;
    uint8_t* r = nullptr;
    if (const int status = strokeFor(data, stroke, &pd, &r); status != kPdOk) {
        return status;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    const bool reads = option == 1 || option == 2 || option == 3 || option == 4 || option == 5;
    if (reads && in == nullptr) {
        return kPdInvalid;
    }
    switch (option) {
        case 1:
        case 2:
            std::memcpy(r + kSrTip, in, sizeof(PENTIP));
            return 1;
        case 3:
        case 4: {
            const uint32_t size = userValueBytes(pd->options());
            if (size == 0) {
                return kPdInvalid;
            }
            std::memcpy(r + kSrUser, in, size);
            return 1;
        }
        case 5: {
            int32_t time[2];
            std::memcpy(time, in, sizeof time);
            put32(r + kSrTime, static_cast<uint32_t>(time[0]));
            put16(r + kSrTimeRest, static_cast<uint32_t>(time[1]));
            return 1;
        }
        case 6: {
            const uint16_t flags = get16(r + kSrFlags);
            put16(r + kSrFlags, in != nullptr ? flags | kStrokeSelected : flags & ~kStrokeSelected);
            return 1;
        }
        case 7: {
            const uint16_t state = get16(r + kSrPenState);
            const uint16_t flags = get16(r + kSrFlags);
            put16(r + kSrPenState, in != nullptr ? state | kPdPenDown : state & ~kPdPenDown);
            put16(r + kSrFlags, in != nullptr ? flags | kStrokeDown : flags & ~kStrokeDown);
            return recomputeHeader(*pd, get16(pd->body.data() + kHdStrokes)) ? 1 : kPdUnreadable;
        }
        default:
            return kPdInvalid;
    }
}

int OffsetPenData(HPENDATA data, int32_t dx, int32_t dy) {
    auto [pd, layout] = open(data);
    if (pd == nullptr || !layout) {
        return 0;
    }
    const auto move = [&](uint8_t* p) {
        put16(p, static_cast<uint16_t>(getS16(p) + dx));
        put16(p + 2, static_cast<uint16_t>(getS16(p + 2) + dy));
    };
    for (const Stroke& s : layout->strokes) {
        uint8_t* p = pd->body.data() + layout->pointsAt(s);
        for (uint32_t i = 0; i < s.points; ++i, p += 4) {
            move(p);
        }
        uint8_t* box = pd->body.data() + s.offset + kSrBox;
        move(box);
        move(box + 4);
    }
    uint8_t* h = pd->body.data();
    if (get16(h + kHdPoints) != 0) {
        move(h + kHdBox);
        move(h + kHdBox + 4);
    }
    return 1;
}

int PenDataToBuffer(HPENDATA data, uint8_t* buffer, uint32_t size, uint32_t* state) {
    // Only a piece that carries the handle block needs room for it.
    const bool first = state == nullptr || *state == 0;
    if (buffer == nullptr || size == 0 || (first && size <= kPdHandleBlockBytes)) {
        return kPdInvalid;
    }
    PenDataRecord* pd = penData(data);
    if (pd == nullptr) {
        return kPdUnreadable;
    }
    pd->syncLength();
    const uint32_t length = pd->body.size();
    const auto writeBlock = [&] {
        std::memcpy(buffer, pd->block.data(), kPdHandleBlockBytes);
        put32(buffer + 20, 0);
    };
    if (state == nullptr) {
        if (size - kPdHandleBlockBytes < length) {
            return kPdInvalid;
        }
        writeBlock();
        std::memcpy(buffer + kPdHandleBlockBytes, pd->body.data(), length);
        return static_cast<int>(kPdHandleBlockBytes + length);
    }
    uint32_t at = 0;
    if (*state == 0) {
        writeBlock();
        at = kPdHandleBlockBytes;
    }
    if (*state >= length) {
        return 0;
    }
    const uint32_t n = std::min(size - at, length - *state);
    std::memcpy(buffer + at, pd->body.data() + *state, n);
    *state += n;
    return static_cast<int>(n);
}

int PenDataFromBuffer(HPENDATA* data, uint32_t memoryFlags, const uint8_t* buffer, uint32_t size,
                      uint32_t* state) {
    (void)memoryFlags;
    const bool first = state == nullptr || *state == 0;
    if (data == nullptr || buffer == nullptr || size == 0 ||
        (first && size <= kPdHandleBlockBytes)) {
        return kPdInvalid;
    }
    if (first) {
        if (*data != 0 || std::memcmp(buffer, "HPEN", 4) != 0) {
            return kPdInvalid;
        }
        const uint32_t length = get32(buffer + kHbLength);
        const uint32_t available = size - kPdHandleBlockBytes;
        if (length > kPdMaxBodyBytes || (state == nullptr && available < length)) {
            return kPdInvalid;
        }
        auto record = std::make_unique<PenDataRecord>();
        std::memcpy(record->block.data(), buffer, kPdHandleBlockBytes);
        put32(record->block.data() + 20, 0);
        record->transferLength = length;
        const uint32_t n = std::min(available, length);
        if (!record->body.assign(buffer + kPdHandleBlockBytes, n)) {
            return kPdNoMemory;
        }
        *data = adoptHandle(std::move(record), HandleKind::penData);
        if (state != nullptr) {
            *state = n;
        }
        return static_cast<int>(n);
    }
    PenDataRecord* pd = penData(*data);
    if (pd == nullptr || *state >= pd->transferLength || pd->body.size() >= pd->transferLength) {
        return kPdInvalid;
    }
    const uint32_t n = std::min(size, pd->transferLength - pd->body.size());
    if (!pd->body.insert(pd->body.size(), buffer, n)) {
        return kPdNoMemory;
    }
    *state += n;
    return static_cast<int>(n);
}
