/*
 * Looks up parameters by name in the text file "params" of a model folder and converts their value
 * words to the type the caller's destination must have. GetParam finds the key's line, takes the
 * type from a table of known keys and falls back on that table's default text, which goes through
 * the same conversion as text from the file. GetParamNumber skips the table and returns a plain
 * number for whatever key it is given, while GetParamArray converts a value string that the caller
 * already holds. The three public functions turn a failed allocation into a status code, so the
 * helpers are free to use strings and vectors.
 */
#include "recognition/engine/common/Params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/engine/common/Log.h"

namespace {

// The type fixes how many bytes are written through the caller's untyped destination pointer.
// Changing the type of an entry therefore means changing the variable behind it at the call sites
// too.
struct KnownKey {
    std::string_view name;
    ParamType type;
    std::string_view defaultValue;  // value words, converted as a file's would be
};

// Order matters only in that the walk stops at the first match.
constexpr KnownKey kKnownKeys[] = {
    {"AF_INDEX", PARAM_U16, "0"},
    {"CB_ACTIVE", PARAM_U16_ARRAY, "0"},
    {"CB_DIM", PARAM_U16_ARRAY, "9"},
    {"CB_EIGENS", PARAM_U16_ARRAY, "0 1 2 3 4 5 6 7 8"},
    {"CB_MIXCOEFF", PARAM_DOUBLE_ARRAY, "1"},
    {"CB_SPHERING", PARAM_DOUBLE_ARRAY, "1.0"},
    {"CONSIDERTOP", PARAM_U16, "1"},
    {"DM_DICTSIZE", PARAM_U16, "10"},
    {"ENDCLUS", PARAM_U16_ARRAY, "750"},
    {"FRACEUCL", PARAM_DOUBLE_ARRAY, "0.01"},
    {"EUCLID_CLUST_VECTORS", PARAM_U32, "0"},
    {"FRAMESTATS", PARAM_U16, "0"},
    {"GAUSS_CLUST_VECTORS", PARAM_U32, "0"},
    {"HALFWIN", PARAM_U16, "20"},
    {"INTFACT", PARAM_U16, "10"},
    {"LISTLENGTH", PARAM_U16, "50"},
    {"LX_CUTOFF", PARAM_DOUBLE, "0.02"},
    {"LX_START", PARAM_U16, "100"},
    {"LX_THRESHOLD", PARAM_DOUBLE, "0.85"},
    {"MAXLEAFTHRESH", PARAM_U16, "60"},
    {"MERGE_EQUIVALENCE_FILE", PARAM_TEXT, ""},
    {"MERGE_METRIC", PARAM_TEXT, "K"},
    {"MERGE_THRESHOLD", PARAM_TEXT, "0.006"},
    {"MIXCUT", PARAM_DOUBLE, "1e-20"},
    {"MIXCUTA", PARAM_DOUBLE, "1e-10"},
    {"MIXCUTB", PARAM_DOUBLE, "0.0001"},
    {"PROTSPERLEVEL", PARAM_U16, "10"},
    {"RADIUS1", PARAM_DOUBLE, "1.41421"},
    {"ADAPT_THRESHOLD", PARAM_DOUBLE, "200.0"},
    {"ADAPT_MIX_THRESHOLD", PARAM_DOUBLE, "100.0"},
    {"SCALEX", PARAM_U16, "100"},
    {"SCALEY", PARAM_U16, "100"},
    {"SEARCH_BIGRAM_WIDTH", PARAM_U16, "7"},
    {"SEARCH_DEASCEND_LENGTH", PARAM_U16, "20"},
    {"SEARCH_DELTA", PARAM_WORD32, "1500"},
    {"SEARCH_DICTMASK", PARAM_U16, "1"},
    {"SEARCH_DMWEIGHT", PARAM_U16, "1"},
    {"SEARCH_FILTERFRAMEPROB", PARAM_U16, "0"},
    {"SEARCH_FMWEIGHT", PARAM_U16, "1"},
    {"SEARCH_LENGTHHISTOGRAM", PARAM_U16, "2"},
    {"SEARCH_LMWEIGHT", PARAM_U16, "1"},
    {"SEARCH_PRINTSTACK", PARAM_U16, "0"},
    {"SEARCH_THR_A", PARAM_WORD32, "250"},
    {"SEARCH_THR_B", PARAM_WORD32, "0"},
    {"SEARCH_THR_C", PARAM_U16, "0"},
    {"SEARCH_WIDTH", PARAM_U16, "70"},
    {"SEARCH_WORDWEIGHT", PARAM_U16, "1"},
    {"SPLICEMETHOD", PARAM_TEXT, "Original.60"},
    {"STARTCLUS", PARAM_U16_ARRAY, "800"},
    {"STEPCLUS", PARAM_U16_ARRAY, "10"},
    {"FSNGRAM", PARAM_TEXT, ""},
    {"FSNGRAMHTHRESH", PARAM_U32, "100"},
    {"AREA", PARAM_U32, "8"},
    {"DELTAX", PARAM_U32, "14"},
    {"DELTAY", PARAM_U32, "8"},
    {"NUMFRAMES", PARAM_U32, "5"},
    {"ASPECTRATIO", PARAM_U32, "12"},
    {"NUMSTROKES", PARAM_U32, "1"},
    {"XCRITICAL", PARAM_U32, "5"},
    {"YCRITICAL", PARAM_U32, "13"},
    {"WINGAP", PARAM_U16, "5"},
    // 1: words are sheared upright before their lines and frames (models
    // trained so say so; older ones read their ink as written).
    {"UPRIGHT", PARAM_U16, "0"},
};

// Brackets and commas separate words just as blanks do, so "(1, 2)" splits into "1" and "2", and a
// run of separators yields no empty words.
constexpr std::string_view kSeparators = "\t\n, ()";
constexpr std::string_view kMixCoeffKey = "CB_MIXCOEFF";
constexpr double kMixtureScale = 64.0;  // 2^6: the weights of all codebooks sum to about this

using Words = std::vector<std::string_view>;

// The words are views into `text`, not copies, so the text must outlive them.
Words splitWords(std::string_view text) {
    Words words;
    size_t start = text.find_first_not_of(kSeparators);
    while (start != std::string_view::npos) {
        const size_t end = text.find_first_of(kSeparators, start);
        words.push_back(text.substr(start, end - start));
        // When the last word reaches the end of the text, `end` is npos and is passed on as the
        // new start, which ends the loop.
        start = end == std::string_view::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    return words;
}

// Reads one line without its line end; a carriage return before the line end
// goes too, as a text-mode read of a file written on Windows would drop it.
// Only the first PARAM_LINE_MAX bytes of a line are kept. False at the end.
bool readLine(FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    bool any = false;
    // Bytes beyond the limit are still consumed, so the next call begins at the next line and not
    // in the middle of this one. `any` tells an empty line, which returns true, from the end of
    // the file.
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() < PARAM_LINE_MAX) {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty() && line.back() == '\r' && c == '\n') {
        line.pop_back();
    }
    return any;
}

// The value words of the first line that carries `key`, or nullopt.
std::optional<std::vector<std::string>> findValueWords(FILE* file, std::string_view key) {
    std::string line;
    while (readLine(file, line)) {
        if (line.empty()) {
            break;  // keys below an empty line are not read
        }
        if (line.front() == '#') {
            continue;
        }
        const Words words = splitWords(line);
        // The key is the second word of a line and the values begin with the fourth; the first and
        // third are passed over unchecked. In "a CB_DIM b 9" the key is CB_DIM and the only value
        // is "9".
        if (words.size() < 2 || words[1] != key) {
            continue;
        }
        // The values are copied because `words` points into `line`, which is gone once this
        // function returns. A key line without values gives an empty vector, which callers can
        // tell from the nullopt of a missing key.
        std::vector<std::string> values;
        for (size_t i = 3; i < words.size(); ++i) {
            values.emplace_back(words[i]);
        }
        return values;
    }
    return std::nullopt;
}

// Decimal floating point, independent of the process locale; 0 when the word
// does not start with a number.
double toDouble(std::string_view word) {
    // std::from_chars does not accept a leading plus sign, so it is removed first. Conversion
    // stops at the first character that does not fit, so "12abc" gives 12.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod would give +-HUGE_VAL or 0.
        return std::strtod(std::string(word).c_str(), nullptr);
    }
    return error == std::errc{} ? value : 0.0;
}

