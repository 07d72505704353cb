#pragma once

// The recognizer's instance attributes as the settings pages see them: always
// on the Script style's key, for one user. No Qt here; the pages library links
// it.

#include <optional>
#include <string>
#include <string_view>

#include "recognition/penapi/Config.h"

namespace zoq::rec::vorn {

class PageSettings {
public:
    // Reads the instance attributes of `user`; nullopt when the recognizer's
    // keys cannot be opened.
    static std::optional<PageSettings> load(std::string_view user);

    // The value of `name` when it is present: held with a non-empty value.
    std::optional<std::string> find(std::string_view name) const;
    // Changes `name` where the set already holds it; false when it does not.
    bool set(std::string_view name, std::string_view value);
    // Writes the instance attributes back when set() changed any; false when
    // the keys cannot be opened again.
    bool write() const;
    bool changed() const { return changed_; }

private:
    std::string user_;
    AttributeSet attributes_;
    bool changed_ = false;
};

}  // namespace zoq::rec::vorn
