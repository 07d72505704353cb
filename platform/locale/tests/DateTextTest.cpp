#include "platform/locale/DateText.h"

#include <gtest/gtest.h>

namespace {

using zoq::platform::locale::formatShortDate;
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
    const QDate date(2026, 3, 9);
    for (const auto& c : cases) {
        const QLocale locale(c.locale);
        EXPECT_EQ(formatShortDate(date, locale).toStdString(), c.text) << c.locale;
        EXPECT_EQ(parseShortDate(c.text, locale), date) << c.locale;
        EXPECT_EQ(parseShortDate(formatShortDate(QDate(1999, 12, 31), locale), locale),
                  QDate(1999, 12, 31))
            << c.locale;
    }
    EXPECT_FALSE(parseShortDate("09.03.26", QLocale("de_DE")));
    EXPECT_FALSE(parseShortDate("yesterday", QLocale("en_US")));
}

}  // namespace
