#include "recognition/penapi/pages/PageResources.h"

#include <memory>

#include "platform/log/Log.h"
#include "platform/resources/ResourceLibrary.h"

namespace zoq::rec::vorn::pages {

namespace {

constexpr platform::log::Category kLog{"zoq.recognition.pages"};

}  // namespace

const platform::ResourceLibrary* pageResources(const void* module) {
    if (module != nullptr) {
        return static_cast<const platform::ResourceLibrary*>(module);
    }
    // Loaded once and kept while the pages library is loaded; a library that
    // is missing is looked for again next time.
    static std::unique_ptr<platform::ResourceLibrary> own;
    if (!own) {
        try {
            own = std::make_unique<platform::ResourceLibrary>(
                platform::ResourceLibrary::load(kResourceLibraryName));
        } catch (const platform::PluginError& error) {
            platform::log::warning(kLog, "the settings pages have no resources: ", error.what());
            return nullptr;
        }
    }
    return own.get();
}

QString templateRoot(const platform::ResourceLibrary& resources) {
    return QString::fromStdString(resources.resourceRoot());
}

}  // namespace zoq::rec::vorn::pages
