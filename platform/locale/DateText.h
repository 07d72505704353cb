#pragma once

#include <QDate>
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

}  // namespace zoq::platform::locale
