// The stroke log: every stroke an instance adds, as text cards of the sample
// card format, one card per recognition. A card's header carries its stroke
// count and is rewritten in place after every stroke, so that an interrupted
// recognition still leaves a consistent card.

#include <cstdio>

#include "recognition/controller/ControllerObjects.h"
#include "recognition/engine/common/Log.h"

namespace braska {

namespace {

// The header's count field has three places; a card is closed before its
// count would need a fourth, so the in-place rewrite never changes the
// line's length.
constexpr uint32_t kMaxCardStrokes = 999;
constexpr int kPointsPerLine = 8;

void writeHeader(FILE* log, uint32_t strokes) {
    LogPrint(log, "=R %3d 0 0 0 0 %c                %s 0 0 0 0\n", static_cast<int>(strokes), 'C',
             "GREYMARSH");
}

void rewriteHeader(FILE* log, long position, uint32_t strokes) {
    const long here = std::ftell(log);
    if (here < 0 || std::fseek(log, position, SEEK_SET) != 0) {
        return;
    }
    writeHeader(log, strokes);
    std::fseek(log, here, SEEK_SET);
}

}  // namespace

void logStroke(InstanceObject& instance, const StrokeDatum& stroke) {
    FILE* log = instance.open->log;
    if (log == nullptr) {
        return;
    }
    if (instance.cardStrokes >= kMaxCardStrokes) {
        closeLogCard(instance);
    }
    if (instance.cardStrokes == 0) {
        instance.cardHeaderPosition = std::ftell(log);
        writeHeader(log, 0);
        LogPrint(log, "=T 9 %s\n", "Dunmarrow");
    }
    LogPrint(log, "=S %6d TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0 %7d",
             static_cast<int>(stroke.pointCount), static_cast<int>(instance.cardStrokes));
    ++instance.cardStrokes;
    for (uint32_t i = 0; i < stroke.pointCount; ++i) {
        if (i % kPointsPerLine == 0) {
            LogPrint(log, "\n");
        }
        const std::size_t at = std::size_t{2} * i;
        LogPrint(log, "%5d %5d", stroke.points[at], stroke.points[at + 1]);
    }
    LogPrint(log, "\n");
    if (instance.cardHeaderPosition >= 0) {
        rewriteHeader(log, instance.cardHeaderPosition, instance.cardStrokes);
    }
    LogFlush(log);
}

void closeLogCard(InstanceObject& instance) {
    FILE* log = instance.open->log;
    if (log != nullptr && instance.cardHeaderPosition >= 0) {
        rewriteHeader(log, instance.cardHeaderPosition, instance.cardStrokes);
        LogFlush(log);
    }
    instance.cardHeaderPosition = -1;
    instance.cardStrokes = 0;
}

}  // namespace braska
