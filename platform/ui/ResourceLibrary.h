#pragma once

#include <memory>
#include <string>
#include <string_view>

// A program's resource library, kept loaded while the object lives. Loading
// it registers the Qt resources it carries (menus, tool bars, dialog
// templates, pictures); unloading removes them.
namespace zoq::platform::ui {

class ResourceLibrary {
public:
    // "QVResources.dll" or "QVResources": the shared object of that base name
    // in the installation's library folder. Null when it cannot be loaded;
    // `error` then says why.
    static std::unique_ptr<ResourceLibrary> open(std::string_view name, std::string& error);
    ~ResourceLibrary();
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    const std::string& path() const { return path_; }
    void* symbol(const char* name) const;

private:
    ResourceLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

}  // namespace zoq::platform::ui
