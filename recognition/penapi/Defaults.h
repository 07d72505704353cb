#pragma once

// What an installer would have written into the recognizer key: written, where
// missing, before every install so that recognition works on a fresh data root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::rec::vorn {

// One default: a key below the root key and, when `name` is not empty, one
// string value in it. An entry without a name only makes the key exist.
struct DefaultEntry {
    std::string key;
    std::string name;
    std::string value;
};

// The table for a login name, a data root and an installation root.
std::vector<DefaultEntry> defaultEntries(const std::string& login, const std::string& dataRoot,
                                         const std::string& installationRoot);

// The first-run value of the Script style's instance attribute `name`, or
// nullopt when the table has none.
std::optional<std::string> defaultInstanceValue(std::string_view name);

// A login name as the first user: "user" when it cannot name a folder.
std::string defaultUserName(std::string_view login);

// Writes every missing entry in one registry transaction (nothing when one
// write fails) and creates the new users' base folder. Empty on success, else
// why it failed.
std::string writeMissingDefaults();

}  // namespace zoq::rec::vorn
