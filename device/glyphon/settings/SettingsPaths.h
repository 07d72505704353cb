#pragma once

#include <filesystem>
#include <string_view>

// Where the notepad's settings files live. Shared with the notepad
// properties program.
namespace glyphon {

// The notepad properties program's key under HKEY_LOCAL_MACHINE, and its
// value that names the settings files folder.
inline constexpr std::string_view kNotepadPropertiesKey =
    "SOFTWARE\\ZOQ\\ZOQ Scrivello Pro\\ZOQ Penvara Notepad Properties";
inline constexpr std::string_view kSettingsFilesFolderValue = "SettingsFilesFolder";
inline constexpr std::string_view kCurrentSettingsFileName = "~#bwcs%^";
inline constexpr std::string_view kDefaultSettingsFileName = "~#bwds%^";

// The folder that stands for "Program Files": the data root, looked up once
// per process.
std::filesystem::path programFilesFolder();

// Makes `folder` and whatever parents it lacks; true when it exists
// afterwards.
bool ensureFolderExists(const std::filesystem::path& folder);

// "<Program Files>/ZOQ/ZOQ Scrivello Pro/Penvara".
std::filesystem::path settingsFilesFolder();

// The two files' paths, each computed once per process: the computation
// records the folder for the notepad properties program (even when the
// folder cannot be made) and makes the folder.
std::filesystem::path currentSettingsFilePath();
std::filesystem::path defaultSettingsFilePath();

}  // namespace glyphon
