#pragma once

// Line finishing: pieces cut again where the writing order or a return to the
// left shows separate runs, fresh fields for the cut pieces, each line's
// fields and limits, the order of the lines from the top of the page, and the
// strokes of each word put back in writing order.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Driver.h"

namespace zoq::rec::cluster {

constexpr uint16_t CL_FRESH_PIECE = 0xFFFE;
constexpr uint16_t CL_UNPLACED = 0xFFFF;

// Sorts each piece after its head by writing order and cuts it where the
// strokes stop following each other.
void ClSplitByWritingOrder(ClRun& run);
// Cuts a piece where a tall plain stroke starts well left of the rightmost one.
void ClSplitAtReturns(ClRun& run);
// Inserts element p with `head` and `count` strokes cut from element p - 1.
void ClInsertPiece(ClRun& run, int32_t p, ClStroke* head, int32_t count);
// Fresh piece fields for the heads of cut pieces; 8 without memory.
int32_t ClRebuildPieces(ClRun& run);
void ClPieceIndex(ClRun& run);

// The line fields at every line head (each head's lineStrokes set by the
// grouping); 8 without memory.
int32_t ClLineFields(ClRun& run);
// The limits of the unmarked ink of a line: set 1 reads the line fields, set 0
// the working ones.
int32_t ClLeftLimit(const ClStroke* head, int32_t h, int32_t count, int32_t set);
int32_t ClRightLimit(const ClStroke* head, int32_t h, int32_t count, int32_t set);

// Lines by falling mean y, the later one first on equal values.
void ClOrderLines(ClRun& run);
// The same over the working fields; every record gets its line order.
// Returns the line count.
int32_t ClFinalLineOrder(ClRun& run, bool singleLine);
// Each word's strokes in writing order, with the count at its first record.
void ClWordWritingOrder(ClStroke* records, int32_t n);

}  // namespace zoq::rec::cluster
