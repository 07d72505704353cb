/*
 * Declares the C entry points of the recognizer library and checks at compile time that many of
 * them have the type another declaration expects. A client works through handles: a recognizer
 * comes first, contexts and word sources are created for it, ink goes into a context, and results
 * are read from that context. Handles are passed by value, and the word-list calls return 0 in
 * place of a handle when creation fails. The structures, return codes and function type aliases
 * come first because the exports and the checks at the end use them.
 */
#pragma once

// VORN, the pen recognizer interface: recognizers, recognition contexts,
// results, word lists and grammars, forwarded to the engine controller.
//
// One thread at a time: the controller binding is process-wide and no
// function takes a lock. A recognizer and everything made from it must not be
// used by two threads at once (debug builds assert it); it may move to another
// thread between calls.

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "lumcore/recognition/VornInterface.h"

// C linkage keeps each symbol equal to its plain function name, so it can be looked up by name,
// and it rules out overloads. The visibility attribute exports the function even when the rest of
// the library is built with hidden symbols.
#define VORN_API extern "C" __attribute__((visibility("default")))

namespace zoq::rec::vorn {

using Lumora::vorn::HRC;
using Lumora::vorn::HRCRESULT;
using Lumora::vorn::HREC;
using Lumora::vorn::HWL;
using Lumora::vorn::POINT;
using Lumora::vorn::STROKEINFO;
using Lumora::vorn::SYV;
using HWG = std::intptr_t;

// Nine 32-bit words; only an all-zero guide is accepted.
struct GUIDE {
    std::int32_t words[9];
};

// The strokes behind a symbol: points first .. first + count of a stroke
// (count -1: to the end of the stroke).
struct StrokeRange {
    // Four 32-bit integers with no padding, 16 bytes in all. The structure crosses the library
    // boundary through GetStrokeMapHRCRESULT, so the order and width of the fields are part of the
    // binary interface.
    std::int32_t symbol;
    std::int32_t stroke;
    std::int32_t first;
    std::int32_t count;
};

// The types of the exports that the ink library binds but does not call.
namespace entry {
using GetGuideHRC = int(HRC, GUIDE*, std::uint32_t*);
using SetGuideHRC = int(HRC, const GUIDE*, std::uint32_t);
using GetMaxResultsHRC = int(HRC);
using GetAlphabetHRC = int(HRC, int*, void*);
using GetWordlistCoercionHRC = int(HRC);
using ReadHWL = int(HWL, std::FILE*);
using WriteHWL = int(HWL, std::FILE*);
using ConfigHRC = int(HRC, std::uint32_t, std::uintptr_t, std::intptr_t);
using ConfigHREC = int(HREC, std::uint32_t, std::uintptr_t, std::intptr_t);
using GetStrokeMapCountHRCRESULT = int(HRCRESULT, std::uint32_t, std::uint32_t);
using GetStrokeMapHRCRESULT = int(HRCRESULT, std::uint32_t, std::uint32_t, StrokeRange*);
using GetAlternatePhrasesHRCRESULT = int(HRCRESULT, std::uint32_t, std::uint32_t, HRCRESULT*,
                                         std::uint32_t);
}  // namespace entry

// Interface return values.
inline constexpr int kOk = 1;
// Errors are negative, and 0 is not an error: QueryWordHWL returns it for a word that is not in
// the list. A client must compare with kOk or test the sign, since -1 also counts as true in a
// plain condition.
inline constexpr int kError = -1;
inline constexpr int kOutOfMemory = -2;
// AddWordsHWL and QueryWordHWL return this for the reserved list handle 1, before they try to
// resolve the handle.
inline constexpr int kNotSupported = -5;

}  // namespace zoq::rec::vorn

// ---- recognizers --------------------------------------------------------------
// The load and unload hooks keep the names the recognizer's callers look up.
VORN_API int _____FirstThingFirst_____(void* module);  // NOLINT(bugprone-reserved-identifier)
VORN_API int _____LastThingLast_____(void* module);    // NOLINT(bugprone-reserved-identifier)
VORN_API Lumora::vorn::HREC InstallRecognizer(const char* name);
VORN_API int UninstallRecognizer(Lumora::vorn::HREC recognizer);
// Both parameters are as wide as a pointer, one unsigned and one signed, so either can carry a
// plain number or an address.
VORN_API int ConfigHREC(Lumora::vorn::HREC recognizer, std::uint32_t function,
                        std::uintptr_t wParam, std::intptr_t lParam);
VORN_API std::uint32_t GetAppMessage();
VORN_API int GetVersionPenWin();
VORN_API int GetVersionVORN();

// ---- contexts -----------------------------------------------------------------
VORN_API Lumora::vorn::HRC CreateCompatibleHRC(Lumora::vorn::HRC templ,
                                               Lumora::vorn::HREC recognizer);
VORN_API int DestroyHRC(Lumora::vorn::HRC context);
VORN_API int ConfigHRC(Lumora::vorn::HRC context, std::uint32_t function, std::uintptr_t wParam,
                       std::intptr_t lParam);
