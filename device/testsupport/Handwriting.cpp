/*
 * Writes synthetic pen input as upload bytes: page setup, page table, then strokes page by page.
 * All variation comes from one seeded generator per upload, so adding, dropping or reordering a
 * single draw changes everything after it. A running clock in seconds stamps the events and moves
 * on with each stroke.
 */
#include "device/testsupport/Handwriting.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Stroke.h"

namespace kxtest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A letter page in device units (1/100 cm), and the writing area inside it.
constexpr std::int32_t kPageWidth = 2159;
constexpr std::int32_t kPageHeight = 2794;
// The page size divided by this gives 8.5 by 11 inches.
constexpr std::int32_t kResolution = 254;  // device units per inch
constexpr std::uint8_t kUpright = 1;       // the notepad held the usual way up
constexpr std::int32_t kMargin = 200;
constexpr std::int32_t kLineHeight = 120;
constexpr int kLinesPerPage = 6;

// Big-endian; a field wider than 8 bytes gets leading zeros.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        // Shifting a 64-bit value by 64 or more is undefined, so those bytes are written as zeros;
        // the 18-byte field starts at shift 136.
        out.push_back(shift >= 64 ? 0 : static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// An event header and its time; the first header's prefix names format 3.
void event(Bytes& out, Lumora::DeviceEvents::Code code, std::int64_t seconds) {
    // Emptiness marks the first event, so the buffer must start empty and pageSetup must run
    // before the other events.
    put(out, out.empty() ? 3 : 0, 4);
    put(out, code, 1);
    put(out, static_cast<std::uint64_t>(seconds * 1000), 8);
}

void pageSetup(Bytes& out, std::int64_t seconds) {
    event(out, Lumora::DeviceEvents::start3, seconds);
    put(out, 0, 6);
    put(out, kPageWidth, 4);
    put(out, kPageHeight, 4);
    put(out, kResolution, 4);
    put(out, kUpright, 1);
    put(out, 0, 18);  // margins
}

// Which notepad folder each page is filed under: none (0) for every page.
void pageTable(Bytes& out, std::int64_t seconds) {
    event(out, Lumora::DeviceEvents::pageTable, seconds);
    put(out, Lumora::DeviceEvents::pageTableLength, 1);
    out.insert(out.end(), Lumora::DeviceEvents::pageTableLength, 0);
}

class Pen {
public:
    explicit Pen(std::uint32_t seed) : random_(seed) {}

    // A whole number in [low, high].
    std::int32_t between(std::int32_t low, std::int32_t high) {
        // Plain modulo is used because std::uniform_int_distribution may give different numbers in
        // each standard library, while mt19937's sequence is fixed. For [-10, 10] the span is 21,
        // so a raw 50 gives 8 and the result is -2. low must not exceed high.
        return low +
               static_cast<std::int32_t>(random_() % static_cast<std::uint32_t>(high - low + 1));
    }

    // One stroke from (x, y): a run of loops whose size, slant and pace vary,
    // moving right as a letter group does. Points in device units.
    Lumora::Stroke stroke(std::int32_t x, std::int32_t y, std::int64_t seconds) {
        const std::int32_t count = between(12, 70);
        const double radius = between(8, 30);
        const double advance = between(2, 6);
        // Radians per point: at 0.20 to 0.45 a full loop takes about 31 down to 14 points.
        const double pace = between(20, 45) / 100.0;
        const double slant = between(-20, 20) / 100.0;
        const double phase = between(0, 628) / 100.0;
        std::vector<float> xs;
        std::vector<float> ys;
        for (std::int32_t i = 0; i < count; ++i) {
            const double t = phase + i * pace;
            const double dy = radius * std::sin(t);
            const double px = x + i * advance + radius * 0.6 * std::cos(t) + slant * dy;
            // y grows down the page, so a positive dy is subtracted to move the pen up.
            const double py = y - dy;
            xs.push_back(Lumora::CoordinateTransform::deviceToCm(static_cast<std::int32_t>(
                std::clamp(std::lround(px), 0L, static_cast<long>(kPageWidth)))));
            ys.push_back(Lumora::CoordinateTransform::deviceToCm(static_cast<std::int32_t>(
                std::clamp(std::lround(py), 0L, static_cast<long>(kPageHeight)))));
        }
        return Lumora::Stroke(seconds, xs.data(), ys.data(), count);
    }

private:
    std::mt19937 random_;
};

void strokeEvent(Bytes& out, Lumora::HuffmanDeviceCodec& codec, const Lumora::Stroke& stroke) {
    const Lumora::Bytes data = codec.encode(stroke);
    event(out, Lumora::DeviceEvents::stroke, stroke.getTimestamp());
    // The length also counts the two-byte point count after the data: 100 encoded bytes are
    // announced as 102.
    put(out, data.length() + 2, 2);
    out.insert(out.end(), data.data(), data.data() + data.length());
    put(out, static_cast<std::uint64_t>(stroke.pointCount()), 2);
}

}  // namespace

std::vector<std::uint8_t> generateHandwriting(const Handwriting& what) {
    Pen pen(what.seed);
    Lumora::HuffmanDeviceCodec codec;
    Bytes out;
    std::int64_t seconds = what.startSeconds;
    pageSetup(out, seconds);
    pageTable(out, seconds);
    for (std::int32_t page = what.firstPage; page < what.firstPage + what.pages; ++page) {
        event(out, Lumora::DeviceEvents::page, seconds);
        put(out, static_cast<std::uint64_t>(page), 4);
        const int lines = pen.between(2, kLinesPerPage);
        for (int line = 0; line < lines; ++line) {
            // Baselines run from 320 for the first line to 920 for a sixth.
            const std::int32_t y = kMargin + kLineHeight * (line + 1);
            std::int32_t x = kMargin + pen.between(0, 60);
            // The limit, 1759, is checked only where a word starts; strokes may run beyond it, and
            // stroke() clamps their points to the page.
            while (x < kPageWidth - 2 * kMargin) {
                const int strokes = pen.between(1, 4);
                for (int s = 0; s < strokes; ++s) {
                    // The y offset is drawn before stroke() makes its own draws, as arguments are
                    // evaluated before the call.
                    strokeEvent(out, codec, pen.stroke(x, y + pen.between(-10, 10), seconds++));
                    x += pen.between(30, 90);
                }
                x += pen.between(40, 120);  // the gap between words
            }
        }
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> handwritingUploads(std::uint32_t seed, std::int32_t pages,
                                                          std::int32_t uploads) {
    std::vector<Bytes> out;
    Handwriting what;
    what.pages = pages;
    for (std::int32_t n = 0; n < uploads; ++n) {
        what.seed = seed + static_cast<std::uint32_t>(n);
        what.firstPage = 1 + n * pages;
        // Added before generating, so even the first upload starts a day after the default, at
        // 1'700'086'400.
        what.startSeconds += 86'400;
        out.push_back(generateHandwriting(what));
    }
    return out;
}

}  // namespace kxtest
