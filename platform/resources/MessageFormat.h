#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zoq::platform {

// One argument of formatMessage, typed: a signed or unsigned integer, a
// floating-point number or a text. Text arguments refer to the caller's
// characters and must outlive the call (temporaries in the call are fine).
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, Text };

    template <std::signed_integral T>
    FormatArg(T value) : kind_(Kind::Signed), signed_(value) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) FormatArg(T value) : kind_(Kind::Unsigned), unsigned_(value) {}
    template <std::same_as<bool> T>  // a template, so that no pointer turns into a bool
    FormatArg(T value) : kind_(Kind::Signed), signed_(value ? 1 : 0) {}
    FormatArg(char value) : kind_(Kind::Signed), signed_(static_cast<unsigned char>(value)) {}
    FormatArg(double value) : kind_(Kind::Double), double_(value) {}
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
    FormatArg(const char8_t* text)
        : kind_(Kind::Text), text_(text ? reinterpret_cast<const char*>(text) : "") {}

    Kind kind() const { return kind_; }
    std::int64_t asSigned() const { return signed_; }
    std::uint64_t asUnsigned() const { return unsigned_; }
    double asDouble() const { return double_; }
    std::string_view asText() const { return text_; }

private:
    Kind kind_;
    union {
        std::int64_t signed_;
        std::uint64_t unsigned_;
        double double_;
    };
    std::string_view text_;
};

// printf-style formatting of a resource string with checked arguments:
// conversions %s %d %i %u %x %X %o %c %e %f %g (and upper-case E F G), %%, with
// flags "-+ #0", width and precision (numbers or '*'), and the length modifiers
// h hh l ll z j t L I64 (accepted; the argument's own type decides). Unsigned
// conversions of a negative value without a 64-bit modifier show its low 32
// bits, as the 32-bit int and long the strings were written for would.
//
// A format that does not fit its arguments gives a wrong text, never undefined
// behaviour: a conversion without an argument, an unknown conversion (%n, %p …)
// and a trailing '%' are copied as they stand; an argument of the wrong kind is
// shown as its own kind would be (a number for %s, a text for %d); surplus
// arguments are ignored. Width and precision are capped at 1024.
std::string formatMessage(std::string_view format, std::span<const FormatArg> args);
inline std::string formatMessage(std::string_view format, std::initializer_list<FormatArg> args) {
    return formatMessage(format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace zoq::platform
