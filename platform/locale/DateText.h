#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// Dates as the user's locale writes them, for texts that are written and read
// back (calendar filters, dates handed to calendars as text). Qt's short
// formats write two-digit years, which do not read back; these widen the year
// to four digits, so every round trip is lossless.
namespace zoq::platform::locale {

// The locale's short date format with the year widened to "yyyy".
QString shortDateFormat(const QLocale& locale = QLocale());

QString formatShortDate(QDate date, const QLocale& locale = QLocale());
// The date of a text in exactly that form; nullopt for anything else.
std::optional<QDate> parseShortDate(const QString& text, const QLocale& locale = QLocale());

// The user's date and time: the short date above, a blank and the locale's
// short time format with seconds added when it has none.
QString dateTimeFormat(const QLocale& locale = QLocale());
QString formatDateTime(const QDateTime& time, const QLocale& locale = QLocale());
// The local date and time of a text in exactly that form; nullopt otherwise.
std::optional<QDateTime> parseDateTime(const QString& text, const QLocale& locale = QLocale());

}  // namespace zoq::platform::locale
