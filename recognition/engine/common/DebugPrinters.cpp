/*
 * Formats vectors and matrices as text lines for debugging. The three vector printers differ only
 * in the format they hand to a shared template, which handles line breaks and the final flush.
 * Null data is skipped and still counts as success.
 */
#include "recognition/engine/common/DebugPrinters.h"

#include "recognition/engine/common/Log.h"

namespace {

constexpr uint32_t kValuesPerLine = 10;
constexpr double kMatrixLimit = 99999.0;

template <typename Value, typename Print>
int32_t printVector(const Value* values, uint32_t count, Print print) {
    if (values != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            print(values[i]);
            // Breaks after the 10th, 20th and so on; the newline after the loop ends the last,
            // shorter line.
            if ((i + 1) % kValuesPerLine == 0) {
                DebugPrint("\n");
            }
        }
        DebugPrint("\n");
    }
    LogFlush(LOG_WARNINGS);
    return REC_SUCCESS;
}

}  // namespace

int32_t PrintMatrix(const double* const* rows, uint32_t rowCount, uint32_t columns) {
    if (rows != nullptr) {
        for (uint32_t r = 0; r < rowCount; ++r) {
            DebugPrint("(");
            // A null row prints as an empty pair of brackets.
            for (uint32_t c = 0; rows[r] != nullptr && c < columns; ++c) {
                const double value = rows[r][c];
                // NaN fails both comparisons, so it takes the INF branch too.
                if (value >= -kMatrixLimit && value <= kMatrixLimit) {
                    DebugPrint("%4.2f ", value);
                } else {
                    DebugPrint(" INF ");
                }
            }
            DebugPrint(")\n");
        }
    }
    LogFlush(LOG_WARNINGS);
    return REC_SUCCESS;
}

int32_t PrintRealVector(const double* values, uint32_t count) {
    return printVector(values, count, [](double v) { DebugPrint("%12.7f ", v); });
}

int32_t PrintShortVector(const int16_t* values, uint32_t count) {
    return printVector(values, count, [](int16_t v) { DebugPrint("%4d ", v); });
}

int32_t PrintLongVector(const int32_t* values, uint32_t count) {
    // The cast matches %ld, because int32_t need not be long.
    return printVector(values, count, [](int32_t v) { DebugPrint("%8ld ", static_cast<long>(v)); });
}
