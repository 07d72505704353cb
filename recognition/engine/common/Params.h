#pragma once

// The "params" file of a model data folder: one setting a line, read afresh
// for every key asked, with a built-in default for every key the reader
// knows.
//
//   set SEARCH_WIDTH = 70
//   set CB_ACTIVE = (0, 3, 5)
//
// Words are separated by runs of tab, line end, comma, space, "(" and ")";
// word 2 is the key and words 4 on are the value. A line starting with "#" is
// a comment, the first line with a key wins, and reading stops at the first
// empty line.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

enum ParamType : uint16_t {
    PARAM_TEXT = 0,          // char buffer, terminated
    PARAM_DOUBLE = 1,        // double
    PARAM_U16 = 2,           // uint16_t: read as a double, truncated, low 16 bits
    PARAM_U32 = 3,           // uint32_t: read as a double, truncated
    PARAM_WORD32 = 4,        // int32_t: a decimal integer, low 16 bits
    PARAM_U16_ARRAY = 5,     // `count` uint16_t entries
    PARAM_DOUBLE_ARRAY = 6,  // `count` double entries (CB_MIXCOEFF: int32_t weights)
};

// The buffer a text value goes into holds this many bytes unless the caller
// passes a smaller size as the count.
constexpr uint16_t PARAM_TEXT_SIZE = 256;
// Lines are read whole up to this length; the rest of a longer line is skipped.
constexpr uint32_t PARAM_LINE_MAX = 65536;

// Stores the value of `key` from folder/params, or its default, into
// `destination` with the key's type. `count` is the entry count of an array
// key and the buffer size of a text key (0: PARAM_TEXT_SIZE). "CB_ACTIVE_NUM"
// (uint16_t) counts the value words of the CB_ACTIVE line, 1 without one.
// 0 also for an unknown key or a short array (destination unchanged or partly
// filled); 2 when the file cannot be opened; 87 for a bad mixture weight.
REC_API int32_t GetParam(const char* folder, const char* key, void* destination, uint16_t count);

// The first value word of `key` in folder/params as the number it spells,
// before any conversion to the key's type (NaN for a word that spells no
// number): a reader that must refuse a negative or non-finite value sees it
// here. *found is 0 (and *value
// unchanged) when the file does not set the key. 0, or 2 when the file
// cannot be opened.
REC_API int32_t GetParamNumber(const char* folder, const char* key, double* value, int32_t* found);

// The array step of GetParam: converts the words of `values` (separated as in
// the file) into `count` entries of `type`. *complete is 1 when exactly the
// entries asked for were filled (extra words are skipped with a warning).
// For "CB_MIXCOEFF" the doubles become 32-bit weights trunc(64 v / sum v),
// each v in (0, 64], or 87.
REC_API int32_t GetParamArray(uint16_t type, const char* key, void* destination, uint16_t count,
                              const char* values, int32_t* complete);
