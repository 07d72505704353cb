#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The text of an iCalendar file with its folded lines joined, so that tests
// can look for a property whatever its length.
inline std::string readUnfoldedCalendar(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    for (auto fold = bytes.find("\r\n "); fold != std::string::npos; fold = bytes.find("\r\n ")) {
        bytes.erase(fold, 3);
    }
    return bytes;
}
