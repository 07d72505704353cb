#pragma once

#include <string>
#include <string_view>

namespace Lumora {

// The text without leading and trailing white space of the C locale.
std::string trimWhiteSpace(std::string_view text);

}  // namespace Lumora