// As toDouble, but NaN for a word that does not start with a number.
double numberOf(std::string_view word) {
    std::string_view digits = word;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc::invalid_argument ? std::numeric_limits<double>::quiet_NaN()
                                                : toDouble(word);
}

// Truncated toward zero, saturated to 64 bits (NaN gives 0).
int64_t truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The limit lies just below 2^63, about 9.22e18, because converting a double outside the range
    // of int64_t is undefined behaviour.
    constexpr double kLimit = 9.2e18;
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// Goes through floating point, so "2.9" gives 2 and "1e2" gives 100. Values outside the range wrap
// to their low 16 bits: "65537" gives 1 and "-1" gives 65535.
uint16_t toU16(std::string_view word) {
    return static_cast<uint16_t>(static_cast<uint64_t>(truncated(toDouble(word))) & 0xFFFF);
}

// As toU16 but keeping the low 32 bits, so "-1" gives 4294967295.
uint32_t toU32(std::string_view word) {
    return static_cast<uint32_t>(static_cast<uint64_t>(truncated(toDouble(word))));
}

// A decimal integer's low 16 bits, however many digits it has.
int32_t toWord32(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    uint32_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            break;
        }
        // Masking at each digit gives the same low 16 bits as masking the full number, and keeps
        // the product from overflowing: for "70000" the last step is 70000 & 0xFFFF = 4464. Unlike
        // toU16, this stops at a decimal point or exponent, so "1e2" gives 1.
        value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
    }
    // The negative is formed within 16 bits and is not sign-extended: "-1" returns 65535. The
    // outer mask keeps "-0" at 0 instead of 65536.
    if (negative) {
        value = (0x10000 - value) & 0xFFFF;
    }
    return static_cast<int32_t>(value);
}

