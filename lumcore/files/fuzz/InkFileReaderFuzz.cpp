#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

// Reads the input whole, then page by page through the page table.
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
    return 0;
}
