#pragma once

#include <string>
#include <string_view>

// The notepad's character set: text goes to the device as Windows-1252 and
// its fixed-width name fields come back as Windows-1252.
namespace Lumora {

// One byte per code point; "?" for what Windows-1252 cannot hold (and for
// bytes that are not valid UTF-8).
std::string toCp1252(std::string_view utf8);
std::string fromCp1252(std::string_view cp1252);

}  // namespace Lumora
