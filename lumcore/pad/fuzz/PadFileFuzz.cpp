// Opens arbitrary bytes as a pad file: the index, the search for pages with
// label choices, every page, the time questions and a pass over the whole pad.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/io/Storage.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"

namespace {

class StringStorage : public Lumora::Storage {
public:
    explicit StringStorage(std::string bytes) : bytes_(std::move(bytes)) {}
    std::unique_ptr<std::istream> createInputStream() override {
        return std::make_unique<std::istringstream>(bytes_);
    }
    std::unique_ptr<std::ostream> createOutputStream() override { return nullptr; }

private:
    std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    StringStorage storage(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<PadPageSet> opened;
    try {
        opened = std::make_unique<PadPageSet>(storage, 0, nullptr, false);
    } catch (const PadDamagedException&) {
        return 0;  // a pad that is not whole is refused at open
    }
    PadPageSet& pad = *opened;
    // The search for label choices walks every block's events unread.
    try {
        const ScrivelloPadAttributeHandler labels;
        pad.readPagesSince(std::numeric_limits<std::int64_t>::min(), labels);
    } catch (const Exception&) {
    }
    // The pages with blocks, and the first page, a gap in most pads.
    const std::int32_t count = pad.pageCount();
    for (std::int32_t i = 0; i < count; i = pad.nextPageWithBlocks(i + 1)) {
        const PadPage page(pad.pageAt(i));
        try {
            page.scribbleCount();
            pad.getPageForLocation(page.locationOf(0));
            page.getPageName();
        } catch (const Exception&) {
        }
    }
    pad.getFirstPageWithin(std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
    pad.getLastPageWritten();
    try {
        const PadPageSet all(storage, 0, nullptr, true);
    } catch (const Exception&) {
    }
    return 0;
}
