#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Lumora {

// Every failure of the device protocol: a code and a message of at most 199
// characters.
class DuvAdedozException : public std::exception {
public:
    enum Code : std::int32_t {
        SHORT_MESSAGE = 1,
        READ_IN_ERROR_STATE = 2,
        WRITE_IN_ERROR_STATE = 3,
        READ_ERROR = 4,
        WRITE_ERROR = 5,
        UNEXPECTED_READ_RESULT = 6,
        UNEXPECTED_WRITE_RESULT = 7,
        NOT_A_VERB = 8,
        NOT_A_RESPONSE = 9,
        TIMED_OUT = 10,
        NAME_TOO_LONG = 11,
        UNKNOWN_VERSION = 13,
        WRONG_SESSION_ID = 14,
        RETURN_CODE = 15,
        CLOCK_SETTING_DISABLED = 16,
        TOO_MANY_MENU_ITEMS = 17,
    };

    DuvAdedozException(std::string_view message, Code code);

    Code getCode() const { return code_; }
    const char* what() const noexcept override { return message_; }
    std::string getMessage() const { return message_; }

private:
    static constexpr std::size_t kMessageSize = 200;
    char message_[kMessageSize];
    Code code_;
};

// The exceptions of the fixed texts, by code.
[[noreturn]] void throwShortMessage(std::uint64_t expected, std::uint64_t was);
[[noreturn]] void throwNameTooLong(std::uint64_t length, std::uint64_t maximum);
[[noreturn]] void throwTooManyMenuItems();

}  // namespace Lumora
