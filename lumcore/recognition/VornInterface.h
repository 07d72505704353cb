#pragma once

// The C interface of the pen recognizer library as the ink library binds it.
// Handles are opaque and pointer-sized; points are thousandths of an inch.

#include <cstdint>

namespace Lumora::vorn {

using HREC = std::intptr_t;
using HRC = std::intptr_t;
using HRCRESULT = std::intptr_t;
using HWL = std::intptr_t;
using SYV = std::uint32_t;

struct POINT {
    std::int32_t x;
    std::int32_t y;
};

struct STROKEINFO {
    std::uint32_t cPnt;    // point count
    std::uint32_t cbPnts;  // 0
    std::uint32_t wPdk;    // bit 0: pen down
    std::uint32_t dwTick;  // 0
};

using AddPenInputHRC = int(HRC, const POINT*, void*, std::uint32_t, const STROKEINFO*);
using CreateCompatibleHRC = HRC(HRC, HREC);
using DestroyHRCRESULT = int(HRCRESULT);
using DestroyHRC = int(HRC);
using GetResultsHRC = int(HRC, std::uint32_t, HRCRESULT*, std::uint32_t);
using GetSymbolsHRCRESULT = int(HRCRESULT, std::uint32_t, SYV*, std::uint32_t);
using ProcessHRC = int(HRC, std::uint32_t);
using SetMaxResultsHRC = int(HRC, std::uint32_t);
using SymbolToCharacter = int(const SYV*, int, char*, int*);
using GetSymbolCountHRCRESULT = int(HRCRESULT);
using EndPenInputHRC = int(HRC);
using InstallRecognizer = HREC(const char*);  // a style name; null: the configured one
using EnableSystemDictionaryHRC = int(HRC, int);
using SetAlphabetHRC = int(HRC, int, void*);
using AddWordsHWL = int(HWL, const char*, std::uint32_t);
using CreateHWL = HWL(HREC, const char*, std::uint32_t, std::uint32_t);
using DestroyHWL = int(HWL);
using SetWordlistCoercionHRC = int(HRC, std::uint32_t);
using GetWordlistHRC = int(HRC, HWL*);
using SetWordlistHRC = int(HRC, HWL);
using ReadFileHWL = int(HWL, const char*, std::uint32_t);
using WriteFileHWL = int(HWL, const char*, std::uint32_t);
using UninstallRecognizer = int(HREC);
using QueryWordHWL = int(HWL, const char*);
using GetSystemWordlistHREC = int(HREC, HWL*);
using ConfigHRC = int(HRC, std::uint32_t, std::uintptr_t, std::intptr_t);
using GetScoreHRCRESULT = int(HRCRESULT);

// ConfigHRC functions: the horizontal gap that separates words (above 200
// the ink is never divided into words or lines) and whether the search
// reads its ink as one word.
inline constexpr std::uint32_t configWordGap = 2003;
inline constexpr std::uint32_t configOneWord = 2013;
inline constexpr std::uintptr_t wordGapNeverBreaks = 201;

// Entry points in binding order.
inline constexpr const char* entryNames[] = {
    "AddPenInputHRC",
    "CreateCompatibleHRC",
    "DestroyHRCRESULT",
    "DestroyHRC",
    "GetResultsHRC",
    "GetSymbolsHRCRESULT",
    "ProcessHRC",
    "SetMaxResultsHRC",
    "SymbolToCharacter",
    "GetSymbolCountHRCRESULT",
    "EndPenInputHRC",
    "InstallRecognizer",
    "EnableSystemDictionaryHRC",
    "GetGuideHRC",
    "SetGuideHRC",
    "GetMaxResultsHRC",
    "GetAlphabetHRC",
    "SetAlphabetHRC",
    "AddWordsHWL",
    "CreateHWL",
    "DestroyHWL",
    "GetWordlistCoercionHRC",
    "SetWordlistCoercionHRC",
    "GetWordlistHRC",
    "SetWordlistHRC",
    "ReadHWL",
    "ReadFileHWL",
    "WriteHWL",
    "WriteFileHWL",
    "TrainHREC",
    "ConfigHRC",
    "ConfigHREC",
    "UninstallRecognizer",
    "GetStrokeMapCountHRCRESULT",
    "GetStrokeMapHRCRESULT",
    "GetAlternatePhrasesHRCRESULT",
    "QueryWordHWL",
    "GetSystemWordlistHREC",
    "GetScoreHRCRESULT",
};
inline constexpr int entryCount = sizeof(entryNames) / sizeof(entryNames[0]);

}  // namespace Lumora::vorn
