/*
 * Checks that dates and times written for several locales read back as the same value, and that
 * texts in another form are refused. The locales differ in field order, separators and padding, so
 * a format that suits just one of them fails here.
 */
#include "platform/locale/DateText.h"

#include <gtest/gtest.h>

namespace {

using zoq::platform::locale::formatDateTime;
using zoq::platform::locale::formatShortDate;
using zoq::platform::locale::parseDateTime;
using zoq::platform::locale::parseShortDate;

TEST(DateTextTest, ShortDatesRoundTripWithFourDigitYears) {
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"de_DE", "09.03.2026"},
        {"en_US", "3/9/2026"},
        {"sv_SE", "2026-03-09"},
    };
    // Day and month are below ten, so the expected texts also show which locales pad with zeros.
    const QDate date(2026, 3, 9);
    for (const auto& c : cases) {
        const QLocale locale(c.locale);
        EXPECT_EQ(formatShortDate(date, locale).toStdString(), c.text) << c.locale;
        EXPECT_EQ(parseShortDate(c.text, locale), date) << c.locale;
        // A year of another century would not survive a two-digit form.
        EXPECT_EQ(parseShortDate(formatShortDate(QDate(1999, 12, 31), locale), locale),
                  QDate(1999, 12, 31))
            << c.locale;
    }
    EXPECT_FALSE(parseShortDate("09.03.26", QLocale("de_DE")));
    EXPECT_FALSE(parseShortDate("yesterday", QLocale("en_US")));
}

TEST(DateTextTest, DateTimesKeepTheirSecondsAndYears) {
    // The 58 seconds are lost if the format leaves seconds out.
    const QDateTime time(QDate(1999, 12, 31), QTime(23, 59, 58));
    for (const char* name : {"de_DE", "en_US", "sv_SE", "ja_JP"}) {
        const QLocale locale(name);
        const QString text = formatDateTime(time, locale);
        EXPECT_EQ(parseDateTime(text, locale), time) << name << " " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("1999"))) << name;
    }
    EXPECT_EQ(formatDateTime(time, QLocale("de_DE")).toStdString(), "31.12.1999 23:59:58");
    // A date without a time is refused, and so is a full text with a two-digit year.
    EXPECT_FALSE(parseDateTime(QStringLiteral("31.12.1999"), QLocale("de_DE")));
    EXPECT_FALSE(parseDateTime(QStringLiteral("31.12.99 23:59:58"), QLocale("de_DE")));
}

}  // namespace
