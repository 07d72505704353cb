#pragma once

#include "almanor/almapi32/almapi32.h"

namespace almfuzz {

// One session of the process with one standard planner file open at level 5
// in a private data root, made on first use and kept for the process's life.
HALMFILE plannerFile();

}  // namespace almfuzz
