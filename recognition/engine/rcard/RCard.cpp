/*
 * Reads and writes stroke records held as text cards, lines that start with '=' and a letter, and
 * frees the records read. RCardRead resets the record and runs a RecordReader over it: cards up to
 * the header, cards up to the first stroke card, then the strokes, with callbacks along the way.
 * The parts hang on the record, also after a failed read, until RCardFree. RCardWrite puts a
 * record out as cards again. The functions after it work on StrokeInfo, StrokeRecord and plain
 * labels; they share the card format, not the reader.
 */
#include "recognition/engine/rcard/RCard.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/engine/common/Log.h"

namespace {

// Identifiers for stroke cards that carry none, and the fifth header value of
// records read from an "M" header: process-wide, as older tools numbered them.
std::atomic<int32_t> strokeCounter{0};
std::atomic<int32_t> recordCounter{0};

// Longest point list a stroke card may announce: stroke records count their
// points in 16 bits.
constexpr long kMaxPoints = 65535;
// Longest label a card may announce: labels keep a 16-bit length.
constexpr long kMaxLabel = 65535;

// A lone '=' is not a card, so line[1] may be read wherever this has returned true.
bool isCard(const std::string& line) {
    return line.size() >= 2 && line[0] == '=';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number at `pos` after blanks; moves past it. False when there is
// none or it does not fit 32 bits.
bool readNumber(const std::string& text, size_t& pos, long& value) {
    // Blanks stay consumed even when no number follows. readStrokeCard relies on it: pos at the
    // end then means a used-up line, and pos before the end something that is not a number.
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    if (pos >= text.size()) {
        return false;
    }
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long read = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) {
        return false;
    }
    value = read;
    pos += static_cast<size_t>(end - start);
    return true;
}

// Room for count items from the heap directory, or null. An empty request and one beyond 32 bits,
// the size the allocator is given, are refused here.
template <typename T>
T* allocPart(MemDirectory* heaps, size_t count = 1) {
    const size_t bytes = count * sizeof(T);
    if (bytes == 0 || bytes > UINT32_MAX) {
        return nullptr;
    }
    return static_cast<T*>(MemAllocFromHeapIdDir(heaps, nullptr, static_cast<uint32_t>(bytes)));
}

// Clears the caller's pointer as well, so freeing a part twice does nothing the second time.
// MemFreeToken takes the address of an untyped pointer, hence the copy.
template <typename T>
void freePart(T*& part) {
    if (part != nullptr) {
        void* token = part;
        MemFreeToken(nullptr, &token, nullptr);
        part = nullptr;
    }
}

void freeLabel(RCardLabel& label) {
    freePart(label.text);
    label.length = 0;
}

// Lines of the card file, with one line of look-ahead.
class LineSource {
public:
    explicit LineSource(FILE* stream) : stream_(stream) {}

