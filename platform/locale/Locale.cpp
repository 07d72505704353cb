/*
 * Maps POSIX locale names to language identifiers and abbreviations through a fixed table. The
 * environment lookup picks one variable and passes its value to the name lookup, which tries the
 * full name, then the bare language. US English is the answer when nothing fits.
 */
#include "platform/locale/Locale.h"

#include <cstdlib>

namespace zoq::platform::locale {

namespace {

struct Entry {
    std::string_view locale;  // language_TERRITORY
    Language language;
};

constexpr Language kUsEnglish{1033, "ENU"};

// Territory-specific entries first; a bare language code is the fallback
// for the territories the table does not list.
constexpr Entry kTable[] = {
    {"en_US", {1033, "ENU"}}, {"en_GB", {2057, "ENG"}}, {"en_AU", {3081, "ENA"}},
    {"en_CA", {4105, "ENC"}}, {"en_NZ", {5129, "ENZ"}}, {"en_IE", {6153, "ENI"}},
    {"de_DE", {1031, "DEU"}}, {"de_CH", {2055, "DES"}}, {"de_AT", {3079, "DEA"}},
    {"fr_FR", {1036, "FRA"}}, {"fr_BE", {2060, "FRB"}}, {"fr_CA", {3084, "FRC"}},
    {"fr_CH", {4108, "FRS"}}, {"it_IT", {1040, "ITA"}}, {"it_CH", {2064, "ITS"}},
    {"es_ES", {3082, "ESN"}}, {"es_MX", {2058, "ESM"}}, {"nl_NL", {1043, "NLD"}},
    {"nl_BE", {2067, "NLB"}}, {"pt_BR", {1046, "PTB"}}, {"pt_PT", {2070, "PTG"}},
    {"sv_SE", {1053, "SVE"}}, {"da_DK", {1030, "DAN"}}, {"nb_NO", {1044, "NOR"}},
    {"fi_FI", {1035, "FIN"}}, {"en", {1033, "ENU"}},    {"de", {1031, "DEU"}},
    {"fr", {1036, "FRA"}},    {"it", {1040, "ITA"}},    {"es", {3082, "ESN"}},
    {"nl", {1043, "NLD"}},    {"pt", {2070, "PTG"}},    {"sv", {1053, "SVE"}},
    {"da", {1030, "DAN"}},    {"nb", {1044, "NOR"}},    {"fi", {1035, "FIN"}},
};

}  // namespace

Language languageOfLocale(std::string_view localeName) {
    // Drop the code set and the modifier: "de_DE.UTF-8@euro" -> "de_DE".
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    // Without an underscore find gives npos, and the whole name is the language.
    const std::string_view language = name.substr(0, name.find('_'));
    for (const Entry& entry : kTable) {
        if (entry.locale == name) {
            return entry.language;
        }
    }
    // Reached only when the territory is not listed: "de_LU" misses above, and its "de" gives 1031
    // here.
    for (const Entry& entry : kTable) {
        if (entry.locale == language) {
            return entry.language;
        }
    }
    return kUsEnglish;
}

Language userDefaultLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset and the next one is asked. A value such as "C" does
        // end the search, so LC_ALL=C gives US English even if LANG names German.
        if (value != nullptr && *value != '\0') {
            return languageOfLocale(value);
        }
    }
    return kUsEnglish;
}

}  // namespace zoq::platform::locale
