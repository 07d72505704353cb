// Feeds arbitrary bytes to a notebook index as its stored form, over a small
// page set, then looks up every entry read. Reading may throw IOException and
// lookups InkException, nothing else; what was read must write again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

constexpr const char* labelName = "fuzz.Label";

class FuzzLabel : public LabelAttribute {
public:
    explicit FuzzLabel(const std::string& text) : LabelAttribute(text) {}
    Handle<Attribute> clone() override { return makeHandle<FuzzLabel>(*this); }
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return labelName; }
};

class FuzzFactory : public ScribbleAttributeIndexEntryFactory {
public:
    const char* getAttributeName() const override { return labelName; }
    Handle<ScribbleAttributeIndexEntry> createEntry(std::int32_t type, const char* name,
                                                    std::int32_t page, std::int32_t location,
                                                    std::int64_t timestamp,
                                                    const std::string& text) override {
        // The entry kind is the dated one though FuzzLabel has no date, so the timestamp from the
        // input is handed to the entry as well.
        return makeHandle<DatedLabelAttributeIndexEntry>(type, name, page, location, timestamp,
                                                         text);
    }
};

FuzzFactory factory;

// Two pages; the second holds a labelled scribble.
PageSet smallPageSet() {
    PageSet pageSet;
    pageSet.addPage(Page());
    Scribble scribble(1);
    AttributeSet labels;
    labels.addAttribute(makeHandle<FuzzLabel>("x"));
    scribble.setAttributes(labels);
    Page page;
    page.addScribble(scribble);
    pageSet.addPage(page);
    return pageSet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer calls this function many times in one process. The static initialiser runs on the
    // first call, so the factory is registered once.
    static const bool registered = [] {
        ScribbleAttributeIndexValue::registerIndexEntry(factory);
        return true;
    }();
    (void)registered;

    // Made anew for each input, since a page is deleted from it at the end.
    PageSet pageSet = smallPageSet();
    const auto attribute = makeHandle<ScribbleAttributeIndexAttribute>();
    try {
        attribute->demarshall(
            Bytes(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)), 0,
            pageSet);
    } catch (const IOException&) {
    }
    // Written while no index is attached, also after a caught exception, when the attribute holds
    // whatever was read before the data broke off.
    attribute->marshall(pageSet);

    const ScribbleAttributeIndex index(pageSet, attribute);
    // Handles are gathered first because a lookup can drop stale entries from the index, which
    // would shift positions under a loop that used entryAt.
    std::vector<Handle<ScribbleAttributeIndexEntry>> entries;
    entries.reserve(static_cast<std::size_t>(attribute->size()));
    for (std::int32_t i = 0; i < attribute->size(); ++i) {
        entries.push_back(attribute->entryAt(i));
    }
    for (const auto& entry : entries) {
        try {
            // An entry read from the input may name a page or scribble the set does not have, such
            // as page 2 of these two pages.
            entry->getAttribute();
        } catch (const InkException&) {
        }
    }
    // The labelled page moves from number 1 to 0, so the second write covers entries that were
    // renumbered or removed by the attached index.
    pageSet.deletePageAt(0);
    attribute->marshall(pageSet);
    return 0;
}
