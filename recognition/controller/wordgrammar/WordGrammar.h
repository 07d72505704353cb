#pragma once

// The "wordgrammar" component: finite-state word grammars kept as the
// recognizer's grammar records, so that a grammar handed to the recognizer is
// what its word decoder reads.
//
// A grammar handle points at a WDWordSet of kind 2 whose `grammar` is the
// WDFswg: states (the last one final), per state its first arc (one entry
// more than the states), arcs naming a target state and a dictionary (0xFFFF
// for a null arc), the dictionaries, and the initial arc range: the arcs
// leaving state 0, `initialFirst` up to but not including `initialLast`.
//
// Sources of create and add requests (REGrammarCreateRequest,
// REGrammarAddRequest): 1 one word, 2 a word list, 3 a grammar file
// (GrammarFile.h), 5 another grammar, 6 nothing. Adding joins the grammars
// side by side: they share the start and the final state. Words (UTF-8) make
// one arc from the start to the final state; another grammar's dictionaries
// are shared, not copied. Statuses: 0, 87 for a bad request, handle or file
// contents, 2 for a file that cannot be read, 8 out of memory.
//
// One thread at a time: the component takes no locks.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

REC_API int32_t WGInit(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGTerm(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGOpen(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGClose(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGNew(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGFree(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGDataClear(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGDatumAdd(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGGrammarAdd(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGGrammarCreate(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGGrammarDestroy(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WGGrammarSet(void* handle, void* request, ComponentEntry* table);