    bool next(std::string& line) {
        if (held_) {
            line = std::move(heldLine_);
            held_ = false;
            return true;
        }
        return readLine(line);
    }
    // Holds one line: a second call before next would overwrite the first. The callers hand back
    // the line they have just taken, so the place is free.
    void pushBack(std::string line) {
        heldLine_ = std::move(line);
        held_ = true;
    }
    // The next line when it continues a label (not a card); consumed then.
    bool nextContinuation(std::string& line) {
        std::string candidate;
        if (!next(candidate)) {
            return false;
        }
        if (isCard(candidate)) {
            pushBack(std::move(candidate));
            return false;
        }
        line = std::move(candidate);
        return true;
    }

private:
    // A line ends at a line end or a zero byte; a carriage return before the
    // line end belongs to it.
    bool readLine(std::string& line) {
        line.clear();
        int c = 0;
        // Tells an empty line from the end of the file: both leave line empty, but a lone line end
        // sets any. A last line without a line end is still returned.
        bool any = false;
        while ((c = std::getc(stream_)) != EOF) {
            any = true;
            if (c == '\n' || c == '\0') {
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return any;
    }

    FILE* stream_;
    std::string heldLine_;
    bool held_ = false;
};

// Reads one record. An "R" header sets mode 1, where its count covers the whole record. An "M"
// header keeps the caller's mode: in mode 2 later "R" cards are skipped, in mode 3 each "R" card
// opens a batch of strokes within the total from the "M" card, and in other modes an "R" card
// takes over and sets mode 1. total_ is the record's stroke count, batch_ that of the current
// batch; opened_ says that an "R" card was taken.
class RecordReader {
public:
    RecordReader(FILE* stream, RCardRecord* record, MemDirectory* heaps, RCardCallbacks* callbacks,
                 int32_t mode)
        : in_(stream),
          stream_(stream),
          record_(record),
          heaps_(heaps),
          callbacks_(callbacks),
          mode_(mode) {}

    // The order matters: readHead and readUntilStrokes set the counts that readStrokes loops on,
    // and readUntilStrokes leaves the first stroke card in the look-ahead. endOfRecord is called
    // after the last stroke, and its status becomes the result.
    int32_t read() {
        if (const int32_t status = readHead(); status != REC_SUCCESS) {
            return status;
        }
        if (const int32_t status = readUntilStrokes(); status != REC_SUCCESS) {
            return status;
        }
        if (const int32_t status = readStrokes(); status != REC_SUCCESS) {
            return status;
        }
        return call(callbacks_ ? callbacks_->endOfRecord : nullptr, record_);
    }

private:
    // A missing callback counts as success. callbacks_ is reached only with a callback in hand, so
    // callers pass null when there are no callbacks. The readers return any other status at once,
    // so a callback can stop the reading.
    int32_t call(RCardCallback callback, void* card) {
        if (callback == nullptr) {
            return REC_SUCCESS;
        }
        return callback(stream_, card, callbacks_->user);
    }

    // The label of `length` characters from the first non-blank at `pos`.
    // Line ends inside it become spaces and take the following non-card lines
    // in; trailing spaces are dropped unless the label ends with its line; a
    // space after a space is dropped.
    int32_t readLabel(std::string& line, size_t& pos, long length, RCardLabel& label) {
        if (length < 0 || length > kMaxLabel) {
            return REC_FILE_ERROR;
        }
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        // A repeated card replaces the old label; an announced length of 0 leaves it empty.
        freeLabel(label);
        if (length == 0) {
            return REC_SUCCESS;
        }
        std::string text;
        // The line end counts as one character of the length. With length 5, "ab" at the end of a
        // line and "cd" on the next give "ab cd". The caller's line and pos move on to the last
        // line used, so parsing can go on behind the label.
        for (long k = 0; k < length; ++k) {
            if (pos < line.size()) {
                text.push_back(line[pos++]);
                continue;
            }
            std::string more;
            if (!in_.nextContinuation(more)) {
                return REC_FILE_ERROR;  // the card is shorter than its label
            }
            text.push_back(' ');
            line = std::move(more);
            pos = 0;
        }
        // Text remains behind the label, so check that the length did not cut a word. From "ab cd"
        // length 3 takes "ab " and keeps "ab"; from "abcd" length 3 takes "abc" with d behind it
        // and is refused.
        if (pos < line.size()) {
            bool trimmed = false;
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
                trimmed = true;
            }
            const char behind = line[pos];
            if (!trimmed && behind != ' ' && behind != '\t') {
                LogPrint(LOG_WARNINGS, "Cannot deciper label: %s\n", line.c_str());
                return REC_FILE_ERROR;
            }
        }
        // Two spaces between a and b become one, so the stored length can be smaller than the
        // number on the card.
        std::string kept;
        for (const char c : text) {
            if (c == ' ' && !kept.empty() && kept.back() == ' ') {
                continue;
            }
            kept.push_back(c);
        }
        label.text = allocPart<char>(heaps_, kept.size() + 1);
        if (label.text == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(label.text, kept.data(), kept.size());
        label.length = static_cast<uint16_t>(kept.size());
        return REC_SUCCESS;
    }

    // " %d " and a label.
    int32_t readNumberedLabel(std::string& line, size_t& pos, long& number, RCardLabel& label) {
        if (!readNumber(line, pos, number)) {
            return REC_FILE_ERROR;
        }
        return readLabel(line, pos, number, label);
    }

    int32_t readLabelCard(std::string& line, RCardLabel& label) {
        size_t pos = 2;
        long length = 0;
        if (const int32_t status = readNumberedLabel(line, pos, length, label);
            status != REC_SUCCESS) {
            return status;
        }
        return call(callbacks_ ? callbacks_->label : nullptr, &label);
    }

    // Reuses the part when the card comes a second time, so the earlier one is overwritten and not
    // lost.
    template <typename Card>
    int32_t cardPart(Card*& part) {
        if (part == nullptr) {
            part = allocPart<Card>(heaps_);
        }
        return part == nullptr ? REC_OUT_OF_MEMORY : REC_SUCCESS;
    }

    int32_t readHeadCard(std::string& line) {
        size_t pos = 2;
        switch (line[1]) {
            case 'N':
            case 'E': {
                RCardNumberLabel*& card = line[1] == 'N' ? record_->nCard : record_->eCard;
                if (const int32_t status = cardPart(card); status != REC_SUCCESS) {
                    return status;
                }
                long number = 0;
                if (!readNumber(line, pos, number)) {
                    return REC_FILE_ERROR;
                }
                card->number = static_cast<int16_t>(number);
                if (const int32_t status = readLabel(line, pos, number, card->label);
                    status != REC_SUCCESS) {
                    return status;
                }
                return call(
                    callbacks_ ? (line[1] == 'N' ? callbacks_->nCard : callbacks_->eCard) : nullptr,
                    card);
            }
            case 'D': {
                if (const int32_t status = cardPart(record_->dCard); status != REC_SUCCESS) {
                    return status;
                }
                for (int32_t& value : record_->dCard->values) {
                    long number = 0;
                    if (!readNumber(line, pos, number)) {
                        return REC_FILE_ERROR;
                    }
                    value = static_cast<int32_t>(number);
                }
                return call(callbacks_ ? callbacks_->dCard : nullptr, record_->dCard);
            }
            case 'P': {
                if (const int32_t status = cardPart(record_->pCard); status != REC_SUCCESS) {
                    return status;
                }
                int number = 0;
                char first = 0;
                char second = 0;
                // The blanks before %c skip white space, which %c would otherwise read as the
                // character. A card with fewer than three values is refused before the stored one
                // is changed.
                if (std::sscanf(line.c_str() + 2, " %d %c %c", &number, &first, &second) != 3) {
                    return REC_FILE_ERROR;
                }
                *record_->pCard = RCardPCard{number, first, second};
                return call(callbacks_ ? callbacks_->pCard : nullptr, record_->pCard);
            }
            default:
                return REC_SUCCESS;
        }
    }

    // An "R" card: as many of its five numbers as it holds. `complete` is
    // false when it holds fewer; the card is then kept as far as it reads.
    int32_t readHeaderCard(const std::string& line, bool& complete) {
        if (const int32_t status = cardPart(record_->header); status != REC_SUCCESS) {
            return status;
        }
        RCardHeader& header = *record_->header;
        // Batches reuse the header, so values of the card before must not show through a short
        // one.
        header = RCardHeader{};
        size_t pos = 2;
        long numbers[5] = {};
        int read = 0;
        // "=R 3 100" gives strokeCount 3 and the values 100, 0, 0, 0, with complete false.
        while (read < 5 && readNumber(line, pos, numbers[read])) {
            ++read;
        }
        header.strokeCount = static_cast<int32_t>(numbers[0]);
        for (int i = 0; i < 4; ++i) {
            header.values[i] = static_cast<int32_t>(numbers[i + 1]);
        }
        // The flag is index 27 of the text after the tag, taken when that text has at least 30
        // characters; otherwise it stays 0.
        const size_t textLength = line.size() - 2;
        if (textLength > 29) {
            header.flag = line[2 + 27];
        }
        complete = read == 5;
        if (header.strokeCount < 0) {
            return REC_FILE_ERROR;
        }
        return REC_SUCCESS;
    }

    // A short header is stored and accepted, but the callback does not see it. The callback gets
    // the card's own count: in mode 3 the callers put the record's total in afterwards.
    int32_t headerRead(const std::string& line) {
        bool complete = false;
        if (const int32_t status = readHeaderCard(line, complete); status != REC_SUCCESS) {
            return status;
        }
        return complete ? call(callbacks_ ? callbacks_->header : nullptr, record_->header)
                        : REC_SUCCESS;
    }

    // Three numbers and the title: the stroke count, a second number that must be there but is not
    // kept, and the title's length. The header is made up from the count and fixed values, with
    // recordCounter as the last one.
    int32_t readMHeader(std::string& line) {
        if (const int32_t status = cardPart(record_->header); status != REC_SUCCESS) {
            return status;
        }
        size_t pos = 2;
        long count = 0;
        long second = 0;
        long length = 0;
        if (!readNumber(line, pos, count) || !readNumber(line, pos, second) ||
            !readNumber(line, pos, length) || count < 0) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = readLabel(line, pos, length, record_->title);
            status != REC_SUCCESS) {
            return status;
        }
        *record_->header =
            RCardHeader{static_cast<int32_t>(count), {0, 100, 0, recordCounter++}, 0};
        // One batch for the whole record, until readUntilStrokes finds an "R" card that says
        // otherwise.
        total_ = batch_ = static_cast<int32_t>(count);
        return call(callbacks_ ? callbacks_->header : nullptr, record_->header);
    }

    int32_t readContextCard(std::string& line) {
        if (const int32_t status = cardPart(record_->context); status != REC_SUCCESS) {
            return status;
        }
        RCardContext& context = *record_->context;
        size_t pos = 2;
        long number = 0;
        if (int32_t status = readNumberedLabel(line, pos, number, context.first);
            status != REC_SUCCESS) {
            return status;
        }
        context.firstNumber = static_cast<int32_t>(number);
        if (int32_t status = readNumberedLabel(line, pos, number, context.second);
            status != REC_SUCCESS) {
            return status;
        }
        context.secondNumber = static_cast<int32_t>(number);
        return REC_SUCCESS;
    }

    // Fixed columns: index 27 to 54 of the text after the tag.
    int32_t readLCard(const std::string& line) {
        std::string text = line.size() > 2 + 27 ? line.substr(2 + 27, 28) : std::string();
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        freeLabel(record_->lLabel);
        if (text.empty()) {
            return REC_SUCCESS;
        }
        record_->lLabel.text = allocPart<char>(heaps_, text.size() + 1);
        if (record_->lLabel.text == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(record_->lLabel.text, text.data(), text.size());
        record_->lLabel.length = static_cast<uint16_t>(text.size());
        return REC_SUCCESS;
    }

    // Head cards up to the record header.
    int32_t readHead() {
        std::string line;
        for (;;) {
            // The file ended before a header, which is what a call after the last record gets.
            if (!in_.next(line)) {
                return RCARD_END_OF_FILE;
            }
            if (!isCard(line)) {
                continue;
            }
            switch (line[1]) {
                case '*':
                    break;
                case 'N':
                case 'E':
                case 'D':
                case 'P':
                    if (const int32_t status = readHeadCard(line); status != REC_SUCCESS) {
                        return status;
                    }
                    break;
                case 'R':
                    if (const int32_t status = headerRead(line); status != REC_SUCCESS) {
                        return status;
                    }
                    // Mode 1 replaces the caller's mode, because with an "R" header the count
                    // covers the whole record and there are no further batches.
                    total_ = batch_ = record_->header->strokeCount;
                    mode_ = 1;
                    opened_ = true;
                    return REC_SUCCESS;
                case 'M':
                    // opened_ stays false, so readUntilStrokes may still take an "R" card.
                    return readMHeader(line);
                default:
                    LogPrint(LOG_WARNINGS, "Unknown card type <%c>\n", line[1]);
                    break;
            }
        }
    }

    // A label card, or false when the card is not one of them.
    int32_t labelCard(std::string& line, bool& handled) {
        handled = true;
        switch (line[1]) {
            case 'F':
                return readLabelCard(line, record_->fLabel);
            case 'G':
                return readLabelCard(line, record_->gLabel);
            case 'T':
                // Outside mode 1 the title came with the "M" header and must not be replaced.
                return mode_ == 1 ? readLabelCard(line, record_->title) : REC_SUCCESS;
            default:
                handled = false;
                return REC_SUCCESS;
        }
    }

    // Cards after the header up to the first stroke card.
    int32_t readUntilStrokes() {
        std::string line;
        for (;;) {
            if (!in_.next(line)) {
                return RCARD_END_OF_FILE;
            }
            if (!isCard(line)) {
                continue;
            }
            bool handled = false;
            if (const int32_t status = labelCard(line, handled); handled) {
                if (status != REC_SUCCESS) {
                    return status;
                }
                continue;
            }
            switch (line[1]) {
                case 'C':
                    // Context and "L" cards belong to an "R" header; without one they are passed
                    // over.
                    if (opened_) {
                        if (const int32_t status = readContextCard(line); status != REC_SUCCESS) {
                            LogPrint(LOG_WARNINGS, "Error %d in RCardReadContextCard\n", status);
                            return status;
                        }
                        if (const int32_t status =
                                call(callbacks_ ? callbacks_->context : nullptr, record_->context);
                            status != REC_SUCCESS) {
                            return status;
                        }
                    }
                    break;
                case 'L':
                    if (opened_) {
                        if (const int32_t status = readLCard(line); status != REC_SUCCESS) {
                            return status;
                        }
                    }
                    break;
                case 'P':
                    LogPrint(LOG_WARNINGS, "Don't know how to handle a P card in an rcard.\n%s\n",
                             line.c_str());
                    break;
                case 'R':
                    // One "R" card is allowed before the strokes; those of further batches are
                    // left to findNextBatch.
                    if (opened_) {
                        LogPrint(LOG_WARNINGS, "Unexpected RCard within an rcard\n");
                        return 1;
                    }
                    if (mode_ == 2) {
                        break;
                    }
                    if (const int32_t status = headerRead(line); status != REC_SUCCESS) {
                        return status;
                    }
                    opened_ = true;
                    batch_ = record_->header->strokeCount;
                    // With 10 strokes on the "M" card and 4 on this one, batch_ is 4, total_ stays
                    // 10 and the header's count goes back to 10. In the other modes this card's
                    // count replaces the total.
                    if (mode_ == 3) {
                        record_->header->strokeCount = total_;
                    } else {
                        mode_ = 1;
                        total_ = batch_;
                    }
                    break;
                case 'S':
                    in_.pushBack(std::move(line));
                    return REC_SUCCESS;
                default:
                    break;
            }
        }
    }

    // Between batches: the next "R" card (mode 3) or the next stroke card.
    int32_t findNextBatch() {
        std::string line;
        for (;;) {
            if (!in_.next(line)) {
                return RCARD_END_OF_FILE;
            }
            if (!isCard(line)) {
                continue;
            }
            bool handled = false;
            if (const int32_t status = labelCard(line, handled); handled) {
                if (status != REC_SUCCESS) {
                    return status;
                }
                continue;
            }
            // A stroke card without an "R" card before it starts a further batch of the same size
            // as the last.
            if (line[1] == 'S') {
                in_.pushBack(std::move(line));
                return REC_SUCCESS;
            }
            if (line[1] != 'R' || mode_ == 2) {
                continue;
            }
            if (mode_ != 3) {
                LogPrint(LOG_WARNINGS, "Lost in RCardRead\n");
                return 1;
            }
            if (const int32_t status = headerRead(line); status != REC_SUCCESS) {
                return status;
            }
            batch_ = record_->header->strokeCount;
            record_->header->strokeCount = total_;
            return REC_SUCCESS;
        }
    }

    // Passes over everything else between strokes, label cards included, and leaves the stroke
    // card in line.
    int32_t skipToStrokeCard(std::string& line) {
        for (;;) {
            if (!in_.next(line)) {
                return RCARD_END_OF_FILE;
            }
            if (isCard(line) && line[1] == 'S') {
                return REC_SUCCESS;
            }
        }
    }

    // The identifier of a stroke card: the three scan forms in turn, then the
    // process-wide counter.
    static int32_t strokeIdentifier(const char* text, int32_t& secondValue) {
        long second = 0;
        long identifier = 0;
        bool found = false;
        // A number right after the point count selects the first form. The second form is what
        // writeStroke writes and the third what WriteStrokeCard writes. Suppressed fields do not
        // count in sscanf's result, so 1 means that the scan got as far as the identifier: "=S 12
        // 5 TN BE 0 0 0 0 0 0 0 77" gives the second value 5 and the identifier 77.
        if (std::sscanf(text, " %*d %ld", &second) == 1) {
            found = std::sscanf(text, " %*d %*d %*c%*c %*c%*c %*d %*d %*d %*d %*d %*d %*d %ld",
                                &identifier) == 1;
        } else {
            second = 0;
            found = std::sscanf(text, " %*d %*c%*c %*c%*c %*d %*d %*d %*d %*d %*d %*d %ld",
                                &identifier) == 1 ||
                    std::sscanf(text,
                                " %*d %*c%*c %*c%*c %*d %*d %*d %*d %*d %*d %*d %*c%*c "
                                "%*d %*d %*d %*d %*d %*d %*d %ld",
                                &identifier) == 1;
        }
        secondValue = static_cast<int32_t>(second);
        return found ? static_cast<int32_t>(identifier) : strokeCounter++;
    }

    // Reads the points that follow the card and adds lift to the y values. The count is held to
    // kMaxPoints before a point is read.
    int32_t readStrokeCard(const std::string& card, int32_t lift) {
        long count = 0;
        if (std::sscanf(card.c_str() + 2, " %ld", &count) != 1 || count < 0 || count > kMaxPoints) {
            return REC_FILE_ERROR;
        }
        RCardStroke stroke{};
        stroke.pointCount = static_cast<int32_t>(count);
        stroke.identifier = strokeIdentifier(card.c_str() + 2, stroke.secondValue);

        std::vector<int32_t> values;
        std::string line;
        size_t pos = 0;
        // The line starts empty, so the first pass fetches the line after the card. The vector
        // grows with the numbers found, not with the announced count; numbers left over on the
        // last line are dropped.
        while (values.size() < size_t(count) * 2) {
            long value = 0;
            if (readNumber(line, pos, value)) {
                values.push_back(static_cast<int32_t>(value));
                continue;
            }
            if (pos < line.size()) {
                return REC_FILE_ERROR;  // not a number
            }
            if (!in_.next(line)) {
                return RCARD_END_OF_FILE;
            }
            if (isCard(line)) {
                return REC_FILE_ERROR;  // the card holds fewer points than it announced
            }
            pos = 0;
        }
        // Odd indices are the y values. The sum is made in 64 bits, since lift can take a value
        // out of the 32-bit range.
        for (size_t i = 1; i < values.size(); i += 2) {
            const int64_t lifted = int64_t{values[i]} + lift;
            if (lifted < INT32_MIN || lifted > INT32_MAX) {
                return REC_FILE_ERROR;
            }
            values[i] = static_cast<int32_t>(lifted);
        }
        if (count > 0) {
            stroke.points = allocPart<int32_t>(heaps_, values.size());
            if (stroke.points == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            std::memcpy(stroke.points, values.data(), values.size() * sizeof(int32_t));
        }
        if (const int32_t status = appendStroke(stroke); status != REC_SUCCESS) {
            return status;
        }
        // The callback gets the stored stroke, not the local one. Its address holds until
        // appendStroke next grows the array.
        return call(callbacks_ ? callbacks_->stroke : nullptr,
                    &record_->strokes[record_->strokeCount - 1]);
    }

    // Grows the stroke array as strokes arrive, so a header's count never
    // decides an allocation.
    int32_t appendStroke(const RCardStroke& stroke) {
        // The capacity goes 0, 8, 16 and so on, so the ninth stroke doubles it to 16. When growing
        // fails, the old array stays on the record for RCardFree.
        if (record_->strokeCount == capacity_) {
            const uint32_t grown = capacity_ == 0 ? 8 : capacity_ * 2;
            void* array =
                record_->strokes == nullptr
                    ? MemAllocFromHeapIdDir(heaps_, nullptr, grown * sizeof(RCardStroke))
                    : MemReallocHeapIdDir(heaps_, record_->strokes, grown * sizeof(RCardStroke));
            if (array == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            record_->strokes = static_cast<RCardStroke*>(array);
            capacity_ = grown;
        }
        record_->strokes[record_->strokeCount++] = stroke;
        return REC_SUCCESS;
    }

    // Reads batch after batch until total_ strokes are in. With a total of 5 and two batches of 3,
    // the last stroke of the second batch finds read at 5 and ends the reading with 1.
    int32_t readStrokes() {
        int32_t read = 0;
        int32_t batchIndex = 0;
        while (read < total_) {
            if (batch_ <= 0) {
                return REC_FILE_ERROR;  // a batch of no strokes would never end
            }
            // Batch 0 gets 28000 added to its y values, batch 1 gets 27600, and so on down in
            // steps of 400, which sets the batches apart vertically. Other modes keep y as read.
            const int32_t lift = mode_ == 3 ? 28000 - 400 * batchIndex : 0;
            for (int32_t b = 0; b < batch_; ++b) {
                if (read >= total_) {
                    LogPrint(LOG_WARNINGS, "Unexpected surplus of Strokes!\n");
                    return 1;
                }
                std::string card;
                if (const int32_t status = skipToStrokeCard(card); status != REC_SUCCESS) {
                    return status;
                }
                if (const int32_t status = readStrokeCard(card, lift); status != REC_SUCCESS) {
                    return status;
                }
                ++read;
            }
            // True in mode 3 alone, since elsewhere batch_ and total_ are set to the same count.
            if (read < total_) {
                if (const int32_t status = findNextBatch(); status != REC_SUCCESS) {
                    return status;
                }
                ++batchIndex;
            }
        }
        return REC_SUCCESS;
    }

    LineSource in_;
    FILE* stream_;
    RCardRecord* record_;
    MemDirectory* heaps_;
    RCardCallbacks* callbacks_;
    int32_t mode_;
    bool opened_ = false;
    int32_t total_ = 0;
    int32_t batch_ = 0;
    // Room in record_->strokes, counted in strokes; the record itself keeps just the used count.
    uint32_t capacity_ = 0;
};

bool printed(int result) {
    return result >= 0;
}

// An empty label gives no card and no callback. The cast is needed because callbacks take an
// untyped, writable pointer.
int32_t writeLabelCard(FILE* stream, char letter, const RCardLabel& label,
                       RCardCallbacks* callbacks) {
    if (label.length == 0 || label.text == nullptr) {
        return REC_SUCCESS;
    }
    if (!printed(std::fprintf(stream, "%c%c %d %s\n", '=', letter, label.length, label.text))) {
        return REC_FILE_ERROR;
    }
    if (callbacks != nullptr && callbacks->label != nullptr) {
        return callbacks->label(stream, const_cast<RCardLabel*>(&label), callbacks->user);
    }
    return REC_SUCCESS;
}

int32_t callWritten(FILE* stream, RCardCallbacks* callbacks, RCardCallback RCardCallbacks::*which,
                    void* card) {
    if (callbacks == nullptr || callbacks->*which == nullptr) {
        return REC_SUCCESS;
    }
    return (callbacks->*which)(stream, card, callbacks->user);
}

int32_t writeHeadCards(FILE* stream, RCardRecord* record, RCardCallbacks* callbacks) {
    // A null text is undefined for %s, so it is written as an empty string.
    auto text = [](const RCardLabel& label) { return label.text != nullptr ? label.text : ""; };
    if (RCardNumberLabel* n = record->nCard) {
        if (!printed(std::fprintf(stream, "%c%c %d %s\n", '=', 'N', n->number, text(n->label)))) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = callWritten(stream, callbacks, &RCardCallbacks::nCard, n)) {
            return status;
        }
    }
    if (RCardNumbers* d = record->dCard) {
        if (!printed(std::fprintf(stream, "%c%c %d %d %d\n", '=', 'D', d->values[0], d->values[1],
                                  d->values[2]))) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = callWritten(stream, callbacks, &RCardCallbacks::dCard, d)) {
            return status;
        }
    }
    if (RCardPCard* p = record->pCard) {
        if (!printed(std::fprintf(stream, "%c%c %d %c %c\n", '=', 'P', p->number, p->first,
                                  p->second))) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = callWritten(stream, callbacks, &RCardCallbacks::pCard, p)) {
            return status;
        }
    }
    if (RCardNumberLabel* e = record->eCard) {
        if (!printed(std::fprintf(stream, "%c%c %d %s\n", '=', 'E', e->number, text(e->label)))) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = callWritten(stream, callbacks, &RCardCallbacks::eCard, e)) {
            return status;
        }
    }
    return REC_SUCCESS;
}

int32_t writeStroke(FILE* stream, RCardStroke& stroke, RCardCallbacks* callbacks) {
    // The second scan form in strokeIdentifier reads this layout back: two letter pairs, seven
    // numbers and the identifier.
    if (!printed(std::fprintf(stream, "%c%c %ld TN BE 0 0 0 0 0 0 0 %ld\n", '=', 'S',
                              long{stroke.pointCount}, long{stroke.identifier}))) {
        return REC_FILE_ERROR;
    }
    const int32_t count = stroke.points != nullptr ? stroke.pointCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!printed(std::fprintf(stream, " %4ld %4ld", long{stroke.points[ptrdiff_t{2} * i]},
                                  long{stroke.points[2 * i + 1]}))) {
            return REC_FILE_ERROR;
        }
        // Ends the line after eight points and after the last one; with 8 points both tests hold
        // at i = 7 and one line end is written.
        if ((i % 8 == 7 || i == count - 1) && std::fputc('\n', stream) == EOF) {
            return REC_FILE_ERROR;
        }
    }
    return callWritten(stream, callbacks, &RCardCallbacks::stroke, &stroke);
}

}  // namespace

