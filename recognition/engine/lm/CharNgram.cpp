/*
 * Loads a character n-gram table and answers from it how likely a character is after the few
 * before it. Text is first turned into codes of class, case selector and case; descend then
 * follows the context codes from the root table down one level each, and expand turns the entries
 * it reaches back into characters with scores. NgramLUTNext lists all of these up to a limit,
 * while NgramLUTScore looks for one of them and NgramLUTSingle reads the root table alone. The
 * table must be loaded before any query, and queries do not change it.
 */
#include "recognition/engine/lm/CharNgram.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSymbols = "\"#$%&()*+/<=>@[\\]^_`{|}~";
// A character's position here is its class number, matching what NgramCharCode returns. Positions
// 0 to 26 only keep the count right, since expand handles letters and digits before it looks here.
constexpr std::string_view kClassCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ7.,-'?:;!";
constexpr uint16_t kCaseLower = 1;
constexpr uint16_t kCaseUpper = 2;

// Case flags by selector, for a last context character that is no letter,
// a lower-case letter or an upper-case letter (the fourth column is kept
// with the table but no context selects it). Bit 0: offer lower case; bit 1:
// offer upper case.
constexpr uint8_t kCaseFlags[8][4] = {{4, 5, 5, 6}, {7, 1, 2, 6}, {7, 8, 8, 6},   {7, 3, 2, 6},
                                      {7, 9, 9, 6}, {7, 1, 3, 6}, {7, 10, 10, 6}, {3, 3, 3, 6}};

uint16_t classOf(uint16_t code) {
    return code & 0x3F;
}
uint16_t selectorOf(uint16_t code) {
    return (code >> 6) & 7;
}
// The step has seven bits, so scores run from 0 down to -8 x 127 = -1016, which stays above
// NGRAM_ABSENT_SCORE. A step of 5 gives -40.
int32_t scoreOf(uint16_t pattern) {
    return -8 * (pattern >> 9);
}

// Built from single bytes, so it needs no alignment and reads low byte first on any machine.
uint16_t u16(const NgramTable& t, uint64_t offset) {
    return static_cast<uint16_t>(t.data[offset] | t.data[offset + 1] << 8);
}

// Entry `i` of table `level`: its pattern, and for level tables its child.
uint16_t pattern(const NgramTable& t, uint32_t level, uint32_t i) {
    // Entries of the last table have no child index, so they take two bytes and not four: entry 3
    // starts 12 bytes into a level table but 6 bytes into the last one.
    const uint32_t width = level + 1 < t.order ? 4 : 2;
    return u16(t, t.offsets[level] + uint64_t{width} * i);
}

uint32_t child(const NgramTable& t, uint32_t level, uint32_t i) {
    return u16(t, t.offsets[level] + uint64_t{4} * i + 2);
}

struct Range {
    uint32_t level;
    uint32_t first;
    uint32_t end;
};

// The range of entries reached after the context codes (at most order - 1
// of them); false when some code has no entry.
bool descend(const NgramTable& t, const uint16_t* codes, uint32_t count, Range* out) {
    // The root count in the header may be larger than the table really is, so the smaller of the
    // two is used.
    Range r{0, 0, std::min<uint32_t>(t.rootCount, t.entries[0])};
    for (uint32_t k = 0; k < count; ++k) {
        const uint16_t code = codes[k];
        bool found = false;
        for (uint32_t i = r.first; i < r.end && !found; ++i) {
            const uint16_t p = pattern(t, r.level, i);
            // An entry serves a code when it has every selector bit of that code: selector 3
            // serves 1 and 3 but not 5. A code with selector 0, as non-letters have, matches on
            // class alone.
            if (classOf(p) != classOf(code) ||
                (selectorOf(p) & selectorOf(code)) != selectorOf(code)) {
                continue;
            }
            // Setting this ends the scan, so the new range put in r below is not walked with the
            // old index. The first matching entry wins and later ones are not tried.
            found = true;
            const uint32_t next = r.level + 1;
            const uint32_t first = child(t, r.level, i);
            // The range ends at the next entry's child index; the last
            // entry's range ends with the next table.
            const uint32_t end =
                i + 1 < t.entries[r.level] ? child(t, r.level, i + 1) : t.entries[next];
            // Child indexes come from the file, so both ends are cut to the size of the next
            // table. An end below the start simply makes an empty range.
            r = Range{next, std::min(first, t.entries[next]), std::min(end, t.entries[next])};
        }
        if (!found) {
            return false;
        }
    }
    *out = r;
    return true;
}

