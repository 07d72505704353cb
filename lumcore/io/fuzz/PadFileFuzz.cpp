// Opens arbitrary bytes as a pad file and reads every page.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/io/IndexedDeviceFileInformation.h"
#include "lumcore/io/IndexedDeviceFileReader.h"
#include "lumcore/io/PadPage.h"
#include "lumcore/io/PadPageSet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const auto information = makeHandle<IndexedDeviceFileInformation>(stream, 0, false);
    IndexedDeviceFileReader reader(information, false);
    const InkArray<PadPage> pages = reader.readIndex();
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        const PadPage page = pages.at(i);
        // The try block is inside the loop, so a page that throws does not keep the later pages
        // from being read.
        try {
            page.scribbleCount();
            // Index 0 is passed whatever scribbleCount() gave, so the call is also made for a page
            // that reports a count of zero.
            page.locationOf(0);
            page.getPageName();
        } catch (const Exception&) {
        }
    }
    return 0;
}
