#include <mutex>

#include "almanor/almutil/AlmUtil.h"
#include "platform/resources/ResourceLibrary.h"

namespace almutil {

bool resourceFaulty();

namespace {

// The string table lives in its own resource library, loaded by name at first
// use and kept loaded for the life of the process.
class LibraryStrings final : public ResourceModule {
public:
    explicit LibraryStrings(zoq::platform::ResourceLibrary library)
        : library_(std::move(library)) {}

    std::optional<std::string> loadString(int id) const override {
        if (id < 0) {
            return std::nullopt;
        }
        auto text = library_.findString(static_cast<unsigned>(id));
        if (!text) {
            return std::nullopt;
        }
        return std::string(*text);
    }

private:
    zoq::platform::ResourceLibrary library_;
};

}  // namespace

const ResourceModule* resourceModule() {
    static std::mutex mutex;
    static std::unique_ptr<LibraryStrings> module;
    if (resourceFaulty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex);
    if (!module) {
        try {
            module = std::make_unique<LibraryStrings>(
                zoq::platform::ResourceLibrary::load("AlmutilResources"));
        } catch (const zoq::platform::PluginError&) {
            return nullptr;  // tried again at the next use
        }
    }
    return module.get();
}

}  // namespace almutil
