/*
 * Runs external decoders through the shell and turns the pictures they print into samples that
 * tests can compare. A test saves an export with writeFile, passes a command line to runTool and
 * gives the captured output to parsePnm, or to parseGhostscriptPnm when Ghostscript made it.
 */
#include "export/lumcoreexp/tests/ExternalTools.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zoq::test {

ToolResult runTool(const std::string& commandLine) {
    ToolResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe) {
        // The exit code is still -1 here, the same value as for a command ended by a signal.
        return result;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        // Appending by count keeps zero bytes, which binary pictures contain.
        result.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Pnm parsePnm(const std::string& bytes) {
    Pnm pnm;
    std::istringstream in(bytes);
    in >> pnm.magic >> pnm.width >> pnm.height;
    int maxValue = 1;
    if (pnm.magic != "P4") {
        in >> maxValue;
    }
    // Exactly one character is taken, because a first sample of 10 or 32 would itself look like
    // whitespace.
    in.get();  // the single whitespace before the samples
    if (!in || maxValue != (pnm.magic == "P4" ? 1 : 255)) {
        throw std::runtime_error("bad PNM header");
    }
    const std::string data(std::istreambuf_iterator<char>(in), {});
    if (pnm.magic == "P4") {
        // P4 rows are padded to whole bytes, so 9 pixels take 2 bytes.
        const int rowBytes = (pnm.width + 7) / 8;
        for (int y = 0; y < pnm.height; ++y) {
            for (int x = 0; x < pnm.width; ++x) {
                // The highest bit is the leftmost pixel: x = 10 is bit 5 of byte 1. A file cut
                // short makes at() throw.
                pnm.samples.push_back(
                    (static_cast<std::uint8_t>(data.at(y * rowBytes + x / 8)) >> (7 - x % 8)) & 1);
            }
        }
    } else {
        pnm.samples.assign(data.begin(), data.end());
    }
    return pnm;
}

Lumora::Raster::IntArray testPattern(int width, int height) {
    Lumora::Raster::IntArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel (1, 1) becomes 0xFF25350C: 37, 53 and 1 + 11 = 12.
            pixels.words.push_back(0xFF000000u | static_cast<std::uint32_t>((x * 37) & 0xFF) << 16 |
                                   static_cast<std::uint32_t>((y * 53) & 0xFF) << 8 |
                                   static_cast<std::uint32_t>((x * y + 11) & 0xFF));
        }
    }
    return pixels;
}

Pnm parseGhostscriptPnm(std::string bytes) {
    if (const std::size_t comment = bytes.find("\n#"); comment != std::string::npos) {
        // Removes the comment with the line break before it, so "P5\n# c\n612" becomes "P5\n612".
        bytes.erase(comment, bytes.find('\n', comment + 1) - comment);
    }
    return parsePnm(bytes);
}

int darkestNear(const Pnm& pnm, int x, int y, int radius) {
    int darkest = 255;
    // The square is clipped to the picture; if nothing of it is left, the result is 255.
    for (int v = std::max(0, y - radius); v <= std::min(pnm.height - 1, y + radius); ++v) {
        for (int u = std::max(0, x - radius); u <= std::min(pnm.width - 1, x + radius); ++u) {
            darkest =
                std::min<int>(darkest, pnm.samples.at(static_cast<std::size_t>(v) * pnm.width + u));
        }
    }
    return darkest;
}

}  // namespace zoq::test
