#pragma once

// The records of the clustering component: its handles, the on-line group
// state, the per-stroke record of a batch run and the stroke datum it reads.

#include <cstdint>

#include "recognition/runtime/Mem.h"

namespace zoq::rec::cluster {

// Wide enough for any sum of products of 32-bit coordinates over all points.
__extension__ typedef __int128 ClWide;

constexpr int32_t CL_MAX_INT = 0x7FFFFFFF;
constexpr int32_t CL_MIN_INT = -0x7FFFFFFF - 1;

// The controller's stroke record: fourteen words, the point count at word 11
// and the points (x, y pairs) at word 12.
struct ClDatum {
    uint32_t size;
    int32_t strokeNumber;
    int32_t resolution;
    int32_t parameter;
    int32_t time;
    int32_t left;  // the box: smallest x, smallest y, largest x, largest y
    int32_t bottom;
    int32_t right;
    int32_t top;
    int32_t reserved0;
    int32_t reserved1;
    int32_t pointCount;
    const int32_t* points;
    int32_t reserved2;
};

// The points a datum really offers: none for a null record, a null point
// array or a count below 1.
inline int32_t datumPointCount(const ClDatum* datum) {
    if (datum == nullptr || datum->points == nullptr || datum->pointCount < 1) {
        return 0;
    }
    return datum->pointCount;
}

struct ClComponent {
    MemHeap* heap;  // the record lives in it
    uint16_t openCount;
};

constexpr uint32_t CL_PATH_SIZE = 512;

struct ClOpenContext {
    ClComponent* component;
    MemHeap* heap;  // the record lives in it
    uint16_t instanceCount;
    char dataDir[CL_PATH_SIZE];      // the "controller" data-directory value
    char secondField[CL_PATH_SIZE];  // its second field: the user folder
    int16_t gapThreshold;            // from the gap model; 0 without one
};

// The current group of on-line mode: the strokes since the last break.
struct ClGroupState {
    int64_t gx0, gx1, gy0, gy1;  // box of all points
    int64_t mx, my;              // mean x and y of all points
    ClWide sumX, sumY;
    int64_t pointCount;
    int64_t hx0, hx1, hy;  // head region: left, limit and floor
    uint16_t n;            // strokes
    uint16_t gapCount;     // strokes that extended the group with a positive gap
    int64_t largestGap;
    int64_t meanGap;
    int64_t meanAdvance;
    int64_t lastLeft;
    int64_t spread;
    int16_t markFlag;
};

constexpr int32_t CL_GAP_BINS = 200;

constexpr int32_t CL_REFERENCE_SIZE = 512;  // the text and its terminator

struct ClGapCounts {
    const char* referenceText;  // null until training sets one
    char referenceBuffer[CL_REFERENCE_SIZE];
    int32_t interRaw[CL_GAP_BINS];
    int32_t intraRaw[CL_GAP_BINS];
    int32_t interNorm[CL_GAP_BINS];
    int32_t intraNorm[CL_GAP_BINS];
    int32_t intraTotal;
    int32_t interTotal;
};

struct ClStroke;

struct ClInstance {
    ClOpenContext* open;
    const int32_t* metrics;  // the controller's guide metrics, not a copy
    MemDirectory directory;  // the record and the batch runs' records live in it
    ClStroke* records;       // of the last batch run
    int32_t recordCount;
    int32_t wordCount;
    uint8_t temporalFlag;
    uint8_t trainingFlag;
    ClGroupState group;
    uint16_t xWordGap;
    uint16_t yWordGap;
    ClGapCounts gaps;
};

// A row profile: one count per row from `first` upward.
struct ClProfile {
    int32_t rows;
    int32_t first;
    int32_t* values;
};

// A line's fields at its head: extent, rows and profile, ink and means, and
// the limits of its unmarked ink. The working set's profile is null until the
// line absorbs another one; until then the line's own profile serves.
struct ClLineRecord {
    int32_t left, width;
    ClProfile profile;
    int32_t mass, centre;
    int32_t meanx, meany, pointTotal;
    int32_t leftLimit, rightLimit;
};

// The working record of one stroke in a batch run. The first record of a line
// is its head and also carries the line's fields.
struct ClStroke {
    const ClDatum* datum;
    int32_t index;  // place in writing order
    int32_t left, right, bottom, top;
    int32_t width, height;
    int32_t aspect;
    int32_t diagonal;
    int32_t pathLength;
    int32_t curliness;
    int32_t m1, m2, m3;  // dot, dash and delayed-stroke marks
    int32_t crossings;
    int32_t points;
    int32_t centroidX, centroidY;
    ClProfile profile;
    // First-pass line head.
    int32_t rawLeft, rawWidth;
    ClProfile rawProfile;
    ClProfile smoothProfile;
    int32_t coreHeight, peakDensity, coreCentre;
    // Line or piece head.
    int32_t centre, mass;
    int32_t pieceLeft, pieceWidth;
    ClProfile pieceProfile;
    int32_t pieceCoreCentre;
    int32_t meanx, meany, pointTotal;
    // Line head (after grouping) and its working copy (absorption).
    ClLineRecord lineFields;
    ClLineRecord working;
    // Grouping.
    int32_t lineStrokes, workStrokes;  // at a line's head
    int32_t rank, workRank;            // place within the line, 0 at its head
    int32_t mergeCount;
    uint16_t block, workBlock;  // block first assigned, and as absorption left it
    uint16_t groupLine;         // line number of the grouping
    // Words.
    int32_t segmentRight, wordPoints, gapBefore, gapAfter, wordStrokes;
    uint16_t line;  // first-pass line index
    uint16_t piece;
    uint16_t lineOrder;  // final line number from the top of the page
    uint16_t segment;
    uint16_t wordInLine;
    uint16_t word;  // over the whole page
};

// One piece or line of the line list: its head record and stroke count.
struct ClLine {
    ClStroke* head;
    int32_t strokeCount;
    uint16_t block;
    uint16_t line;
};

}  // namespace zoq::rec::cluster
