/*
 * Reads TIFF files back for the tests in two independent ways. readIfds walks the directory chain
 * by hand using bigEndian and keeps raw field values, so that exact offsets can be compared.
 * decodeStrips hands the file to libtiff when the build has it, and otherwise a stub returns an
 * empty list, so callers ask haveLibtiff first.
 */
#include "export/lumcoreexp/tests/TiffReading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "export/lumcoreexp/tests/ExternalTools.h"
#include "platform/testing/TempDir.h"

#ifdef ZOQ_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace zoq::test {

// Shifts in one byte at a time, so 00 00 25 80 gives 9600. The size may be at most 4, and reading
// past the end throws std::out_of_range.
std::uint32_t bigEndian(const std::string& bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(offset + i));
    }
    return value;
}

std::vector<TiffIfd> readIfds(const std::string& file) {
    std::vector<TiffIfd> ifds;
    std::set<std::uint32_t> seen;
    std::uint32_t offset = bigEndian(file, 4, 4);
    // Stops at the closing 0, at an offset outside the file, or at one already visited, so a
    // looping chain cannot hang the test.
    while (offset != 0 && offset < file.size() && seen.insert(offset).second) {
        TiffIfd ifd;
        ifd.offset = offset;
        const std::uint32_t n = bigEndian(file, offset, 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t at = offset + 2 + 12 * i;
            const int tag = static_cast<int>(bigEndian(file, at, 2));
            ifd.tags.push_back(tag);
            // A tag that occurs twice stays twice in tags, but its later entry replaces the
            // earlier one here.
            ifd.entries[tag] = {static_cast<int>(bigEndian(file, at + 2, 2)),
                                bigEndian(file, at + 4, 4), bigEndian(file, at + 8, 4)};
        }
        ifd.next = bigEndian(file, offset + 2 + 12 * n, 4);
        ifds.push_back(ifd);
        offset = ifd.next;
    }
    return ifds;
}

#ifdef ZOQ_HAVE_LIBTIFF

namespace {

std::string lastError;

void recordError(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastError = std::string(module ? module : "") + ": " + text;
}

}  // namespace

bool haveLibtiff() {
    return true;
}

std::vector<std::string> decodeStrips(const std::string& file) {
    TIFFSetErrorHandler(recordError);
    // Warnings go to the same recorder as errors, so a mere warning also fails the final check.
    TIFFSetWarningHandler(recordError);
    lastError.clear();
    TempDir dir;
    writeFile(dir / "decode.tif", file);
    std::vector<std::string> strips;
    ::TIFF* tif = TIFFOpen((dir / "decode.tif").c_str(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open the file: " << lastError;
        return strips;
    }
    // Opening the file has already loaded the first directory, so the strip is read before moving
    // on. Only strip 0 of each page is decoded, which fits pages stored as a single strip.
    do {
        const tmsize_t size = TIFFStripSize(tif);
        std::string strip(static_cast<std::size_t>(size), '\0');
        if (TIFFReadEncodedStrip(tif, 0, strip.data(), size) != size) {
            ADD_FAILURE() << "libtiff cannot decode strip " << strips.size() << ": " << lastError;
        }
        strips.push_back(strip);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    EXPECT_EQ(lastError, "");
    return strips;
}

#else

bool haveLibtiff() {
    return false;
}

std::vector<std::string> decodeStrips(const std::string&) {
    return {};
}

#endif

}  // namespace zoq::test
