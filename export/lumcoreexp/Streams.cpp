#include "export/lumcoreexp/Streams.h"

#include <ostream>

#include "lumcore/base/Exception.h"

namespace Lumora {

void armStream(std::ostream& out) {
    try {
        out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    } catch (const std::ios_base::failure& failure) {
        throw IOException(failure.what());
    }
}

}  // namespace Lumora
