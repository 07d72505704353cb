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
        widened += QStringLiteral("yyyy");
    }
    return widened;
}

QString formatShortDate(QDate date, const QLocale& locale) {
    return locale.toString(date, shortDateFormat(locale));
}

std::optional<QDate> parseShortDate(const QString& text, const QLocale& locale) {
    const QDate date = locale.toDate(text, shortDateFormat(locale));
    if (!date.isValid() || formatShortDate(date, locale) != text) {
        return std::nullopt;
    }
    return date;
}

}  // namespace zoq::platform::locale
