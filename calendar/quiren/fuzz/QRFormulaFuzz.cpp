// The groupware formula reader over arbitrary bytes. An accepted formula must
// be exactly the Execute form, so writing its two texts back with the
// writer's escapes must read back to the same texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calendar/quiren/QRFormula.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QRFormula formula;
    if (formula.SetFormula(std::string(reinterpret_cast<const char*>(data), size)) != kQRSuccess) {
        if (formula.IsSet()) {
            __builtin_trap();  // a refused text must leave the formula as it was
        }
        return 0;
    }
    QRFormula again;
    const std::string text = "@Command([Execute];" + quoted(formula.Program()) + "; " +
                             quoted(formula.Arguments()) + ")";
    if (again.SetFormula(text) != kQRSuccess || again.Program() != formula.Program() ||
        again.Arguments() != formula.Arguments()) {
        __builtin_trap();
    }
    return 0;
}
