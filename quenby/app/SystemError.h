#pragma once

#include <cstdint>
#include <string>

// The text of a system error as the program shows it: an errno value or one
// of the named Windows codes the receiver reports (1460, the time-out, told
// as what stopped and what to do), each with a fixed English text, or an HRESULT (negative) with
// its message. A code without a text shows as the code itself.
std::string SystemErrorText(std::int64_t code);

// Why an ink type's application did not start: the command line and the
// system's reason (`error`, an errno value), or that the command line names
// no program when `error` is 0.
std::string StartFailureText(const std::string& commandLine, int error);

// `text` followed by the reason of the failure `code` (an HRESULT or errno
// value), when there is one to tell.
std::string WithReason(std::string text, std::int64_t code);
