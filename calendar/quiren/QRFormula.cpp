/*
 * Reads the one accepted command form by walking a cursor over the text, literal by literal, and
 * copies out its two quoted parts unescaped. SetFormula drives the reader in the order of the
 * grammar and stores its results only after the last check has passed. The reader holds a view, so
 * the text must outlive it.
 */
#include "calendar/quiren/QRFormula.h"

#include <optional>

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    // Skips leading blanks even when the word then fails to match. The match is exact, including
    // case, so "@command" is refused.
    bool take(std::string_view word) {
        skipBlanks();
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }
    std::optional<std::string> quoted() {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != '"') {
            return std::nullopt;
        }
        ++at_;
        std::string value;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return value;
            }
            // The cast keeps UTF-8 bytes from 0x80 up from turning negative and counting as
            // control characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                return std::nullopt;
            }
            if (c == '\\') {
                if (at_ >= text_.size() || (text_[at_] != '\\' && text_[at_] != '"')) {
                    return std::nullopt;
                }
                // Only the escaped character is kept: C:\\a in the quotes becomes C:\a.
                value += text_[at_++];
                continue;
            }
            value += c;
        }
        return std::nullopt;  // no closing quote
    }
    bool atEnd() {
        skipBlanks();
        return at_ == text_.size();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

QRStatus QRFormula::SetFormula(const QRString& text) {
    Reader reader(text.str());
    if (!reader.take("@Command") || !reader.take("(") || !reader.take("[Execute]") ||
        !reader.take(";")) {
        return kQRFormulaSyntax;
    }
    auto program = reader.quoted();
    if (!program || !reader.take(";")) {
        return kQRFormulaSyntax;
    }
    auto arguments = reader.quoted();
    if (!arguments || !reader.take(")") || !reader.atEnd()) {
        return kQRFormulaSyntax;
    }
    text_ = text.str();
    program_ = std::move(*program);
    arguments_ = std::move(*arguments);
    return kQRSuccess;
}
