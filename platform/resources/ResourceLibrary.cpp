#include "platform/resources/ResourceLibrary.h"

#include "platform/resources/Prompter.h"

#include <mutex>
#include <utility>

namespace zoq::platform {
namespace {

std::mutex currentMutex;
std::shared_ptr<const ResourceLibrary> current;

}  // namespace

std::string ResourceLibrary::resourceRoot() const {
    using RootFn = const char*();
    auto* root = reinterpret_cast<RootFn*>(library_.findSymbol("ZoqResourceRoot"));
    const char* text = root != nullptr ? root() : nullptr;
    return text != nullptr && *text != '\0' ? text : ":";
}

ResourceLibrary::ResourceLibrary(SharedLibrary library) : library_(std::move(library)) {
    string_ = reinterpret_cast<StringFn*>(library_.findSymbol("ZoqResourceString"));
    picture_ = reinterpret_cast<PictureFn*>(library_.findSymbol("ZoqResourcePicture"));
    if (string_ == nullptr) {
        throw PluginError("\"" + library_.path().string() +
                          "\" is not a resource library: it has no ZoqResourceString");
    }
}

ResourceLibrary ResourceLibrary::load(std::string_view name) {
    return ResourceLibrary(SharedLibrary::load(name));
}

std::unique_ptr<ResourceLibrary> ResourceLibrary::loadOrPrompt(std::string_view name) {
    try {
        return std::make_unique<ResourceLibrary>(load(name));
    } catch (const PluginError&) {
        prompt("Resource DLL " + std::string(name) + " not found.", PromptButtons::Ok,
               PromptIcon::Error);
        return nullptr;
    }
}

std::optional<std::string_view> ResourceLibrary::findString(unsigned id) const {
    const char* text = string_(id);
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string_view(text);
}

std::string ResourceLibrary::string(unsigned id) const {
    return std::string(findString(id).value_or(std::string_view()));
}

std::span<const unsigned char> ResourceLibrary::picture(unsigned id) const {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (picture_ == nullptr || picture_(id, &data, &size) == 0 || data == nullptr) {
        return {};
    }
    return {data, size};
}

void setCurrentResources(std::shared_ptr<const ResourceLibrary> resources) {
    const std::lock_guard lock(currentMutex);
    current = std::move(resources);
}

std::shared_ptr<const ResourceLibrary> currentResources() {
    const std::lock_guard lock(currentMutex);
    return current;
}

std::string resourceString(unsigned id) {
    const auto resources = currentResources();
    return resources ? resources->string(id) : std::string();
}

}  // namespace zoq::platform
