/*
 * Turns status codes into messages and converts date-times between the user's locale text,
 * separate number fields and a fixed-width sort text. A year of 0 marks a time as not set. The
 * parsers check their whole input before they change a value, so a refused text leaves the old one
 * in place.
 */
#include "calendar/quiren/QRTypes.h"

#include <QString>
#include <charconv>
#include <cstdio>

#include "platform/locale/DateText.h"

namespace locale = zoq::platform::locale;

std::string QRGetErrorText(QRStatus status) {
    switch (status) {
        case kQRSuccess:
            return {};
        case kQRNotInitialized:
            return "The groupware session has not been initialized.";
        case kQRBadVersion:
            return "This version of the groupware interface is not supported.";
        case kQRDatabaseError:
            return "The mail database could not be read or written.";
        case kQRNotOpen:
            return "The calendar entry is not open.";
        case kQRBadDatetime:
            return "The text is not a date and time.";
        case kQRBadArgument:
            return "An argument is not valid.";
        case kQRFormulaSyntax:
            return "The formula is not valid: only @Command([Execute]; \"program\"; \"arguments\") "
                   "can be used.";
        case kQRItemNotFound:
            return "The item was not found.";
        default:
            return "Unknown groupware error.";
    }
}

// Compares through QString so that case is ignored for letters beyond ASCII too, which a bytewise
// comparison of UTF-8 would miss. An empty part is found in every text.
bool QRString::ContainsNoCase(const QRString& part) const {
    return QString::fromStdString(text_).contains(QString::fromStdString(part.text_),
                                                  Qt::CaseInsensitive);
}

QRStatus QRDatetime::SetText(const QRString& text) {
    const auto time = locale::parseDateTime(QString::fromStdString(text.str()));
    if (!time) {
        return kQRBadDatetime;
    }
    const QDate date = time->date();
    const QTime clock = time->time();
    year_ = date.year();
    month_ = date.month();
    day_ = date.day();
    hour_ = clock.hour();
    minute_ = clock.minute();
    second_ = clock.second();
    // The parsed text goes no finer than seconds, so a hundredth from an earlier value must not
    // survive.
    hundredth_ = 0;
    return kQRSuccess;
}

QRString QRDatetime::GetText() const {
    if (!IsSet()) {
        return {};
    }
    const QDateTime time(QDate(year_, month_, day_), QTime(hour_, minute_, second_));
    return locale::formatDateTime(time).toStdString();
}

// Changes the clock only; a value without a date stays not set.
QRStatus QRDatetime::SetTime(int hour, int minute, int second, int hundredth) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredth < 0 || hundredth > 99) {
        return kQRBadDatetime;
    }
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    hundredth_ = hundredth;
    return kQRSuccess;
}

// Zero padding makes string order match time order: "09" sorts before "10", while a bare "9" would
// not. This holds for years up to 9999. An unset time gives all zeros and sorts before every set
// one.
std::string QRDatetime::SortText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02d", year_, month_, day_,
                  hour_, minute_, second_, hundredth_);
    return text;
}

bool QRDatetime::FromSortText(std::string_view text, QRDatetime* out) {
    // Fixed positions of "YYYY-MM-DD HH:MM:SS.hh".
    static constexpr struct {
        std::size_t at;
        std::size_t length;
    } kFields[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 2}};
    // The last field starts at 20 and is 2 long, so exactly 22 characters keep every read below
    // within the text.
    if (text.size() != 22) {
        return false;
    }
    int values[7] = {};
    for (std::size_t i = 0; i < 7; ++i) {
        const char* first = text.data() + kFields[i].at;
        const char* last = first + kFields[i].length;
        const auto [end, error] = std::from_chars(first, last, values[i]);
        // Requires the number to fill its field, so "1x" is refused although from_chars reads the
        // 1.
        if (error != std::errc() || end != last) {
            return false;
        }
    }
    // QDate accepts years before 1 and from_chars accepts a minus sign, so "-001" needs the extra
    // check on the year.
    if (!QDate(values[0], values[1], values[2]).isValid() || values[0] <= 0) {
        return false;
    }
    QRDatetime time;
    time.year_ = values[0];
    time.month_ = values[1];
    time.day_ = values[2];
    // Reuses the range checks of SetTime, which also refuse negative fields such as "-5".
    if (time.SetTime(values[3], values[4], values[5], values[6]) != kQRSuccess) {
        return false;
    }
    *out = time;
    return true;
}
