#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

// The images of a resource picture cut into cells `cellWidth` pixels wide,
// with every pixel of `mask` made transparent. Empty when the current
// resource library has no such picture.
std::vector<QImage> LoadImageStrip(unsigned bitmapId, int cellWidth, QRgb mask);
std::vector<QIcon> LoadIconStrip(unsigned bitmapId, int cellWidth, QRgb mask);
