// The word search's steps that build on the stack structures and are not
// part of this library yet. Each answers 406, never success, so a search
// that reaches one stops with that status.

#include "recognition/engine/search/StackSearch.h"

int32_t BSExpandSuccessors(BSSearch*, BSStackNode*, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSFMExpandDelayedStroke(BSSearch*, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSSpanFeatures(BSSearch*, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSDetailedExpandArc(BSSearch*, BSStackNode*, uint16_t, uint16_t, uint16_t, uint32_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSDetailedDelayedStrokes(BSSearch*, uint16_t, uint16_t) {
    return REC_NOT_SUPPORTED;
}
