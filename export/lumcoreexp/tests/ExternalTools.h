#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/lumcoreexp/Raster.h"

namespace zoq::test {

// The independent format readers the exported files are checked with. Tests
// skip when a reader is not installed.
bool haveTool(const std::string& name);

struct ToolResult {
    int exitCode = -1;
    std::string output;  // stdout only; add 2>&1 to the command line for messages
};

ToolResult runTool(const std::string& commandLine);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// A decoded P4, P5 or P6 file: one value per sample (P4: 1 = black).
struct Pnm {
    std::string magic;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

Pnm parsePnm(const std::string& bytes);

// A small colour picture with distinct pixels, layout flag false.
Lumora::Raster::IntArray testPattern(int width, int height);

}  // namespace zoq::test
