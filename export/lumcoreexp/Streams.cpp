#include "export/lumcoreexp/Streams.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "lumcore/base/Exception.h"

namespace Lumora {

void requireWritable(std::ostream& out) {
    if (!out) {
        throw IOException("the output cannot be written: it could not be opened or has failed");
    }
}

StreamExceptions::StreamExceptions(std::ostream& out)
    : out_(out), mask_(static_cast<unsigned>(out.exceptions())) {
    requireWritable(out_);
    // The system's reason for a failure is read from errno; start clean so
    // that an older one is not taken for it.
    errno = 0;
    out_.exceptions(std::ios_base::failbit | std::ios_base::badbit);
}

StreamExceptions::~StreamExceptions() {
    try {
        out_.exceptions(static_cast<std::ios_base::iostate>(mask_));
    } catch (const std::ios_base::failure&) {
        // The caller's own mask asks to hear of the failure, which the
        // writer has already reported.
    }
}

std::string writeFailureText() {
    const int error = errno;
    if (error == 0) {
        return "cannot write: the output stream failed";
    }
    return std::string("cannot write: ") + std::strerror(error);
}

}  // namespace Lumora
