#pragma once

#include <ios>
#include <string>

#include "lumcore/base/Exception.h"

namespace Lumora {

// Throws IOException when the caller's stream has already failed (a file that
// could not be opened), as a writer would otherwise fail half-way. The stream
// is left as it was.
void requireWritable(std::ostream& out);

// While it lives, failures of the caller's stream throw std::ios_base::failure;
// afterwards the stream has the exception mask the caller gave it. A stream
// that has already failed throws IOException at once.
class StreamExceptions {
public:
    explicit StreamExceptions(std::ostream& out);
    ~StreamExceptions();
    StreamExceptions(const StreamExceptions&) = delete;
    StreamExceptions& operator=(const StreamExceptions&) = delete;

private:
    std::ostream& out_;
    unsigned mask_;
};

// What a failed write says: the system's reason when it gave one.
std::string writeFailureText();

// Runs one writing operation on the caller's stream: a stream failure comes
// out as IOException with the system's reason, and the caller's exception
// mask is restored whichever way it ends.
template <class Operation>
void writeGuarded(std::ostream& out, Operation operation) {
    const StreamExceptions armed(out);
    try {
        operation();
    } catch (const std::ios_base::failure&) {
        throw IOException(writeFailureText());
    }
}

}  // namespace Lumora
