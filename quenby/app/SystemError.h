#pragma once

#include <cstdint>
#include <string>

// The text of a system error as the program shows it: an errno value or one
// of the named Windows codes the receiver reports (1460, the time-out, told
// as what stopped and what to do), each with a fixed English text, or an HRESULT (negative) with
// its message. A code without a text shows as the code itself.
std::string SystemErrorText(std::int64_t code);
