#pragma once

#include <compare>
#include <ctime>
#include <string>
#include <string_view>

// The value types of the groupware class library: status codes, strings and
// date-times. Date-times travel as the user's date-and-time text, as the
// groupware product exchanges them.

#define QRCPP_EXPORT __attribute__((visibility("default")))

// 0 is success; every other status has a text (QRGetErrorText).
using QRStatus = unsigned long;

inline constexpr QRStatus kQRSuccess = 0;
inline constexpr QRStatus kQRNotInitialized = 0xD0000001;
inline constexpr QRStatus kQRBadVersion = 0xD0000002;
inline constexpr QRStatus kQRDatabaseError = 0xD0000003;
inline constexpr QRStatus kQRNotOpen = 0xD0000004;
inline constexpr QRStatus kQRBadDatetime = 0xD0000005;
inline constexpr QRStatus kQRBadArgument = 0xD0000006;
inline constexpr QRStatus kQRFormulaSyntax = 0xD0000010;
inline constexpr QRStatus kQRItemNotFound = 0xD00000FD;

// The text of a status ("" for success, a generic text for unknown codes).
QRCPP_EXPORT std::string QRGetErrorText(QRStatus status);

// A text of the library (UTF-8).
class QRCPP_EXPORT QRString {
public:
    QRString() = default;
    QRString(const char* text) : text_(text != nullptr ? text : "") {}
    QRString(std::string text) : text_(std::move(text)) {}

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    void Append(std::string_view text) { text_ += text; }
    // Whether `part` occurs in the text, without regard to case.
    bool ContainsNoCase(const QRString& part) const;
    bool Contains(const QRString& part) const {
        return text_.find(part.text_) != std::string::npos;
    }

    friend bool operator==(const QRString&, const QRString&) = default;

private:
    std::string text_;
};

// A local date and time to the hundredth of a second.
class QRCPP_EXPORT QRDatetime {
public:
    QRDatetime() = default;

    // Reads the user's date-and-time text (the user's short date, a blank and
    // the time with seconds); kQRBadDatetime leaves the value unchanged.
    QRStatus SetText(const QRString& text);
    // The user's date-and-time text; empty when not set.
    QRString GetText() const;
    QRStatus SetTime(int hour, int minute, int second, int hundredth);

    bool IsSet() const { return year_ != 0; }
    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    int Hour() const { return hour_; }
    int Minute() const { return minute_; }
    int Second() const { return second_; }
    int Hundredth() const { return hundredth_; }

    // "YYYY-MM-DD HH:MM:SS.hh": sorts as the times do.
    std::string SortText() const;
    static bool FromSortText(std::string_view text, QRDatetime* out);

    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy misreads the defaulted <=>
    friend auto operator<=>(const QRDatetime&, const QRDatetime&) = default;

private:
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int hundredth_ = 0;
};

struct QRDatetimeRange {
    QRDatetime begin;
    QRDatetime end;
};
