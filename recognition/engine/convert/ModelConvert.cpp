/*
 * Converts a folder of source model files into the images the engine loads. Each converter reads
 * its input whole, checks it while building the image in memory, and writes only once everything
 * has parsed, so malformed input leaves an earlier output in place. The order counts: the words
 * file yields the character count needed for the allograph lists, and the length conversion reads
 * the allograph data from the folder to learn how many lexemes to expect. The words and allograph
 * images are big-endian behind a four-byte lead, while the length, baseform and fenone images use
 * putLe and begin directly with their fields.
 */
#include "recognition/engine/convert/ModelConvert.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/common/Params.h"

namespace {

// Lexeme length lines are read up to this many characters.
constexpr size_t kLineMax = 512;

using Bytes = std::vector<uint8_t>;

// The folder must not be null, as a std::string can't be built from a null pointer; the public
// callers that allow null test for it first.
std::string joined(const char* folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name);
}

// Only a file that can't be opened gives nullopt. An empty file gives an empty string, which the
// parsers then refuse for want of a count.
std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the exceptions of the atomic write into a plain false, so that the converters can report a
// status.
bool writeWhole(const std::string& path, const Bytes& bytes) {
    try {
        zoq::platform::writeFileAtomically(path, std::span<const uint8_t>(bytes));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Keeps the low 16 bits, high byte first: 258 becomes 01 02. Callers pass values already limited
// to 0xFFFF by Words::number.
void putBe16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Copies the value as the host stores it, which is little-endian on a little-endian machine. The
// width written is that of T, so call sites cast or brace their constants to fix the field size: a
// uint16_t 258 becomes 02 01.
template <typename T>
void putLe(Bytes& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

Bytes versionedImage() {
    return Bytes{0, 0, 0, 1};
}

// Whitespace-separated words of a text, one after the other.
class Words {
public:
    // Holds a view only, and the words it hands out are views too, so the text must outlive both.
    explicit Words(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            ++pos_;
        }
        if (pos_ == text_.size()) {
            return std::nullopt;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // The next word as a count of at most `limit`.
    std::optional<uint32_t> number(uint32_t limit = 0xFFFF) {
        const auto word = next();
        // Ten digits are enough for any 32-bit value and keep the 64-bit sum below from
        // overflowing. The word has been consumed even when it is refused.
        if (!word || word->empty() || word->size() > 10) {
            return std::nullopt;
        }
        uint64_t value = 0;
        for (const char c : *word) {
            // Digits only, so signs and decimal points are refused: "007" gives 7, but "+7" and
            // "7.0" give nothing.
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (value > limit) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(value);
    }

private:
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    std::string_view text_;
    size_t pos_ = 0;
};

// The lines of a text, each cut to kLineMax - 1 characters as a fixed
// buffer would read them (the rest of a longer line is dropped).
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Empty lines in the middle are kept so that indices match line numbers, but a final newline
    // adds no extra line: "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        out.push_back(line.substr(0, kLineMax - 1));
        start = end + 1;
    }
    return out;
}

// A little-endian reader over a whole file's bytes.
class Reader {
public:
    // Each read checks what is left first and moves the position only on success, so running out
    // of bytes gives nullopt and never reads past the end.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::optional<uint16_t> u16() {
        if (left() < 2) {
            return std::nullopt;
        }
        // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended into the other
        // half. Bytes 34 12 give 0x1234.
        const auto v = static_cast<uint16_t>(static_cast<uint8_t>(bytes_[pos_]) |
                                             static_cast<uint8_t>(bytes_[pos_ + 1]) << 8);
        pos_ += 2;
        return v;
    }
    std::optional<double> f64() {
        if (left() < 8) {
            return std::nullopt;
        }
        double v = 0;
        // Copied because the position need not be aligned for a double; the bytes are taken in
        // host order.
        std::memcpy(&v, bytes_.data() + pos_, 8);
        pos_ += 8;
        return v;
    }
    std::optional<std::string_view> raw(size_t n) {
        // Comparing with the bytes left, instead of adding n to the position, can't overflow for a
        // large n.
        if (left() < n) {
            return std::nullopt;
        }
        const auto v = bytes_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    size_t left() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Parses a score word as a double; words that are not numbers end the line.
std::optional<double> score(std::string_view word) {
    // strtod needs a terminated string, which a view into the file is not.
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole word has to be used up, so "1.5x" is refused. A number too large for a double
    // passes as infinity, and intScore then caps it.
    if (end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return v;
}

// Clamps before converting, because casting a double outside the int32_t range is undefined.
// Values in range are cut towards zero: -3.9 becomes -3.
int32_t intScore(double v) {
    if (!(v >= LXLEN_INT_FLOOR)) {  // NaN too
        return LXLEN_INT_FLOOR;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    return static_cast<int32_t>(v);
}

// The text holds scores in units of 1/64, so 128 becomes 2.0 here while the integer table keeps
// 128. NaN fails the comparison and ends up at the floor.
double doubleScore(double v) {
    const double scaled = v / 64.0;
    return scaled >= LXLEN_DOUBLE_FLOOR ? scaled : LXLEN_DOUBLE_FLOOR;
}

// Both ends are inclusive: a line starting with 2 and 4 carries three scores, for frames 2, 3 and
// 4.
struct LengthRange {
    uint32_t min;
    uint32_t max;
};

// m and M at the start of a line, with m <= M <= LXLEN_MAX_FRAMES.
std::optional<LengthRange> lineRange(Words& words) {
    // Both numbers are consumed before the check, which leaves the words positioned at the first
    // score for the caller.
    const auto m = words.number(LXLEN_MAX_FRAMES);
    const auto M = words.number(LXLEN_MAX_FRAMES);
    if (!m || !M || *m > *M) {
        return std::nullopt;
    }
    return LengthRange{*m, *M};
}

}  // namespace

// Scales by 64 and cuts towards zero, treating the argument as a score that should not be
// positive: -0.5 gives -32, while 0.5 gives 32, which is logged and replaced by the floor. A small
// positive value such as 0.01 becomes 0.64, is cut to 0 and is accepted.
int32_t FenoneTransitionScore(double probability) {
    const double t = std::trunc(64.0 * probability);
    if (t >= 1.0) {
        // The cap keeps the cast defined when a huge value is only being printed.
        LogPrint(LOG_WARNINGS, "Bad State Trans, fTemp = %lf iTemp = %d\n", probability,
                 t < 2147483647.0 ? static_cast<int32_t>(t) : 2147483647);
        return FENONE_TRANSITION_FLOOR;
    }
    if (!(t >= FENONE_TRANSITION_FLOOR)) {  // NaN too
        return FENONE_TRANSITION_FLOOR;
    }
    return static_cast<int32_t>(t);
}

// The first line gives the count n, and each of the next n lines gives one character. The count is
// handed back only after the image is written; on any failure it stays 0.
int32_t ConvertWordsFile(const char* folder, uint16_t* charCount) {
    *charCount = 0;
    const auto text = readWhole(joined(folder, "words"));
    if (!text) {
        return REC_FILE_ERROR;
    }
    const auto all = lines(*text);
    Words first(all.empty() ? std::string_view{} : all[0]);
    const auto n = first.number();
    // The count line and n more lines must exist; lines beyond them are ignored.
    if (!n || all.size() < size_t{*n} + 1) {
        return REC_FILE_ERROR;
    }
    Bytes out = versionedImage();
    putBe16(out, *n);
    for (uint32_t i = 1; i <= *n; ++i) {
        if (all[i].empty()) {
            return REC_FILE_ERROR;
        }
        // Only the first byte of the line is stored, whatever follows it.
        out.push_back(static_cast<uint8_t>(all[i][0]));
    }
    if (!writeWhole(joined(folder, "words.mmf"), out)) {
        return REC_FILE_ERROR;
    }
    *charCount = static_cast<uint16_t>(*n);
    return REC_SUCCESS;
}

// Reads the file as one run of words, so line breaks have no meaning: a total, then for each
// character its symbol, a count k and k ids. The character count has to come from the words file,
// as nothing in this input gives it.
int32_t ConvertAllographFile(const char* folder, uint16_t charCount) {
    const auto text = readWhole(joined(folder, "algrph"));
    if (!text) {
        return REC_FILE_ERROR;
    }
    Words words(*text);
    const auto total = words.number();
    if (!total) {
        return REC_FILE_ERROR;
    }
    // Collected apart because the image holds all counts before all ids: lists (1 2) and (3) are
    // written as 2 1 followed by 1 2 3.
    std::vector<uint16_t> counts;
    std::vector<uint16_t> ids;
    for (uint32_t c = 0; c < charCount; ++c) {
        const auto character = words.next();
        // The symbol itself is not stored, but it must be read to keep the position in step.
        const auto k = words.number();
        if (!character || !k) {
            return REC_FILE_ERROR;
        }
        counts.push_back(static_cast<uint16_t>(*k));
        for (uint32_t j = 0; j < *k; ++j) {
            const auto id = words.number();
            if (!id) {
                return REC_FILE_ERROR;
            }
            ids.push_back(static_cast<uint16_t>(*id));
        }
    }
    Bytes out = versionedImage();
    putBe16(out, *total);
    for (const uint16_t k : counts) {
        putBe16(out, k);
    }
    for (const uint16_t id : ids) {
        putBe16(out, id);
    }
    return writeWhole(joined(folder, "algrph.mmf"), out) ? REC_SUCCESS : REC_FILE_ERROR;
}

// Writes the length scores as two tables of one row per lexeme, one of integers and one of
// doubles. The first pass finds the common row width and the second fills the rows. The unnamed
// parameter is not used: the character count comes from the allograph data. Malformed content
// returns 1 and not a named status.
int32_t WDReadLexlengthRange(const char* inputPath, const char* folder, uint16_t) {
    if (inputPath == nullptr || folder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto text = readWhole(inputPath);
    if (!text) {
        return REC_FILE_ERROR;
    }
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) != REC_SUCCESS) {
        return REC_OUT_OF_MEMORY;
    }
    uint16_t lexemes = 0;
    uint16_t characters = 0;
    uint16_t* inverse = nullptr;
    uint16_t* counts = nullptr;
    uint16_t** idLists = nullptr;
    char* symbols = nullptr;
    const int32_t read = ReadAllographFile(&heaps, &lexemes, &characters, folder, &inverse, &counts,
                                           &idLists, &symbols);
    std::vector<uint16_t> perCharacter;
    if (read == REC_SUCCESS) {
        // The counts live in the heap directory destroyed just below, so they are copied out
        // first.
        perCharacter.assign(counts, counts + characters);
    }
    MemDestroyHeapIdDir(&heaps);
    if (read != REC_SUCCESS || lexemes == 0) {
        return 1;
    }

    const auto all = lines(*text);
    // First pass: the range of frame counts over one line per lexeme.
    uint32_t minFrames = LXLEN_MAX_FRAMES;
    uint32_t maxFrames = 0;
    size_t line = 0;
    for (uint16_t c = 0; c < characters; ++c) {
        for (uint16_t j = 0; j < perCharacter[c]; ++j, ++line) {
            // A missing line is treated as empty text, which lineRange refuses.
            Words words(line < all.size() ? all[line] : std::string_view{});
            const auto range = lineRange(words);
            if (!range) {
                LogPrint(LOG_WARNINGS,
                         "Failed reading Lexemelengthfile in MakeMMFlexlen (%d, %d, %d).\n", c, j,
                         static_cast<int>(line));
                return 1;
            }
            minFrames = std::min(minFrames, range->min);
            maxFrames = std::max(maxFrames, range->max);
        }
    }
    // Frame counts index the row directly, so a longest length of 40 needs cells 0 to 40, which is
    // 41.
    const uint32_t width = maxFrames + 1;
    // Multiplied in 64 bits and checked before the tables are allocated, so that a small file
    // can't ask for an unlimited amount of memory.
    if (uint64_t{lexemes} * width > LXLEN_MAX_CELLS) {
        LogPrint(LOG_WARNINGS, "MaxLength Memory allocation in WDReadLexlengthRange()\n");
        return REC_OUT_OF_MEMORY;
    }
    // Every cell starts at the floor, which is what frames outside a line's own range keep.
    std::vector<int32_t> ints(size_t{lexemes} * width, LXLEN_INT_FLOOR);
    std::vector<double> doubles(size_t{lexemes} * width, LXLEN_DOUBLE_FLOOR);
    std::vector<uint16_t> minima(lexemes, 0);
    std::vector<uint16_t> maxima(lexemes, 0);

    // Second pass: line i is lexeme i. Rows keep the width allocated above,
    // and so does the header, whatever a later line says.
    size_t usable = 0;
    // Counts the non-empty lines for the warning only; surplus lines are never an error.
    for (const auto l : all) {
        if (!l.empty()) {
            ++usable;
        }
    }
    if (usable > lexemes) {
        LogPrint(LOG_WARNINGS,
                 "Number of lexemes in lxlen file exceeds number of allographs. Assuming "
                 "one-to-one correspondance for the first %d lines and ignoring the rest.\n",
                 lexemes);
    }
    // Runs to the lexeme count, while the first pass ran over the sum of the forms. If these
    // differ, a line can appear here that did not help to set the width.
    for (uint32_t i = 0; i < lexemes; ++i) {
        Words words(i < all.size() ? all[i] : std::string_view{});
        const auto range = lineRange(words);
        if (!range) {
            LogPrint(LOG_WARNINGS, "Line too short in lexlen\n");
            return 1;
        }
        minFrames = std::min(minFrames, range->min);
        minima[i] = static_cast<uint16_t>(range->min);
        // With a width set for 40 frames, a line running from 10 to 45 is stored with maximum 40;
        // its scores for 41 to 45 are still parsed but dropped by the check below.
        maxima[i] = static_cast<uint16_t>(std::min(range->max, maxFrames));
        for (uint32_t f = range->min; f <= range->max; ++f) {
            const auto word = words.next();
            const auto value = word ? score(*word) : std::nullopt;
            // Each frame of the range needs a score, and a word that is no number counts as
            // missing. Words after the last score are ignored.
            if (!value) {
                LogPrint(LOG_WARNINGS, "Line too short in lexlen\n");
                return 1;
            }
            if (f <= maxFrames) {
                // Rows lie one after the other: with a width of 41, lexeme 2 at frame 5 is cell 2
                // * 41 + 5 = 87.
                ints[size_t{i} * width + f] = intScore(*value);
                doubles[size_t{i} * width + f] = doubleScore(*value);
            }
        }
    }
    LogPrint(LOG_INFO, "MaxFrames=%d, MinFrames=%d\n", static_cast<int>(maxFrames),
             static_cast<int>(minFrames));

    Bytes intOut;
    putLe(intOut, static_cast<uint16_t>(maxFrames));
    putLe(intOut, static_cast<uint16_t>(minFrames));
    for (const uint16_t v : minima) {
        putLe(intOut, v);
    }
    for (const uint16_t v : maxima) {
        putLe(intOut, v);
    }
    // Copied while intOut holds just the header, since both files share it. For 3 lexemes that is
    // 4 + 2 * 3 * 2 = 16 bytes.
    Bytes doubleOut = intOut;
    for (const int32_t v : ints) {
        putLe(intOut, v);
    }
    for (const double v : doubles) {
        putLe(doubleOut, v);
    }
    // The integer file goes first, so a failure on the second write returns 1 with lxlen.int
    // already replaced.
    if (!writeWhole(joined(folder, "lxlen.int"), intOut) ||
        !writeWhole(joined(folder, "lxlen.flt"), doubleOut)) {
        return 1;
    }
    return REC_SUCCESS;
}

// Reorders fixed records and moves the state lists behind all of them. An input record has 18
// bytes plus its k states; the output record has 20 bytes. Two baseforms with 3 and 1 states
// therefore give 2 + 2 * 20 + 4 * 2 = 50 bytes.
int32_t ConvertBaseformFile(const char* folder) {
    const auto bytes = readWhole(joined(folder, "basf"));
    if (!bytes) {
        return REC_FILE_ERROR;
    }
    Reader in(*bytes);
    const auto count = in.u16();
    if (!count) {
        LogPrint(LOG_WARNINGS, "Reading wNumBaseform\n");
        return REC_FILE_ERROR;
    }
    Bytes out;
    putLe(out, *count);
    Bytes states;
    for (uint32_t b = 0; b < *count; ++b) {
        const auto kept = in.raw(10);
        const auto first = in.u16();
        const auto k = in.u16();
        // Read only to step over it; this field has no place in the output.
        const auto dropped = in.u16();
        const auto last = in.u16();
        // Checking the room for all k states here is what allows the loop below to use each u16()
        // result without a test.
        if (!kept || !first || !k || !dropped || !last || in.left() < size_t{*k} * 2) {
            LogPrint(LOG_WARNINGS, "Reading wNumBaseform\n");
            return REC_FILE_ERROR;
        }
        // The record opens with four zero bytes, and the explicit type is what makes them four.
        putLe(out, uint32_t{0});
        putLe(out, *k);
        putLe(out, *last);
        putLe(out, *first);
        out.insert(out.end(), kept->begin(), kept->end());
        for (uint32_t s = 0; s < *k; ++s) {
            putLe(states, *in.u16());
        }
    }
    out.insert(out.end(), states.begin(), states.end());
    return writeWhole(joined(folder, "basf.mmf"), out) ? REC_SUCCESS : REC_FILE_ERROR;
}

// Turns each 32-byte input record, four 16-bit values and three doubles, into a 20-byte record,
// with the transition scores of all fenones in a block at the end. A file of 200 fenones gives 2 +
// 200 * 20 + 200 * 12 = 6402 bytes.
int32_t ConvertFenoneFile(const char* folder, uint16_t codebook) {
    const std::string name = "fen" + std::to_string(codebook);
    const auto bytes = readWhole(joined(folder, name));
    if (!bytes) {
        return REC_FILE_ERROR;
    }
    Reader in(*bytes);
    const auto count = in.u16();
    if (!count) {
        LogPrint(LOG_WARNINGS, "Reading wNumFenone\n");
        return REC_FILE_ERROR;
    }
    Bytes out;
    putLe(out, *count);
    // Held back until all records are written, three per fenone and in fenone order.
    std::vector<int32_t> transitions;
    for (uint32_t f = 0; f < *count; ++f) {
        uint16_t values[4];
        for (uint16_t& v : values) {
            const auto read = in.u16();
            if (!read) {
                LogPrint(LOG_WARNINGS, "Reading wNumFenone\n");
                return REC_FILE_ERROR;
            }
            v = *read;
        }
        if (values[3] != 0) {
            // The layout of prototype lists in this input is not settled:
            // the conversion stops without writing anything.
            in.u16();
            return REC_FILE_ERROR;
        }
        for (int t = 0; t < 3; ++t) {
            const auto p = in.f64();
            if (!p) {
                LogPrint(LOG_WARNINGS, "Reading Prob\n");
                return REC_FILE_ERROR;
            }
            // Out-of-range values are replaced by the floor and do not stop the conversion; only
            // running out of bytes does.
            transitions.push_back(FenoneTransitionScore(*p));
        }
        // Twelve zero bytes come before the four values in each record.
        for (int z = 0; z < 3; ++z) {
            putLe(out, uint32_t{0});
        }
        for (const uint16_t v : values) {
            putLe(out, v);
        }
    }
    for (const int32_t t : transitions) {
        putLe(out, t);
    }
    return writeWhole(joined(folder, name + ".int"), out) ? REC_SUCCESS : REC_FILE_ERROR;
}

// Runs all converters in dependency order. Their statuses are not passed on: one failing file does
// not stop the others, and the result is REC_SUCCESS even then, as it is for a null folder. A
// caller that needs to know has to check the outputs.
int32_t FileToMMF(const char* folder) {
    if (folder == nullptr) {
        return REC_SUCCESS;
    }
    LogPrint(LOG_INFO, "*** Processing codebook independent files...\n");
    uint16_t charCount = 0;
    LogPrint(LOG_INFO, "Converting %s file ...\n", "words");
    // Has to come first, since it fills charCount for the allograph step.
    ConvertWordsFile(folder, &charCount);
    LogPrint(LOG_INFO, "Converting %s file ...\n", "algrph");
    ConvertAllographFile(folder, charCount);
    LogPrint(LOG_INFO, "Converting %s file ...\n", "lxlen");
    WDReadLexlengthRange(joined(folder, "lxlen").c_str(), folder, charCount);
    LogPrint(LOG_INFO, "Converting %s file ...\n", "basf");
    ConvertBaseformFile(folder);

    LogPrint(LOG_INFO, "*** Processing codebook dependent files...\n");
    // Starts at 0 so that no fenone file is converted if the parameter leaves it unset.
    uint16_t active = 0;
    GetParam(folder, "CB_ACTIVE_NUM", &active, 1);
    uint16_t endClus[8] = {};
    GetParam(folder, "ENDCLUS", endClus, active < 8 ? active : 8);
    // Files are numbered by position from 0, not by codebook numbers in the params: 3 active
    // codebooks convert fen0, fen1 and fen2. Eight is the most, whatever the params say.
    for (uint16_t n = 0; n < active && n < 8; ++n) {
        LogPrint(LOG_INFO, "Converting %s%d file ...\n", "fen", n);
        ConvertFenoneFile(folder, n);
    }
    LogPrint(LOG_INFO, "Done.\n");
    return REC_SUCCESS;
}
