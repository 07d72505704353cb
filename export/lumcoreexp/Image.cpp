/*
 * Construction ignores its file name argument and opens no file.
 */
#include "export/lumcoreexp/Image.h"

namespace Lumora {

Image::Image(std::string_view) {}

Image::~Image() = default;

}  // namespace Lumora
