/*
 * Converts words between UTF-8 and one byte per character, and splits word files into lines that
 * go through the same conversion. A line that fails is counted and the rest are still read.
 */
#include "recognition/controller/wordlist/WordFile.h"

#include "platform/text/Utf8.h"

namespace zoq::rec::wordlist {

// On failure `out` may hold the part converted so far.
bool toLatin1(std::string_view utf8, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = platform::text::utf8SequenceLength(utf8, at);
        if (length == 0) {
            return false;
        }
        const char32_t code = platform::text::decodeUtf8(utf8, at, length);
        // A zero would end the word early for code reading it as a C string. The length is tested
        // before appending, so 255 bytes fit.
        if (code == 0 || code > 0xFF || out.size() == kMaxWordBytes) {
            return false;
        }
        out += static_cast<char>(code);
        at += length;
    }
    return !out.empty();
}

std::string toUtf8(std::string_view latin1) {
    std::string out;
    for (const char c : latin1) {
        // Without the cast, codes from 0x80 up could turn negative where char is signed.
        platform::text::appendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

ParsedWords parseWordFile(std::string_view text) {
    ParsedWords parsed;
    std::string word;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (toLatin1(line, word)) {
            parsed.words.push_back(word);
        } else {
            ++parsed.skipped;
        }
    }
    return parsed;
}

}  // namespace zoq::rec::wordlist