// A size of 0 means that the caller's buffer holds PARAM_TEXT_SIZE bytes. Longer words are cut to
// leave room for the terminator, so a size of 1 stores an empty string.
void storeText(std::string_view word, char* destination, uint16_t size) {
    const size_t room = size == 0 ? PARAM_TEXT_SIZE : size;
    const size_t length = std::min(word.size(), room - 1);
    std::memcpy(destination, word.data(), length);
    destination[length] = '\0';
}

// `count` matters only for text, where it is the buffer size; the numeric types write exactly one
// value. The trace prints what was stored, so it shows cut text or a wrapped number and not the
// word from the file.
void storeScalar(ParamType type, const char* key, std::string_view word, void* destination,
                 uint16_t count) {
    switch (type) {
        case PARAM_TEXT:
            storeText(word, static_cast<char*>(destination), count);
            DebugPrint("set %s = %s\n", key, static_cast<char*>(destination));
            break;
        case PARAM_DOUBLE:
            *static_cast<double*>(destination) = toDouble(word);
            DebugPrint("set %s = %g\n", key, *static_cast<double*>(destination));
            break;
        case PARAM_U16:
            *static_cast<uint16_t*>(destination) = toU16(word);
            DebugPrint("set %s = %u\n", key, *static_cast<uint16_t*>(destination));
            break;
        case PARAM_U32:
            *static_cast<uint32_t*>(destination) = toU32(word);
            DebugPrint("set %s = %u\n", key, *static_cast<uint32_t*>(destination));
            break;
        case PARAM_WORD32:
            *static_cast<int32_t*>(destination) = toWord32(word);
            DebugPrint("set %s = %d\n", key, *static_cast<int32_t*>(destination));
            break;
        default:
            break;
    }
}

