#include "recognition/penapi/PropPages.h"

#include <optional>

#include "platform/log/Log.h"
#include "platform/plugin/SharedLibrary.h"

namespace zoq::rec::vorn::pages {

namespace {

constexpr platform::log::Category kLog{"zoq.recognition.vorn"};

void* gResourceModule = nullptr;

// The pages library, loaded once it is found; a missing one is looked for
// again at the next request, so installing it needs no restart of the host.
const platform::SharedLibrary* pagesLibrary() {
    static std::optional<platform::SharedLibrary> library;
    if (!library) {
        try {
            library = platform::SharedLibrary::load(kLibraryName);
        } catch (const platform::PluginError& error) {
            platform::log::info(kLog, "no settings pages: ", error.what());
            return nullptr;
        }
    }
    return &*library;
}

template <typename Entry>
Entry* entry(const char* name) {
    const platform::SharedLibrary* library = pagesLibrary();
    return library != nullptr ? reinterpret_cast<Entry*>(library->findSymbol(name)) : nullptr;
}

}  // namespace

}  // namespace zoq::rec::vorn::pages

using namespace zoq::rec::vorn;

int GetPropPageCount(const char* engine) {
    auto* count = pages::entry<pages::CountEntry>(pages::kCountEntry);
    return count != nullptr ? count(engine) : kError;
}

int GetPropPages(const char* engine, void* records) {
    auto* fill = pages::entry<pages::FillEntry>(pages::kFillEntry);
    return fill != nullptr ? fill(engine, records, pages::gResourceModule) : kError;
}

int GetPropPageExtraBytes(int /*unused*/) {
    return pages::kExtraBytes;
}

void* SetResourceHandle(void* module) {
    pages::gResourceModule = module;
    return module;
}
