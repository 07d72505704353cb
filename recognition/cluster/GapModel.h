#pragma once

// The gap model file "gap.probs": learned tables of word-gap probabilities
// and the threshold where inter-word gaps start to dominate. 818 bytes,
// little-endian: an 8-byte name line, an 8-byte version line with its
// terminating zero, two tables of 200 signed 16-bit scores and the 16-bit
// threshold.

#include <cstdint>
#include <string>

#include "recognition/cluster/ClusterTypes.h"

namespace zoq::rec::cluster {

constexpr uint32_t CL_GAP_FILE_SIZE = 818;
constexpr uint32_t CL_GAP_THRESHOLD_OFFSET = 816;
inline constexpr char CL_GAP_FILE_NAME[] = "gap.probs";

// The folder the model lives in: the user folder when it is named and holds
// the file, else the system folder (the first field of the data-directory
// value). Empty when neither is named.
std::string ClGapModelFolder(const ClOpenContext& open);

// The folder the model is written to: the user folder, else the system one.
std::string ClGapModelWriteFolder(const ClOpenContext& open);
// Reads the threshold into the open context: 0 without a file; 87 for a file
// that is too short or has another header; the read's status when it fails.
int32_t ClReadGapModel(ClOpenContext& open);

// The 29-tap quadratic smoothing in place over n >= 15 values, mirrored at
// the ends; at the right end the mirrored values enter already smoothed.
void ClSmooth29(int32_t* v, int32_t n);

// The model file learned from the gap statistics: false when there are too
// few gaps to learn from. threshold receives X.
bool ClGapModelBytes(const ClGapCounts& stats, std::string& bytes, int16_t& threshold);

// Writes "gap.probs" after training runs; 0 when nothing is to be written, 2
// when the file cannot be written.
int32_t ClWriteGapModel(const ClInstance& instance);

}  // namespace zoq::rec::cluster
