#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::platform {

// A shared object that cannot be found or loaded, or lacks a symbol. The text
// names the file (or the name asked for) and the loader's own reason.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one loader of shared objects (plug-ins, recognition components, calendar
// plug-ins, resource libraries).
//
// Names: an absolute path is loaded as is. Any other name — bare ("vorn"), a
// Windows library name ("Vorn.dll", "VORN.DLL"), a Windows path whose folder is
// ignored ("C:\\ZOQ\\Vorn.dll") — is reduced to its base name and looked up only
// in the installation's library folder, then its plug-in folder, as
// "lib<base>.so" or "<base>.so" with the base compared case-insensitively.
// Nothing elsewhere on the system's search path is ever loaded for it.
class SharedLibrary {
public:
    SharedLibrary() = default;  // nothing loaded
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // How a library's symbols are seen: only through its own handle, or also
    // by the libraries loaded after it (a plug-in that binds an interface
    // library its host chose and loaded first).
    enum class Scope { local, global };

    // Finds (see above) and loads `name`; throws PluginError.
    static SharedLibrary load(std::string_view name, Scope scope = Scope::local);

    // The address of `name`; throws PluginError when it is missing.
    void* symbol(const char* name) const;
    // The address of `name`, or null.
    void* findSymbol(const char* name) const noexcept;

    // A C entry point typed as `Function` (a function type, e.g.
    // `library.function<int(unsigned)>("Count")`); throws PluginError.
    template <typename Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

    bool loaded() const { return handle_ != nullptr; }
    explicit operator bool() const { return loaded(); }
    // The file loaded.
    const std::filesystem::path& path() const { return path_; }

private:
    SharedLibrary(void* handle, std::filesystem::path path);

    void* handle_ = nullptr;
    std::filesystem::path path_;
};

// The address of `name` among the libraries loaded with Scope::global (and
// the program itself), or null. A plug-in binds through it an interface
// library its host chose and loaded before it.
void* findGlobalSymbol(const char* name) noexcept;

// Where load(name) would look: the file `name` stands for, or nullopt when no
// such file is in the installation's library or plug-in folder. An absolute
// path comes back as is.
std::optional<std::filesystem::path> findSharedLibrary(std::string_view name);

// The file in `folder` that `name` stands for ("Vorn.dll" → "libVORN.so"), or
// nullopt.
std::optional<std::filesystem::path> findSharedLibraryIn(const std::filesystem::path& folder,
                                                         std::string_view name);

// The shared objects in `folder` whose Windows-style name matches `pattern`
// ("*.dll" lists them all; "Q*.dll" those whose base starts with q or Q),
// sorted by file name. A missing folder lists nothing.
std::vector<std::filesystem::path> scanSharedLibraries(const std::filesystem::path& folder,
                                                       std::string_view pattern = "*.dll");

// The Windows-style name of a shared object: "libVORN.so" → "VORN.dll".
std::string windowsLibraryName(const std::filesystem::path& sharedObject);

}  // namespace zoq::platform
