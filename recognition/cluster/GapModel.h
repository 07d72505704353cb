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

// Reads the threshold into the open context: 0 without a file; 87 for a file
// that is too short or has another header; the read's status when it fails.
int32_t ClReadGapModel(ClOpenContext& open);

}  // namespace zoq::rec::cluster
