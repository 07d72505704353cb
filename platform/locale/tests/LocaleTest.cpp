/*
 * Checks the mapping of locale names to language identifiers and the order in which the
 * environment variables are asked. The environment is changed through scoped settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/locale/Locale.h"
#include "platform/testing/TempDir.h"

namespace zoq::platform::locale {
namespace {

TEST(LocaleTest, LocaleNamesMapToWindowsLanguages) {
    struct Case {
        const char* locale;
        std::uint16_t id;
        // A std::string, so that the comparison is of the letters and not of pointers.
        std::string abbreviation;
    };
    const Case cases[] = {
        {"en_US.UTF-8", 1033, "ENU"}, {"en_GB", 2057, "ENG"},
        {"de_DE", 1031, "DEU"},       {"fr_FR@euro", 1036, "FRA"},
        {"de_LU.UTF-8", 1031, "DEU"}, {"C", 1033, "ENU"},
        {"POSIX", 1033, "ENU"},       {"", 1033, "ENU"},
        {"xx_YY", 1033, "ENU"},
    };
    for (const Case& c : cases) {
        const Language language = languageOfLocale(c.locale);
        EXPECT_EQ(language.id, c.id) << c.locale;
        EXPECT_EQ(language.abbreviation, c.abbreviation) << c.locale;
    }
}

TEST(LocaleTest, LcAllWinsOverMessagesAndLang) {
    test::ScopedEnv lang("LANG", "fr_FR.UTF-8");
    test::ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    {
        test::ScopedEnv all("LC_ALL", "en_GB.UTF-8");
        EXPECT_EQ(userDefaultLanguage().id, 2057);
    }
    // The empty LC_ALL is passed over, so LC_MESSAGES decides: 1031 for German, not the French of
    // LANG.
    test::ScopedEnv emptyAll("LC_ALL", "");
    EXPECT_EQ(userDefaultLanguage().id, 1031);
}

}  // namespace
}  // namespace zoq::platform::locale
