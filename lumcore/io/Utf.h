#pragma once

#include <string>
#include <string_view>

// Conversion between the UTF-8 text held in memory and the stored form of the
// ink formats: 16-bit character codes, each written as one to three UTF-8
// style bytes, with characters above U+FFFF as surrogate pairs. Done here,
// without the process locale, so stored bytes never depend on it.
namespace Lumora::utf {

// Stored bytes to UTF-8. Throws IOException "Invalid UTF code" for a bad lead
// byte, a sequence cut short or a surrogate without its partner.
std::string decodeStored(std::string_view stored);

// UTF-8 to stored bytes, up to the first NUL. Throws IOException
// "Invalid UTF string" for text that is not UTF-8.
std::string encodeForStorage(std::string_view text);

}  // namespace Lumora::utf