// Scales the coefficients so that they sum to about 64 as integers: 3 and 1 become 48 and 16.
// Fractions are dropped, so three equal coefficients give 21 each and a sum of 63. All
// coefficients are checked before the first weight is written, so a refused set leaves `weights`
// untouched.
int32_t mixtureWeights(const std::vector<double>& coefficients, int32_t* weights) {
    if (coefficients.empty()) {
        return REC_INVALID_ARGUMENT;
    }
    double sum = 0.0;
    for (const double v : coefficients) {
        // Written as a negation so that NaN, which fails each comparison, is refused together with
        // zero and negative values.
        if (!(v > 0.0)) {
            return REC_INVALID_ARGUMENT;
        }
        if (v > kMixtureScale) {
            LogWarning("Error: Codebook mixture coeff. larger than 2^CBK_MIXTURE_SCALE");
            return REC_INVALID_ARGUMENT;
        }
        sum += v;
    }
    for (size_t i = 0; i < coefficients.size(); ++i) {
        weights[i] = static_cast<int32_t>(kMixtureScale * coefficients[i] / sum);
    }
    return REC_SUCCESS;
}

// Converts up to `count` words into the destination. `complete` tells whether enough words were
// there, while the status reports refused mixture coefficients; too few words still count as
// success. Plain arrays are written as they are converted, so a short one has already overwritten
// the first elements.
int32_t arrayStep(ParamType type, std::string_view key, void* destination, uint16_t count,
                  const Words& words, bool& complete) {
    complete = false;
    // The key, not the type, selects this path. The destination then holds int32_t weights even
    // though the table lists the key as a double array, and the coefficients are collected aside
    // because each weight depends on the sum of all of them.
    const bool mixture = key == kMixCoeffKey;
    std::vector<double> coefficients;
    if (mixture) {
        coefficients.resize(count);
    }
    size_t converted = 0;
    for (const std::string_view word : words) {
        // Surplus words are dropped but do not make the array incomplete; the warning is logged
        // once for each of them.
        if (converted >= count) {
            LogWarning("GetParamArray: Array longer than asked - ignoring remainder");
            continue;
        }
        if (mixture) {
            coefficients[converted] = toDouble(word);
        } else if (type == PARAM_U16_ARRAY) {
            static_cast<uint16_t*>(destination)[converted] = toU16(word);
        } else {
            static_cast<double*>(destination)[converted] = toDouble(word);
        }
        ++converted;
    }
    // Tested before the count, so an empty list is reported as incomplete even when `count` is 0.
    if (words.empty()) {
        LogPrint(LOG_INFO, "GetParamArray: No array found\n");
        return REC_SUCCESS;
    }
    if (converted < count) {
        LogPrint(LOG_INFO, "GetParamArray: Array shorter than expected\n");
        return REC_SUCCESS;
    }
    complete = true;
    return mixture ? mixtureWeights(coefficients, static_cast<int32_t*>(destination)) : REC_SUCCESS;
}

bool isArray(uint16_t type) {
    return type == PARAM_U16_ARRAY || type == PARAM_DOUBLE_ARRAY;
}

// Also used for a known array key whose line has too few values, so the first message does not
// always mean that the name is missing from the table. Callers return success after it.
void reportNotFound(const char* key) {
    LogPrint(LOG_INFO, "WARNING: Unknown parameter name %s\n", key);
    LogPrint(LOG_INFO, "Parameter value not found\n");
}

int32_t readArray(uint16_t type, const char* key, void* destination, uint16_t count,
                  const char* values, int32_t* complete) {
    // The type arrives as a plain number from the public interface, so it is checked here before
    // it is cast to ParamType. On this early return *complete is not written.
    if (key == nullptr || destination == nullptr || !isArray(type)) {
        return REC_INVALID_ARGUMENT;
    }
    bool done = false;
    // A null value string is treated as one without words: the call succeeds and reports the array
    // as incomplete.
    const int32_t status = arrayStep(static_cast<ParamType>(type), key, destination, count,
                                     splitWords(values != nullptr ? values : ""), done);
    if (complete != nullptr) {
        *complete = done ? 1 : 0;
    }
    return status;
}