VORN_API int AddPenInputHRC(Lumora::vorn::HRC context, const Lumora::vorn::POINT* points,
                            void* oemData, std::uint32_t oemMask,
                            const Lumora::vorn::STROKEINFO* info);
VORN_API int EndPenInputHRC(Lumora::vorn::HRC context);
VORN_API int ProcessHRC(Lumora::vorn::HRC context, std::uint32_t timeout);
VORN_API int SetGuideHRC(Lumora::vorn::HRC context, const zoq::rec::vorn::GUIDE* guide,
                         std::uint32_t value);
VORN_API int GetGuideHRC(Lumora::vorn::HRC context, zoq::rec::vorn::GUIDE* guide,
                         std::uint32_t* value);
VORN_API int SetAlphabetHRC(Lumora::vorn::HRC context, int code, void* bitmap);
VORN_API int GetAlphabetHRC(Lumora::vorn::HRC context, int* code, void* bitmap);
VORN_API int SetAlphabetPriorityHRC(Lumora::vorn::HRC context, int priority, void* bitmap);
VORN_API int GetAlphabetPriorityHRC(Lumora::vorn::HRC context, int* priority, void* bitmap);
VORN_API int SetMaxResultsHRC(Lumora::vorn::HRC context, std::uint32_t count);
VORN_API int GetMaxResultsHRC(Lumora::vorn::HRC context);
VORN_API int SetWordlistHRC(Lumora::vorn::HRC context, Lumora::vorn::HWL list);
VORN_API int GetWordlistHRC(Lumora::vorn::HRC context, Lumora::vorn::HWL* list);
VORN_API int SetWordlistCoercionHRC(Lumora::vorn::HRC context, std::uint32_t coercion);
VORN_API int GetWordlistCoercionHRC(Lumora::vorn::HRC context);
VORN_API int SetWordGrammarHRC(Lumora::vorn::HRC context, zoq::rec::vorn::HWG grammar);
VORN_API int GetWordGrammarHRC(Lumora::vorn::HRC context, zoq::rec::vorn::HWG* grammar);
VORN_API int EnableSystemDictionaryHRC(Lumora::vorn::HRC context, int enable);
VORN_API Lumora::vorn::HREC GetHRECFromHRC(Lumora::vorn::HRC context);

// ---- results --------------------------------------------------------------------
VORN_API int GetResultsHRC(Lumora::vorn::HRC context, std::uint32_t kind,
                           Lumora::vorn::HRCRESULT* results, std::uint32_t length);
VORN_API int DestroyHRCRESULT(Lumora::vorn::HRCRESULT result);
VORN_API int GetSymbolCountHRCRESULT(Lumora::vorn::HRCRESULT result);
VORN_API int GetSymbolsHRCRESULT(Lumora::vorn::HRCRESULT result, std::uint32_t first,
                                 Lumora::vorn::SYV* symbols, std::uint32_t length);
VORN_API int GetScoreHRCRESULT(Lumora::vorn::HRCRESULT result);
VORN_API int GetAlternateWordsHRCRESULT(Lumora::vorn::HRCRESULT result, std::uint32_t first,
                                        std::uint32_t count, Lumora::vorn::HRCRESULT* results,
                                        std::uint32_t length);
VORN_API int GetAlternatePhrasesHRCRESULT(Lumora::vorn::HRCRESULT result, std::uint32_t first,
                                          std::uint32_t count, Lumora::vorn::HRCRESULT* results,
                                          std::uint32_t length);
VORN_API int GetStrokeMapCountHRCRESULT(Lumora::vorn::HRCRESULT result, std::uint32_t first,
                                        std::uint32_t count);
VORN_API int GetStrokeMapHRCRESULT(Lumora::vorn::HRCRESULT result, std::uint32_t first,
                                   std::uint32_t count, zoq::rec::vorn::StrokeRange* ranges);
// One byte per symbol: Latin-1 character codes.
VORN_API int CharacterToSymbol(const char* text, int length, Lumora::vorn::SYV* symbols);
VORN_API int SymbolToCharacter(const Lumora::vorn::SYV* symbols, int count, char* text,
                               int* converted);

// ---- word lists and grammars ---------------------------------------------------------
// Word texts are UTF-8; a character above U+00FF is refused (-1, or null).
VORN_API Lumora::vorn::HWL CreateHWL(Lumora::vorn::HREC recognizer, const char* source,
                                     std::uint32_t type, std::uint32_t reserved);
