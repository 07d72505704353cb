// The page argument a start of the device settings program is given (any
// text from a launcher, a desktop entry or another program): it names one
// of the sheet's pages, or the first; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "applet/CPlApplet.h"
#include "applet/SlatewiseIds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int page = startPageFromText(text.c_str());
    if (page < 0 || page >= slatewise::kPageCount) {
        std::abort();
    }
    return 0;
}
