#pragma once

// Word spaces as the pages show them: a number and a size name.

#include <QString>
#include <string>

namespace zoq::platform {
class ResourceLibrary;
}

namespace zoq::rec::vorn::pages {

inline constexpr unsigned kDefaultSpacing = 75;

// A spacing value from a field or the registry: empty, not a number or 0
// gives the default.
unsigned parseSpacing(const QString& text);
// The string id of a spacing's size name: Narrow below 65, Medium up to 85,
// Wide above.
unsigned spacingNameId(unsigned value);
// "Narrow (52)".
QString spacingText(const platform::ResourceLibrary* resources, unsigned value);

}  // namespace zoq::rec::vorn::pages
