#pragma once

#include <optional>
#include <string>
#include <string_view>

// An automation string: UTF-8 text, or null. A null string reads as empty
// text wherever text is asked for.
namespace zoq::platform::com {

class Bstr {
public:
    Bstr() = default;                                          // null
    Bstr(std::string_view text) : text_(std::string(text)) {}  // converts like a string
    Bstr(const char* text) {
        if (text != nullptr) {
            text_ = std::string(text);
        }
    }
    Bstr(std::string text) : text_(std::move(text)) {}

    bool isNull() const { return !text_.has_value(); }
    // The text; empty for a null string.
    const std::string& str() const {
        static const std::string empty;
        return text_ ? *text_ : empty;
    }
    std::string_view view() const { return str(); }

    // Null and empty compare equal, as the objects treat them alike.
    bool operator==(const Bstr& other) const { return str() == other.str(); }

private:
    std::optional<std::string> text_;
};

}  // namespace zoq::platform::com
