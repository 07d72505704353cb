#pragma once

#include <cstdint>
#include <string_view>

// The user's default language in the two forms Windows-era configuration keys
// use: a language identifier (1033) and an abbreviated name ("ENU").
namespace zoq::platform::locale {

struct Language {
    std::uint16_t id;
    const char* abbreviation;  // three letters
};

// The language of a POSIX locale name ("de_DE.UTF-8", "fr_FR@euro"). C, POSIX,
// empty and unknown names give US English.
Language languageOfLocale(std::string_view localeName);

// The language of LC_ALL, else LC_MESSAGES, else LANG (the first one set and
// not empty).
Language userDefaultLanguage();

}  // namespace zoq::platform::locale
