#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "almanor/almapi32/almapi32.h"

// RTF to plain text: drops formatting groups and control words, keeps the
// text and the few control words that stand for characters.
namespace {

// Groups dropped whole when one of these follows their "{".
constexpr std::string_view kDroppedGroups[] = {
    "\\colortbl", "\\fonttbl", "\\stylesheet", "\\footnote", "\\pict", "\\object", "\\*"};

struct Replacement {
    std::string_view word;  // after the backslash: a letter word or one symbol
    std::string_view text;
};

// "pard" comes before "par" so that each matches only itself.
constexpr Replacement kReplacements[] = {
    {"pard", ""}, {"par", "\r\n"}, {"page", "\r\n"}, {"sect", "\r\n"}, {"tab", "\t"}, {"{", "{"},
    {"}", "}"},   {"\\", "\\"},    {"~", " "},       {"-", "-"},       {"_", "-"},
};

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return c - 87;  // 'a'..'f' give 10..15; other characters give what they give
}

class Converter {
public:
    Converter(std::string_view in, char* out, std::size_t limit)
        : in_(in), out_(out), limit_(limit) {}

    // True when input remained as the output filled up.
    bool run() {
        while (i_ < in_.size() && pos_ < limit_) {
            if (!step()) {
                break;
            }
        }
        out_[pos_] = '\0';
        return i_ < in_.size() && (pos_ == limit_ || full_);
    }

private:
    unsigned char at(std::size_t k) const { return static_cast<unsigned char>(in_[k]); }
    bool startsWith(std::size_t k, std::string_view s) const {
        return in_.size() - k >= s.size() && in_.compare(k, s.size(), s) == 0;
    }

    // One unit of input; false ends the conversion.
    bool step() {
        const unsigned char c = at(i_);
        if (depth_ > 0) {
            ++i_;
            depth_ += c == '{' ? 1 : c == '}' ? -1 : 0;
            return true;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == '}') {
            ++i_;
            return true;
        }
        if (c == '{') {
            ++i_;
            for (std::string_view group : kDroppedGroups) {
                if (startsWith(i_, group)) {
                    i_ += group.size();
                    depth_ = 1;
                    break;
                }
            }
            return true;
        }
        if (c == '\\') {
            return control();
        }
        out_[pos_++] = static_cast<char>(c);
        ++i_;
        return true;
    }

    bool control() {
        if (i_ + 1 < in_.size() && at(i_ + 1) == '\'') {
            if (i_ + 3 >= in_.size()) {
                i_ = in_.size();  // an escape cut short ends the text
                return false;
            }
            const int byte = (hexValue(at(i_ + 2)) * 16) | hexValue(at(i_ + 3));
            out_[pos_++] = static_cast<char>(byte & 0xFF);
            i_ += 4;
            return true;
        }
        for (const Replacement& r : kReplacements) {
            if (!matches(i_ + 1, r.word)) {
                continue;
            }
            i_ += 1 + r.word.size();
            if (!r.text.empty()) {
                if (limit_ - pos_ <= r.text.size()) {
                    // No room: the text ends where writing stopped.
                    full_ = true;
                    eatBlank();
                    return false;
                }
                std::memcpy(out_ + pos_, r.text.data(), r.text.size());
                pos_ += r.text.size();
            }
            eatBlank();
            return true;
        }
        // Any other control word: its letters, one "-", its digits and one blank.
        ++i_;
        while (i_ < in_.size() && isLetter(at(i_))) {
            ++i_;
        }
        if (i_ < in_.size() && at(i_) == '-') {
            ++i_;
        }
        while (i_ < in_.size() && std::isdigit(at(i_)) != 0) {
            ++i_;
        }
        eatBlank();
        return true;
    }

    bool matches(std::size_t k, std::string_view word) const {
        if (!startsWith(k, word)) {
            return false;
        }
        if (!isLetter(static_cast<unsigned char>(word[0]))) {
            return true;
        }
        const std::size_t after = k + word.size();
        return after >= in_.size() || !isLetter(at(after));
    }

    void eatBlank() {
        if (i_ < in_.size() && at(i_) == ' ') {
            ++i_;
        }
    }

    std::string_view in_;
    char* out_;
    std::size_t limit_;  // size - 1: the room before the terminator
    std::size_t i_ = 0;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool full_ = false;
};

}  // namespace

extern "C" int AlmAPIRTF2Plain(char* destination, uint32_t size, const char* rtf, uint32_t length,
                               int32_t* cutoff) {
    const std::string_view in(rtf != nullptr ? rtf : "", rtf != nullptr ? length : 0);
    if (destination == nullptr || size == 0) {
        if (cutoff != nullptr) {
            *cutoff = in.empty() ? 0 : 1;
        }
        return 1;
    }
    const bool cut = Converter(in, destination, size - 1).run();
    if (cutoff != nullptr) {
        *cutoff = cut ? 1 : 0;
    }
    return 1;
}
