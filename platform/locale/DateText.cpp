/*
 * Derives date and time formats from a locale's short formats and uses them to write and read
 * text. Writing and reading take the format from the same function, so the two cannot drift apart.
 * A parsed value counts only if writing it again gives the very same text.
 */
#include "platform/locale/DateText.h"

namespace zoq::platform::locale {

QString shortDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A run of 'y' of any length other than four becomes "yyyy".
    QString widened;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != u'y') {
            widened += format[i++];
            continue;
        }
        while (i < format.size() && format[i] == u'y') {
            ++i;
        }
        // The whole run was skipped above, so "dd.MM.yy" becomes "dd.MM.yyyy".
        widened += QStringLiteral("yyyy");
    }
    return widened;
}

QString formatShortDate(QDate date, const QLocale& locale) {
    return locale.toString(date, shortDateFormat(locale));
}

std::optional<QDate> parseShortDate(const QString& text, const QLocale& locale) {
    const QDate date = locale.toDate(text, shortDateFormat(locale));
    // Refuses a text that parses but is spelled differently from what formatShortDate writes.
    if (!date.isValid() || formatShortDate(date, locale) != text) {
        return std::nullopt;
    }
    return date;
}

QString dateTimeFormat(const QLocale& locale) {
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(u's')) {
        // Seconds follow the minutes, which every short time format has.
        const qsizetype minutes = time.indexOf(QStringLiteral("mm"));
        if (minutes >= 0) {
            // Goes in right behind the two letters: "h:mm AP" has "mm" at 2, so the insertion at 4
            // gives "h:mm:ss AP".
            time.insert(minutes + 2, QStringLiteral(":ss"));
        } else {
            time = QStringLiteral("HH:mm:ss");
        }
    }
    return shortDateFormat(locale) + u' ' + time;
}

QString formatDateTime(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time, dateTimeFormat(locale));
}

std::optional<QDateTime> parseDateTime(const QString& text, const QLocale& locale) {
    QDateTime time = locale.toDateTime(text, dateTimeFormat(locale));
    if (!time.isValid() || formatDateTime(time, locale) != text) {
        return std::nullopt;
    }
    return time;
}

}  // namespace zoq::platform::locale