// Refuses a system list while its recognizer is open. If the controller fails to destroy the list,
// the result is -1 and the handle stays usable. After the recognizer has closed, this call is
// still needed to free the handle.
VORN_API int DestroyHWL(Lumora::vorn::HWL list);
// Type 0 takes one word and type 1 a run of zero-terminated words closed by an empty one. With
// type 3, `source` is not text but another list's HWL cast to a pointer. Other types give -1.
VORN_API int AddWordsHWL(Lumora::vorn::HWL list, const char* source, std::uint32_t type);
// 1 when the word is found, 0 when it is not, negative on an error. The word also counts as found
// if it matches with the case of its first letter changed.
VORN_API int QueryWordHWL(Lumora::vorn::HWL list, const char* word);
// The file must be seekable. It is read from its beginning whatever its current position, and on
// success that position is restored.
VORN_API int ReadHWL(Lumora::vorn::HWL list, std::FILE* file);
VORN_API int WriteHWL(Lumora::vorn::HWL list, std::FILE* file);
// Type 1 selects text and type 2 images; every other value, 0 included, selects the client text
// mode, so no type is refused. A null or empty path gives -1.
VORN_API int ReadFileHWL(Lumora::vorn::HWL list, const char* path, std::uint32_t type);
VORN_API int WriteFileHWL(Lumora::vorn::HWL list, const char* path, std::uint32_t type);
// Hands out the handle stored in the recognizer; no new list is made, so repeated calls give the
// same value while the stored handle stays the same.
VORN_API int GetSystemWordlistHREC(Lumora::vorn::HREC recognizer, Lumora::vorn::HWL* list);
// Type 2 creates an empty grammar and ignores `source`; types 0 and 1 take words in the same form
// as CreateHWL. The result is 0 on any failure.
VORN_API zoq::rec::vorn::HWG CreateHWG(Lumora::vorn::HREC recognizer, const char* source,
                                       std::uint32_t type, std::uint32_t reserved);
VORN_API int DestroyHWG(zoq::rec::vorn::HWG grammar);
// Accepts the same types as AddWordsHWL, except that for type 3 the pointer carries an HWG, not an
// HWL.
VORN_API int AddGrammarHWG(zoq::rec::vorn::HWG grammar, const char* source, std::uint32_t type);
// The type is accepted but has no effect on how the file is read.
VORN_API int ReadFileHWG(zoq::rec::vorn::HWG grammar, const char* path, std::uint32_t type);

// The two sides of the interface are declared once each; these keep them equal.
#define VORN_SAME_TYPE(ns, name) \
    static_assert(std::is_same_v<decltype(::name), ns::name>, #name " differs from its alias")
// Each line compares the type of the global function with the alias of the same name in the given
// namespace. C symbols carry no parameter types, so the linker would accept a mismatch, and a call
// through the wrong type would pass bad arguments; here it stops the build. Parameter names are
// not part of the type and may differ.
VORN_SAME_TYPE(Lumora::vorn, InstallRecognizer);
VORN_SAME_TYPE(Lumora::vorn, UninstallRecognizer);
VORN_SAME_TYPE(Lumora::vorn, CreateCompatibleHRC);
VORN_SAME_TYPE(Lumora::vorn, DestroyHRC);
VORN_SAME_TYPE(Lumora::vorn, AddPenInputHRC);
VORN_SAME_TYPE(Lumora::vorn, EndPenInputHRC);
VORN_SAME_TYPE(Lumora::vorn, ProcessHRC);
VORN_SAME_TYPE(Lumora::vorn, SetMaxResultsHRC);
VORN_SAME_TYPE(Lumora::vorn, EnableSystemDictionaryHRC);
VORN_SAME_TYPE(Lumora::vorn, SetAlphabetHRC);
VORN_SAME_TYPE(Lumora::vorn, SetWordlistCoercionHRC);
VORN_SAME_TYPE(Lumora::vorn, GetWordlistHRC);
VORN_SAME_TYPE(Lumora::vorn, SetWordlistHRC);
// Checks against `entry` compare two declarations in this header, so a changed signature must be
// edited in both places. GetMaxResultsHRC, for example, must remain int(HRC) in the alias and in
// the export.
VORN_SAME_TYPE(zoq::rec::vorn::entry, ConfigHREC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, ConfigHRC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetGuideHRC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, SetGuideHRC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetMaxResultsHRC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetAlphabetHRC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetWordlistCoercionHRC);
VORN_SAME_TYPE(Lumora::vorn, GetResultsHRC);
VORN_SAME_TYPE(Lumora::vorn, DestroyHRCRESULT);
VORN_SAME_TYPE(Lumora::vorn, GetSymbolCountHRCRESULT);
VORN_SAME_TYPE(Lumora::vorn, GetSymbolsHRCRESULT);
VORN_SAME_TYPE(Lumora::vorn, GetScoreHRCRESULT);
VORN_SAME_TYPE(Lumora::vorn, SymbolToCharacter);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetStrokeMapCountHRCRESULT);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetStrokeMapHRCRESULT);
VORN_SAME_TYPE(zoq::rec::vorn::entry, GetAlternatePhrasesHRCRESULT);
VORN_SAME_TYPE(Lumora::vorn, CreateHWL);
VORN_SAME_TYPE(Lumora::vorn, DestroyHWL);
VORN_SAME_TYPE(Lumora::vorn, AddWordsHWL);
VORN_SAME_TYPE(Lumora::vorn, QueryWordHWL);
VORN_SAME_TYPE(Lumora::vorn, ReadFileHWL);
VORN_SAME_TYPE(Lumora::vorn, WriteFileHWL);
VORN_SAME_TYPE(Lumora::vorn, GetSystemWordlistHREC);
VORN_SAME_TYPE(zoq::rec::vorn::entry, ReadHWL);
VORN_SAME_TYPE(zoq::rec::vorn::entry, WriteHWL);
