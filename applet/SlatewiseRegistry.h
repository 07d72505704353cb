#pragma once

#include <string_view>

// The program's keys under HKEY_LOCAL_MACHINE. The second carries a version
// in its path and the first does not; both are as other programs know them.
namespace slatewise {

inline constexpr std::string_view kPropertiesKey =
    "SOFTWARE\\ZOQ\\ZOQ Scrivello Pro\\ZOQ Penvara Notepad Properties";
inline constexpr std::string_view kVersionedPropertiesKey =
    "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0\\ZOQ Penvara Notepad Properties";

}  // namespace slatewise