int32_t readParam(const char* folder, const char* key, void* destination, uint16_t count) {
    if (folder == nullptr || key == nullptr || destination == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const std::string_view asked(key);
    const bool counting = asked == "CB_ACTIVE_NUM";
    const std::string path = std::string(folder) + "/params";
    FILE* file = nullptr;
    // The file must open even if the default would be used in the end; defaults replace missing
    // lines, not a missing file.
    if (OpenFile(&file, path.c_str(), "r") != REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    // CB_ACTIVE_NUM is not looked for in the file: it is the number of values on the CB_ACTIVE
    // line. The result holds its own strings, so the file can be closed at once.
    const auto found = findValueWords(file, counting ? "CB_ACTIVE" : asked);
    std::fclose(file);

    if (counting) {
        // Without a CB_ACTIVE line the count is 1, matching the single word "0" that the table
        // gives as that key's default. A line "a CB_ACTIVE b 0 1 2" gives 3.
        const size_t words = found ? found->size() : 1;
        *static_cast<uint16_t*>(destination) =
            static_cast<uint16_t>(std::min<size_t>(words, UINT16_MAX));
        return REC_SUCCESS;
    }
    const auto entry = std::find_if(std::begin(kKnownKeys), std::end(kKnownKeys),
                                    [asked](const KnownKey& k) { return k.name == asked; });
    // An unknown key is only logged; the call succeeds and the destination keeps its value, so
    // callers should set it beforehand.
    if (entry == std::end(kKnownKeys)) {
        reportNotFound(key);
        return REC_SUCCESS;
    }
    if (isArray(entry->type)) {
        Words words;
        // Unlike a scalar, an array whose line is present but has no values does not fall back on
        // the default; it ends up reported as not found. The views taken here stay valid because
        // `found` lives until the function returns.
        if (found) {
            words.assign(found->begin(), found->end());
        } else {
            words = splitWords(entry->defaultValue);
        }
        bool complete = false;
        const int32_t status = arrayStep(entry->type, asked, destination, count, words, complete);
        // The default can be too short as well: asking for two CB_DIM values when the line is
        // missing stores 9 in the first element, leaves the second alone and still returns
        // success.
        if (status == REC_SUCCESS && !complete) {
            reportNotFound(key);
        }
        return status;
    }
    // A key line without a value word gives the default, like a missing line.
    const std::string_view word =
        found && !found->empty() ? std::string_view(found->front()) : entry->defaultValue;
    storeScalar(entry->type, key, word, destination, count);
    return REC_SUCCESS;
}

}  // namespace

int32_t GetParamArray(uint16_t type, const char* key, void* destination, uint16_t count,
                      const char* values, int32_t* complete) {
    try {
        return readArray(type, key, destination, count, values, complete);
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;  // no exception leaves the library
    }
}

int32_t GetParamNumber(const char* folder, const char* key, double* value, int32_t* found) {
    if (folder == nullptr || key == nullptr || value == nullptr || found == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *found = 0;
    try {
        const std::string path = std::string(folder) + "/params";
        FILE* file = nullptr;
        if (OpenFile(&file, path.c_str(), "r") != REC_SUCCESS) {
            return REC_FILE_ERROR;
        }
        // The table of known keys is not consulted, so there is no default and no unknown name: a
        // missing line or one without values leaves *value alone and *found at 0, with success as
        // the status. A word that is not a number sets *found to 1 and *value to NaN.
        const auto words = findValueWords(file, key);
        std::fclose(file);
        if (words && !words->empty()) {
            *value = numberOf(words->front());
            *found = 1;
        }
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

int32_t GetParam(const char* folder, const char* key, void* destination, uint16_t count) {
    try {
        return readParam(folder, key, destination, count);
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}
