#pragma once

// Failure injection for tests of the heap layer.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// Limits the bytes that all heaps together may take from the system, as if the
// machine ran out of memory beyond that; a negative limit removes it. Returns
// the bytes the heaps hold now.
REC_API int64_t MemTestSetSystemBudget(int64_t bytes);
