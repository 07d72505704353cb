// The word search's steps that build on the stack structures and are not
// part of this library yet. Each answers 406, never success, so a search
// that reaches one stops with that status.

#include "recognition/engine/search/StackSearch.h"

int32_t BSCollectWords(BSSearch*, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSFileWordsBySpan(BSSearch*, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSSortWords(BSSearch*, BSWordNode**) {
    return REC_NOT_SUPPORTED;
}

int32_t BSLanguageModelScore(BSSearch*, BSWordNode**, int32_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSDetailedPass(BSSearch*, uint16_t, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSDistributeDetailedScores(BSSearch*, uint16_t, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSCombineDetailedScores(BSSearch*, uint16_t, uint16_t) {
    return REC_NOT_SUPPORTED;
}

int32_t BSEmitResults(BSSearch*, uint16_t, uint16_t) {
    return REC_NOT_SUPPORTED;
}
