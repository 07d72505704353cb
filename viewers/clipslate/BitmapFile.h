#pragma once

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <optional>

// Bitmap files of the ink. Linux screens are true-colour, so a screen
// bitmap is a 32-bit image: its DIB has no colour table and bottom-up rows of
// blue, green, red and a zero byte. Images of 8 bits or fewer keep the
// classic colour-table layout.
namespace clipslate {

enum : unsigned { BI_RGB = 0, BI_BITFIELDS = 3 };

// BITMAPINFOHEADER, colour table and pixel rows; nothing for bit-field
// compression, a null image or one too large for the format's sizes.
std::optional<QByteArray> BitmapToDIB(const QImage& image, unsigned compression = BI_RGB);

// The whole file: the 14-byte header and the DIB; nothing without a DIB.
std::optional<QByteArray> BitmapFileBytes(const QImage& image);

// The 14-byte file header and the DIB, put in place of `path` in one step:
// a failure leaves the old file as it was. False when there is no DIB;
// errors writing the file are std::system_error.
bool WriteBitmapFile(const QImage& image, const std::filesystem::path& path);

}  // namespace clipslate
