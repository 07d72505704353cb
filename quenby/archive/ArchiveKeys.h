#pragma once

#include <string_view>

// Where the pad archive and the pad types keep their state in the registry
// (below HKEY_LOCAL_MACHINE).
namespace quenby::keys {

inline constexpr std::string_view kPadArchive = "Software\\ZOQ\\ZOQ Scrivello Pro Archive";
inline constexpr std::string_view kArchiveDir = "Archive Dir";
inline constexpr std::string_view kArchive = "Archive";
inline constexpr std::string_view kPadCount = "Pad Count";
inline constexpr std::string_view kActivePad = "Active Pad";
inline constexpr std::string_view kEvents = "Events";
inline constexpr std::string_view kPadTypes = "Pad Types";

inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kPath = "Path";
inline constexpr std::string_view kStartTime = "Start Time";
inline constexpr std::string_view kEndTime = "End Time";
inline constexpr std::string_view kHidden = "Hidden";
inline constexpr std::string_view kTimestamp = "Timestamp";

inline constexpr std::string_view kPadWidth = "Pad Width";
inline constexpr std::string_view kPadHeight = "Pad Height";
inline constexpr std::string_view kXAdjust = "X Adjust";
inline constexpr std::string_view kYAdjust = "Y Adjust";

// Registry texts are limited to what the fixed buffers of older records held.
inline constexpr std::size_t kMaxText = 260;

}  // namespace quenby::keys
