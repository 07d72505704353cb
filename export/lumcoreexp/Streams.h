#pragma once

#include <iosfwd>

namespace Lumora {

// Makes later failures of the caller's stream throw std::ios_base::failure
// (the mask stays after the writer is gone), and turns a stream that has
// already failed into IOException at once, as a writer would otherwise fail
// half-way.
void armStream(std::ostream& out);

}  // namespace Lumora