// The record is overwritten, not freed, so one that still holds parts must go through RCardFree
// first. mode matters for records with an "M" header; an "R" header replaces it.
int32_t RCardRead(FILE* stream, RCardRecord* record, MemDirectory* heaps, RCardCallbacks* callbacks,
                  int32_t mode) {
    if (stream == nullptr || record == nullptr || heaps == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *record = RCardRecord{};
    RecordReader reader(stream, record, heaps, callbacks, mode);
    return reader.read();
}

// Works from the inside out: labels and points are freed before the parts that hold their
// pointers. Null parts are passed over, and the final reset clears the stroke count, so a second
// call finds nothing to free.
int32_t RCardFree(RCardRecord* record) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    freeLabel(record->title);
    freeLabel(record->lLabel);
    freeLabel(record->fLabel);
    freeLabel(record->gLabel);
    if (record->context != nullptr) {
        freeLabel(record->context->first);
        freeLabel(record->context->second);
        freePart(record->context);
    }
    for (RCardNumberLabel* card : {record->nCard, record->eCard}) {
        if (card != nullptr) {
            freeLabel(card->label);
        }
    }
    freePart(record->nCard);
    freePart(record->eCard);
    freePart(record->dCard);
    freePart(record->pCard);
    for (uint32_t i = 0; i < record->strokeCount; ++i) {
        freePart(record->strokes[i].points);
    }
    freePart(record->strokes);
    freePart(record->header);
    *record = RCardRecord{};
    return REC_SUCCESS;
}