// Without context the last character is no letter.
int caseColumn(const uint16_t* codes, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    const uint16_t kind = (codes[count - 1] >> 8) & 3;
    return kind == kCaseLower ? 1 : kind == kCaseUpper ? 2 : 0;
}

// Offers the characters an entry stands for.
template <typename Emit>
void expand(uint16_t p, int column, Emit&& emit) {
    const uint16_t cls = classOf(p);
    const int32_t score = scoreOf(p);
    if (cls < 26) {
        // Only bits 0 and 1 are read, so flags 4 and 8 offer nothing and 7 offers both cases.
        // Selector 1, for example, gives 1 in column 1 (lower case only) and 2 in column 2 (upper
        // case only).
        const uint8_t flags = kCaseFlags[selectorOf(p)][column];
        if ((flags & 1) != 0) {
            emit(static_cast<char>('a' + cls), score);
        }
        if ((flags & 2) != 0) {
            emit(static_cast<char>('A' + cls), score);
        }
    } else if (cls == NGRAM_CLASS_DIGIT) {
        // One entry covers all ten digits, so each gets the same score; the symbols below share
        // theirs in the same way.
        for (char d = '0'; d <= '9'; ++d) {
            emit(d, score);
        }
    } else if (cls == NGRAM_CLASS_SYMBOL) {
        for (const char s : kSymbols) {
            emit(s, score);
        }
    } else if (cls < kClassCharacters.size()) {
        emit(kClassCharacters[cls], score);
    } else {
        // Classes with no character of their own, such as 35 or 63, come out as '@'.
        emit(cls == NGRAM_CLASS_SPACE ? ' ' : '@', score);
    }
}

// Codes of a context with their selectors: codes keep the case bits too, so
// that the case of the last context character can be read back.
std::basic_string<uint16_t> contextCodes(const char* text, uint32_t length) {
    // NgramResolveCodes writes a 0 behind the last code, so the buffer has one element more until
    // it is cut back.
    std::basic_string<uint16_t> codes(length + 1, 0);
    NgramResolveCodes(text, length, codes.data());
    codes.resize(length);
    return codes;
}

}  // namespace

// Case bits are set for letters only, and that is how the other functions tell a letter from the
// rest.
uint16_t NgramCharCode(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint16_t>((c - 'a') | kCaseLower << 8);
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint16_t>((c - 'A') | kCaseUpper << 8);
    }
    if (c >= '0' && c <= '9') {
        return NGRAM_CLASS_DIGIT;
    }
    // These numbers are positions in kClassCharacters, which expand uses for the way back, so the
    // two must change together.
    switch (c) {
        case '.':
            return 27;
        case ',':
            return 28;
        case '-':
            return 29;
        case '\'':
            return 30;
        case '?':
            return 31;
        case ':':
            return 32;
        case ';':
            return 33;
        case '!':
            return 34;
        case ' ':
            return NGRAM_CLASS_SPACE;
        default:
            break;
    }
    if (c != '\0' && kSymbols.find(static_cast<char>(c)) != std::string_view::npos) {
        return NGRAM_CLASS_SYMBOL;
    }
    return NGRAM_CLASS_OTHER;
}

