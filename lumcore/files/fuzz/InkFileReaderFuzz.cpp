#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/files/tests/MemoryStorage.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

namespace {

Lumora::AttributeDemarshaller* makeTrivial() {
    return new Lumora::TrivialDemarshaller();
}

// Opens the input as a notebook, changes it and saves it in place: a save
// that succeeds must leave a file that opens with the same page count.
void updateInPlace(const std::string& bytes) {
    Lumora::test::MemoryStorage storage(bytes);
    std::int32_t saved = -1;
    try {
        Lumora::CachedPageSet set(storage, nullptr);
        for (std::int32_t i = 0; i < set.pageCount(); ++i) {
            try {
                set.pageAt(i).scribbleCount();
            } catch (const Lumora::Exception&) {
            }
        }
        if (set.pageCount() > 1) {
            set.deletePageAt(set.pageCount() - 1);
        }
        Lumora::Page added;
        added.addScribble(Lumora::Scribble(1000, Lumora::test::strokeAt(1000, 1, 1)));
        set.insertPageAt(added, 0);
        set.writeToStorage(nullptr);
        saved = set.pageCount();
    } catch (const Lumora::Exception&) {
    }
    if (saved >= 0 && Lumora::CachedPageSet(storage, nullptr).pageCount() != saved) {
        std::abort();
    }
}

}  // namespace

// Reads the input whole, then page by page through the page table, then as a
// notebook updated in place.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The seeds carry no attribute tag, which only the trivial demarshaller
    // accepts; the default one sees the attribute records of tagged inputs.
    Lumora::TrivialDemarshaller trivial;
    for (Lumora::AttributeDemarshaller* demarshaller :
         {static_cast<Lumora::AttributeDemarshaller*>(&trivial),
          static_cast<Lumora::AttributeDemarshaller*>(nullptr)}) {
        try {
            std::istringstream in(bytes);
            Lumora::Reader reader(in, nullptr);
            reader.readPageSet(demarshaller);
        } catch (const Lumora::Exception&) {
        }
    }
    try {
        std::istringstream in(bytes);
        Lumora::Reader reader(in, nullptr);
        std::unique_ptr<Lumora::FileFormatHandler> handler(reader.prepareToReadPageSet(nullptr));
        if (!handler->readPageTable(&trivial)) {
            return 0;
        }
        auto& v10 = dynamic_cast<Lumora::ReaderV10&>(*handler);
        const auto& info = *v10.fileInformation();
        for (std::int32_t i = 0; i < info.pageCount(); ++i) {
            try {
                info.cachedPageAt(i).readFromStorage();
            } catch (const Lumora::Exception&) {
            }
        }
        Lumora::PageSet set;
        handler->readPageSetAttributes(set, &trivial);
    } catch (const Lumora::Exception&) {
    }
    Lumora::Reader::setDefaultAttributeDemarshaller(&makeTrivial);
    updateInPlace(bytes);
    Lumora::Reader::setDefaultAttributeDemarshaller(
        &Lumora::AttributesAggregator::createDemarshaller);
    return 0;
}