// The header's strokeCount goes on the "R" card while record->strokeCount decides how many stroke
// cards follow, so the two must agree: with 5 announced and 3 written, RCardRead would go on
// looking for two more. context, lLabel and the header's flag are not written.
int32_t RCardWrite(FILE* stream, RCardRecord* record, RCardCallbacks* callbacks) {
    if (stream == nullptr || record == nullptr || record->header == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = writeHeadCards(stream, record, callbacks); status != REC_SUCCESS) {
        return status;
    }
    const RCardHeader& header = *record->header;
    if (!printed(std::fprintf(stream, "%c%c %ld %ld %ld %ld %ld C A\n", '=', 'R',
                              long{header.strokeCount}, long{header.values[0]},
                              long{header.values[1]}, long{header.values[2]},
                              long{header.values[3]}))) {
        return REC_FILE_ERROR;
    }
    if (const int32_t status =
            callWritten(stream, callbacks, &RCardCallbacks::header, record->header)) {
        return status;
    }
    // The labels follow the "R" card because the reader takes them there; readHead treats F, G and
    // T as unknown cards.
    for (const auto& [letter, label] : {std::pair<char, RCardLabel*>{'F', &record->fLabel},
                                        {'G', &record->gLabel},
                                        {'T', &record->title}}) {
        if (const int32_t status = writeLabelCard(stream, letter, *label, callbacks)) {
            return status;
        }
    }
    for (uint32_t i = 0; i < record->strokeCount; ++i) {
        if (const int32_t status = writeStroke(stream, record->strokes[i], callbacks)) {
            return status;
        }
    }
    return callWritten(stream, callbacks, &RCardCallbacks::endOfRecord, record);
}

