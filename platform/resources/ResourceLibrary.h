#pragma once

#include "platform/plugin/SharedLibrary.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zoq::platform {

// A program's or plug-in's resource library: a shared object exporting the
// accessors of platform/resources/ResourceExports.h, loaded by name through the
// plug-in loader ("QVResources" finds libQVResources.so in the installation).
class ResourceLibrary {
public:
    // Loads `name`; throws PluginError when it is missing, cannot be loaded or
    // does not export ZoqResourceString.
    static ResourceLibrary load(std::string_view name);
    // A plug-in's own resources: loads `name`, or says "Resource DLL <name> not
    // found." and answers null, so the plug-in can offer nothing.
    static std::unique_ptr<ResourceLibrary> loadOrPrompt(std::string_view name);

    ResourceLibrary(ResourceLibrary&&) noexcept = default;
    ResourceLibrary& operator=(ResourceLibrary&&) noexcept = default;

    // The string of `id`; empty when the table has none.
    std::string string(unsigned id) const;
    // The string of `id`, or nullopt when the table has none (an empty string
    // in the table is a string).
    std::optional<std::string_view> findString(unsigned id) const;

    // The picture of `id` (bytes of an image file); empty when there is none.
    // Valid while the library is loaded.
    std::span<const unsigned char> picture(unsigned id) const;

    // The address of an entry the library may export besides the accessors
    // (a library's own named functions), or null when it has none.
    void* findSymbol(const char* name) const noexcept { return library_.findSymbol(name); }

    const std::filesystem::path& path() const { return library_.path(); }
    // The root of the library's Qt resources: its ZoqResourceRoot, or ":"
    // when it exports none.
    std::string resourceRoot() const;

private:
    using StringFn = const char*(unsigned);
    using PictureFn = int(unsigned, const unsigned char**, std::size_t*);

    explicit ResourceLibrary(SharedLibrary library);

    SharedLibrary library_;
    StringFn* string_ = nullptr;
    PictureFn* picture_ = nullptr;  // optional in a library
};

// The process's current resource library, set by a program at start (before it
// starts threads); null until then.
void setCurrentResources(std::shared_ptr<const ResourceLibrary> resources);
std::shared_ptr<const ResourceLibrary> currentResources();

// The string of `id` in the current resource library; empty when there is no
// current library or no such string.
std::string resourceString(unsigned id);

}  // namespace zoq::platform
