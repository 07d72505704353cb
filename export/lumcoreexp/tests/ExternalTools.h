#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/lumcoreexp/Raster.h"
#include "platform/testing/Requirement.h"
#include "platform/testing/TempDir.h"  // readFile

namespace zoq::test {

// The independent format readers the exported files are checked with, and the
// packages they come from. A test checks with zoq::test::haveProgram first.
namespace tools {
inline constexpr Requirement bmptopnm{"bmptopnm", "netpbm"};
inline constexpr Requirement pngtopnm{"pngtopnm", "netpbm"};
inline constexpr Requirement tifftopnm{"tifftopnm", "netpbm"};
inline constexpr Requirement djpeg{"djpeg", "libjpeg-turbo-progs"};
inline constexpr Requirement pngcheck{"pngcheck", "pngcheck"};
inline constexpr Requirement tiffinfo{"tiffinfo", "libtiff-tools"};
inline constexpr Requirement tiffcp{"tiffcp", "libtiff-tools"};
inline constexpr Requirement qpdf{"qpdf", "qpdf"};
inline constexpr Requirement pdfinfo{"pdfinfo", "poppler-utils"};
inline constexpr Requirement pdftoppm{"pdftoppm", "poppler-utils"};
inline constexpr Requirement gs{"gs", "ghostscript"};
inline constexpr Requirement psselect{"psselect", "psutils"};
// A DXF reader in Python, run with the system's Python.
inline constexpr Requirement ezdxf{"the Python module ezdxf", "python3-ezdxf"};
// Decodes the Group 4 strips; linked in when configuring found it.
inline constexpr Requirement libtiff{"libtiff", "libtiff-dev"};
}  // namespace tools

struct ToolResult {
    int exitCode = -1;
    std::string output;  // stdout only; add 2>&1 to the command line for messages
};

ToolResult runTool(const std::string& commandLine);

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A decoded P4, P5 or P6 file: one value per sample (P4: 1 = black).
struct Pnm {
    std::string magic;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

Pnm parsePnm(const std::string& bytes);

// parsePnm for Ghostscript's output, which puts a comment line after the magic number.
Pnm parseGhostscriptPnm(std::string bytes);

// The darkest grey within `radius` pixels of (x, y).
int darkestNear(const Pnm& pnm, int x, int y, int radius);

// A small colour picture with distinct pixels, layout flag false.
Lumora::Raster::IntArray testPattern(int width, int height);

}  // namespace zoq::test