// Writes the layout of the third scan form in strokeIdentifier, with *cardNumber as the
// identifier, and raises the number for the next card.
int32_t WriteStrokeCard(const StrokeRecord* stroke, uint16_t* cardNumber, FILE* stream) {
    if (stroke == nullptr || cardNumber == nullptr || stream == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    std::fprintf(stream, "=S %6d TY BE 92  1 10 15 26  6   0 EN  0  0  0  0  0  0   0 %7d",
                 int{stroke->pointCount}, int{*cardNumber});
    ++*cardNumber;
    const int32_t count = stroke->points != nullptr ? stroke->pointCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The line end comes before each group of eight, so the first one closes the card line.
        // The one after the loop closes the last group, or the card line when there are no points.
        if (i % 8 == 0) {
            std::fputc('\n', stream);
        }
        std::fprintf(stream, " %4d %4d", int{stroke->points[ptrdiff_t{2} * i]},
                     int{stroke->points[2 * i + 1]});
    }
    std::fputc('\n', stream);
    return REC_SUCCESS;
}

// Puts the fields in the order in which GSReadStrokeInfo scans them: refLine[0] and refLine[3]
// stand around the line space and base line, and refLine[1] and refLine[2] come last.
int32_t WriteStrokeInfoToRcardFile(const StrokeInfo* info, const char* label, FILE* stream) {
    if (info == nullptr || stream == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* text = label != nullptr ? label : "";
    std::fprintf(stream, "=R %3d %4d %3d %4d %4d %c %20s                %s %7d %4d %4d %4d\n",
                 int{info->strokeCount}, int{info->refLine[0]}, int{info->lineSpace},
                 int{info->baseLine}, int{info->refLine[3]}, 'C', text, "GREYMARSH",
                 int{info->resolution}, int{info->samplingRate}, int{info->refLine[1]},
                 int{info->refLine[2]});
    std::fprintf(stream, "=T %7d %s\n", static_cast<int>(std::strlen(text)), text);
    return REC_SUCCESS;
}

// buffer must hold RCARD_SHORT_LINE + 1 characters, and on success it has the matching line. 1
// means the end of the stream or a null argument.
int32_t SkipUntil(FILE* stream, const char* prefix, char* buffer) {
    if (stream == nullptr || prefix == nullptr || buffer == nullptr) {
        return 1;
    }
    const size_t length = std::strlen(prefix);
    while (std::fgets(buffer, RCARD_SHORT_LINE + 1, stream) != nullptr) {
        if (std::strncmp(buffer, prefix, length) == 0) {
            return REC_SUCCESS;
        }
    }
    return 1;
}

// Finds the next "=R" line and then the "=T" line behind it. Returns 1 when either is missing;
// without the "=T" line info has already been changed.
int32_t GSReadStrokeInfo(StrokeInfo* info, FILE* stream, char /*ignored*/) {
    if (info == nullptr || stream == nullptr) {
        return 1;
    }
    char line[RCARD_SHORT_LINE + 1];
    if (SkipUntil(stream, "=R", line) != REC_SUCCESS) {
        return 1;
    }
    char tag[RCARD_SHORT_LINE + 1];
    char words[3][RCARD_SHORT_LINE + 1];
    // Preset with the current values, so fields that the line does not reach keep them.
    int count = info->strokeCount;
    int second = info->refLine[0];
    int lineSpace = info->lineSpace;
    int baseLine = info->baseLine;
    int fifth = info->refLine[3];
    int resolution = info->resolution;
    int rate = info->samplingRate;
    int further1 = info->refLine[1];
    int further2 = info->refLine[2];
    // The width 200 must not exceed RCARD_SHORT_LINE, since the buffers have one more character
    // for the terminator.
    std::sscanf(line, "%200s %d %d %d %d %d %200s %200s %200s %d %d %d %d", tag, &count, &second,
                &lineSpace, &baseLine, &fifth, words[0], words[1], words[2], &resolution, &rate,
                &further1, &further2);
    info->strokeCount = info->strokeCount2 = count;
    info->refLine[0] = second;
    // The line space is stored positive: -80 becomes 80, and 0 becomes 100. The 64-bit step is
    // there for INT32_MIN, whose magnitude 2147483648 does not fit 32 bits and is cut to
    // INT32_MAX.
    const int64_t magnitude = std::llabs(int64_t{lineSpace});
    info->lineSpace =
        magnitude == 0 ? 100 : static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
    info->baseLine = baseLine;
    info->refLine[3] = fifth;
    info->resolution = resolution;
    info->samplingRate = rate;
    info->refLine[1] = further1;
    info->refLine[2] = further2;
    if (SkipUntil(stream, "=T", line) != REC_SUCCESS) {
        return 1;
    }
    int labelLength = 0;
    std::sscanf(line, "%200s %d", tag, &labelLength);
    return REC_SUCCESS;
}

// Replaces the text in *label, in place when the buffer is large enough. A null newLabel empties
// the text and keeps the buffer. When the allocation fails, *label and *bufferLength stay as they
// were.
int32_t ChangeLabel(MemDirectory* heaps, char** label, uint16_t* bufferLength, const char* newLabel,
                    uint16_t newLength) {
    if (label == nullptr || bufferLength == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (newLabel == nullptr) {
        if (*label != nullptr && *bufferLength > 0) {
            (*label)[0] = '\0';
        }
        return REC_SUCCESS;
    }
    // Computed in 32 bits: with newLength 65535 the 65536 needed would wrap to 0 in 16 bits. The
    // 16-bit buffer length then stores 65535 at most.
    if (*label == nullptr || *bufferLength < uint32_t{newLength} + 1) {
        auto* grown = static_cast<char*>(MemAllocFromHeapIdDir(heaps, nullptr, newLength + 1u));
        if (grown == nullptr) {
            LogPrint(LOG_WARNINGS, "ChangeLabel: Could not allocate ppszLabel\n");
            return REC_OUT_OF_MEMORY;
        }
        *label = grown;
        *bufferLength = static_cast<uint16_t>(std::min<uint32_t>(newLength + 1u, UINT16_MAX));
    }
    // newLabel needs no terminator, as newLength decides what is copied, but it must not overlap
    // the buffer.
    std::memcpy(*label, newLabel, newLength);
    (*label)[newLength] = '\0';
    return REC_SUCCESS;
}

int32_t GSPrintStrokeHeader(const StrokeInfo* info) {
    if (info == nullptr) {
        return LogWarning("pStrokeInfo is NULL in GSPrintStrokeHeader");
    }
    DebugPrint("Stroke Header:\n");
    DebugPrint("Number of Strokes: %ld\n", long{info->strokeCount});
    DebugPrint("Resolution: %ld\n", long{info->resolution});
    DebugPrint("Sampling Rate: %ld\n", long{info->samplingRate});
    DebugPrint("Line Space: %ld\n", long{info->lineSpace});
    DebugPrint("Base Line: %ld\n", long{info->baseLine});
    return REC_SUCCESS;
}

int32_t PrintStrokeInfo(const StrokeRecord* stroke) {
    if (stroke == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    DebugPrint("*** Stroke Info ***\n");
    DebugPrint("fXBeg = %f\n", double(stroke->xBegin));
    DebugPrint("fGapDist = %f\n", double(stroke->gapDist));
    DebugPrint("MinX = %f\n", double(stroke->minX));
    DebugPrint("MaxX = %f\n", double(stroke->maxX));
    DebugPrint("MinY = %f\n", double(stroke->minY));
    DebugPrint("MaxY = %f\n", double(stroke->maxY));
    DebugPrint("Time Stamp = %lu\n", static_cast<unsigned long>(uint32_t(stroke->timeStamp)));
    DebugPrint("iLineSpace = %ld\n", long{stroke->lineSpace});
    DebugPrint("iBaseLine  = %ld\n", long{stroke->baseLine});
    DebugPrint("wNum = %2d\n", int{stroke->pointCount});
    // The null test stands in the loop condition, so a stroke without points prints just the
    // fields above. Eight points go on a line.
    for (uint32_t i = 0; stroke->points != nullptr && i < stroke->pointCount; ++i) {
        DebugPrint("(%5.1f,%5.1f)%s", double(stroke->points[size_t{2} * i]),
                   double(stroke->points[2 * i + 1]), i % 8 == 7 ? "\n" : "");
    }
    return REC_SUCCESS;
}
