#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"
#include "lumcore/forms/FormIO.h"

// Form templates are outside input: reading one must end, whatever it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream errors;
    try {
        Lumora::FormIO::readForm(in, errors);
    } catch (const Lumora::IOException&) {
    }
    return 0;
}