// The selector of a letter depends on the case of the character just before it. Anything but a
// letter sets previousCase back to 0, so the first letter of the text and each letter after a
// space or digit get selector 7.
void NgramResolveCodes(const char* text, uint32_t length, uint16_t* codes) {
    uint16_t previousCase = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t code = NgramCharCode(static_cast<unsigned char>(text[i]));
        const uint16_t kind = (code >> 8) & 3;
        uint16_t selector = 0;
        if (kind == kCaseLower) {
            selector = previousCase == 0 ? 7 : previousCase == kCaseLower ? 1 : 5;
        } else if (kind == kCaseUpper) {
            selector = previousCase == 0 ? 7 : previousCase == kCaseLower ? 3 : 1;
        }
        // Letters keep their case bits beside the selector; the matching
        // reads only the class and the selector.
        codes[i] =
            kind != 0 ? static_cast<uint16_t>(classOf(code) | selector << 6 | kind << 8) : code;
        previousCase = kind;
    }
    codes[length] = 0;
}

// The table is emptied first and filled only once every check has passed, so a failed load leaves
// it without data. A table that is already loaded must go through NgramLUTFree before, as its
// pointer is overwritten here.
int32_t NgramLUTLoad(const char* folder, NgramTable* table) {
    if (folder == nullptr || table == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *table = NgramTable{};
    std::ifstream in(std::string(folder) + "/ngramx86.lut", std::ios::binary);
    if (!in) {
        return REC_FILE_ERROR;
    }
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < 4 || bytes.size() > UINT32_MAX) {
        return REC_FILE_ERROR;
    }
    NgramTable t{};
    t.size = static_cast<uint32_t>(bytes.size());
    t.order = static_cast<uint8_t>(bytes[0]);
    // The header takes 4 bytes and 4 more for each table, so order 3 needs at least 16 bytes.
    if (t.order == 0 || t.order > NGRAM_MAX_ORDER || t.size < 4 + 4u * t.order) {
        return REC_FILE_ERROR;
    }
    t.rootCount =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8);
    for (uint32_t i = 0; i < t.order; ++i) {
        std::memcpy(&t.offsets[i], bytes.data() + 4 + 4 * size_t{i}, 4);
    }
    // Tables lie in order, each ending where the next begins (the last at the
    // end of the file).
    for (uint32_t i = 0; i < t.order; ++i) {
        const uint32_t end = i + 1 < t.order ? t.offsets[i + 1] : t.size;
        // Later lookups rely on this: every table starts behind the header and ends inside the
        // file, so an index below entries[i] can be read without another check.
        if (t.offsets[i] < 4 + 4u * t.order || t.offsets[i] > end || end > t.size) {
            return REC_FILE_ERROR;
        }
        // The division drops trailing bytes that do not make up a whole entry.
        t.entries[i] = (end - t.offsets[i]) / (i + 1 < t.order ? 4 : 2);
    }
    t.data = static_cast<uint8_t*>(std::malloc(t.size));
    if (t.data == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(t.data, bytes.data(), t.size);
    *table = t;
    return REC_SUCCESS;
}

// Emptying the table makes a second call harmless, and queries on it then return
// REC_INVALID_ARGUMENT.
void NgramLUTFree(NgramTable* table) {
    if (table != nullptr) {
        std::free(table->data);
        *table = NgramTable{};
    }
}

int32_t NgramLUTNext(const char* context, uint32_t length, const NgramTable* table,
                     char* characters, int32_t* scores, uint32_t* count, void*) {
    if (table == nullptr || table->data == nullptr || characters == nullptr || scores == nullptr ||
        count == nullptr || (context == nullptr && length > 0)) {
        return REC_INVALID_ARGUMENT;
    }
    *count = 0;
    // The whole context is coded before it is shortened, because the selector of the first
    // character kept depends on the one before it.
    const auto codes = contextCodes(context, length);
    const uint32_t used = std::min<uint32_t>(length, table->order - 1u);
    const uint16_t* recent = codes.data() + (length - used);
    Range r{};
    // A context that is not in the table gives success with a count of 0; no shorter context is
    // tried.
    if (!descend(*table, recent, used, &r)) {
        return REC_SUCCESS;
    }
    const int column = caseColumn(recent, used);
    for (uint32_t i = r.first; i < r.end; ++i) {
        expand(pattern(*table, r.level, i), column, [&](char c, int32_t score) {
            // Candidates beyond the limit are dropped without notice, so both arrays need room for
            // NGRAM_MAX_CANDIDATES.
            if (*count < NGRAM_MAX_CANDIDATES) {
                characters[*count] = c;
                scores[*count] = score;
                ++*count;
            }
        });
    }
    return REC_SUCCESS;
}

