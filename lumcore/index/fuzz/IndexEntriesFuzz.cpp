// Feeds arbitrary bytes to an index value as a type map block and a page
// block (split at the first byte's value). Reading may throw IOException and
// nothing else; whatever was read must write again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/index/tests/IndexTestSupport.h"

namespace {

using namespace Lumora;

indextest::TestFactory<DatedLabelAttributeIndexEntry> factory("fuzz.Dated");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const bool registered = [] {
        ScribbleAttributeIndexValue::registerIndexEntry(factory);
        return true;
    }();
    (void)registered;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const std::uint32_t rest = static_cast<std::uint32_t>(size - 1);
    const std::uint32_t split = std::min<std::uint32_t>(data[0], rest);

    const auto value = makeHandle<indextest::PlainIndexValue>("fuzz.Value");
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    value->demarshallTypeMap(Bytes(bytes, split), factories);
    try {
        value->demarshallEntries(Bytes(bytes + split, rest - split), factories);
    } catch (const IOException&) {
    }
    value->marshallTypeMap();
    for (std::int32_t i = 0; i < value->size(); ++i) {
        value->marshallEntries(value->entryAt(i)->getPageNumber());
    }
    return 0;
}
