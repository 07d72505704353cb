#include "scrivo/notebook/TextHelpers.h"

#include <algorithm>

#include "platform/resources/ResourceLibrary.h"

std::string LoadResourceString(unsigned id) {
    return zoq::platform::resourceString(id);
}

namespace {

// ASCII only, whatever the locale: the order must not change with it.
int upperSigned(char c) {
    const auto value = static_cast<signed char>(c);
    return value >= 'a' && value <= 'z' ? value - ('a' - 'A') : value;
}

}  // namespace

int stringCompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int ca = upperSigned(a[i]);
        const int cb = upperSigned(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}