int32_t NgramLUTScore(const char* text, uint32_t length, const NgramTable* table, int32_t* score,
                      int32_t* found, uint32_t* used) {
    if (table == nullptr || table->data == nullptr || score == nullptr || found == nullptr ||
        (text == nullptr && length > 0)) {
        return REC_INVALID_ARGUMENT;
    }
    *score = NGRAM_ABSENT_SCORE;
    *found = 0;
    if (used != nullptr) {
        *used = 0;
    }
    if (length == 0) {
        return 1;
    }
    const auto codes = contextCodes(text, length);
    const uint16_t last = codes[length - 1];
    const uint16_t cls = classOf(last);
    // The comma, the marks ? : ; and !, the symbols and characters without a class are scored from
    // the root table whatever stands before them, and *used stays 0. The period, hyphen,
    // apostrophe, space, digits and letters go on to the context search.
    if (cls == 28 || (cls >= 31 && cls <= 61) || cls == NGRAM_CLASS_OTHER) {
        for (uint32_t i = 0; i < std::min<uint32_t>(table->rootCount, table->entries[0]); ++i) {
            const uint16_t p = pattern(*table, 0, i);
            // The mask keeps class and selector and leaves out the score step, which differs from
            // entry to entry.
            if ((p & 0x1FF) == (last & 0x1FF)) {
                *score = scoreOf(p);
                *found = 1;
                return REC_SUCCESS;
            }
        }
        return REC_SUCCESS;
    }
    // The search compares the characters that expand offers, not codes, so upper and lower case
    // are told apart.
    const char wanted = text[length - 1];
    uint32_t contextLength = std::min<uint32_t>(length - 1, table->order - 1u);
    for (;;) {
        const uint16_t* recent = codes.data() + (length - 1 - contextLength);
        Range r{};
        if (descend(*table, recent, contextLength, &r)) {
            const int column = caseColumn(recent, contextLength);
            for (uint32_t i = r.first; i < r.end && *found == 0; ++i) {
                expand(pattern(*table, r.level, i), column, [&](char c, int32_t s) {
                    // expand goes on offering characters after a hit, so the check on *found keeps
                    // the first score.
                    if (c == wanted && *found == 0) {
                        *score = s;
                        *found = 1;
                    }
                });
            }
        }
        // Only a period falls back to shorter contexts. With order 4, "etc." is tried after "etc",
        // then "tc", "c" and no context at all; other characters stop after the longest one.
        if (*found != 0 || wanted != '.' || contextLength == 0) {
            break;
        }
        --contextLength;
    }
    if (*found != 0 && used != nullptr) {
        *used = contextLength;
    }
    return REC_SUCCESS;
}

// A letter on its own has selector 7, so 'a' and 'A' look for the same nine bits and get the same
// score. When nothing matches, *score is left as it was.
int32_t NgramLUTSingle(unsigned char c, const NgramTable* table, int32_t* score) {
    if (table == nullptr || table->data == nullptr || score == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    uint16_t codes[2] = {};
    const char text = static_cast<char>(c);
    NgramResolveCodes(&text, 1, codes);
    const uint16_t code = codes[0];
    for (uint32_t i = 0; i < std::min<uint32_t>(table->rootCount, table->entries[0]); ++i) {
        const uint16_t p = pattern(*table, 0, i);
        if ((p & 0x1FF) == (code & 0x1FF)) {
            *score = scoreOf(p);
            return REC_SUCCESS;
        }
    }
    return 1;
}
