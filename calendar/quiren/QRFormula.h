#pragma once

#include <string>
#include <string_view>

#include "calendar/quiren/QRTypes.h"

// A formula of the groupware's formula language. The stand-in understands the
// one form that runs a program:
//
//     @Command([Execute]; "program"; "arguments")
//
// with blanks allowed between the parts and, inside the quoted texts, `\\`
// for a backslash and `\"` for a quote. Any other text, a control character
// inside a quoted text or an unknown escape is refused with kQRFormulaSyntax,
// and the formula keeps its previous value.
class QRCPP_EXPORT QRFormula {
public:
    QRStatus SetFormula(const QRString& text);

    const std::string& Text() const { return text_; }
    // The two quoted texts, unescaped.
    const std::string& Program() const { return program_; }
    const std::string& Arguments() const { return arguments_; }
    bool IsSet() const { return !text_.empty(); }

private:
    std::string text_;
    std::string program_;
    std::string arguments_;
};
