#pragma once

// The per-word cycle of a recognizer instance: CVDataClear starts a word,
// CVDatumAdd adds one stroke (and, in per-stroke mode, runs the frame stages
// on it), CVDataComplete recognises the collected strokes and appends the
// answers to the controller's answer store.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/ControllerRecords.h"

// The growth of the answer store's directory.
constexpr uint16_t CV_ANSWER_GROWTH = 5;

// 0 or the failing step's status; a failure leaves the answer store destroyed.
REC_API int32_t CVDataClear(void* instance /* NewInfo* */, void* record /* CVClearRequest* */,
                            ComponentEntry* table);
// 0, 8, 87 (no stroke, or one of 65,536 points or more) or a stage's status.
REC_API int32_t CVDatumAdd(void* instance /* NewInfo* */, void* record /* CVDatumRequest* */,
                           ComponentEntry* table);
// 0 or the failing step's status; the answers of the word are appended to
// the record's store.
REC_API int32_t CVDataComplete(void* instance /* NewInfo* */, void* record /* CVCompleteRequest* */,
                               ComponentEntry* table);

// Appends an answer record made from the word slot's results to `store`:
// one alternative record per result chain, copied link by link. 0 or 8.
REC_API int32_t CVCopyAnswers(SegAnswerStore* store, const WordSlot* slot);
// True when the stages run at CVDataComplete over the whole word.
REC_API bool CVWholeWordMode(const CVOpenStruct* settings);
