#pragma once

// Debug printers of the recognizer: they trace vectors and matrices through
// DebugPrint, which prints nothing, and flush the warning channel.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// `rows` rows of `columns` doubles; values outside +-99,999 show as " INF ".
REC_API int32_t PrintMatrix(const double* const* rows, uint32_t rowCount, uint32_t columns);
REC_API int32_t PrintRealVector(const double* values, uint32_t count);
REC_API int32_t PrintShortVector(const int16_t* values, uint32_t count);
REC_API int32_t PrintLongVector(const int32_t* values, uint32_t count);
