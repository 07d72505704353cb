#pragma once

#include <map>
#include <memory>
#include <string>

namespace zoq::platform {
class ResourceLibrary;
}

// The plug-in's own state: its resource library, loaded on first use rather
// than at load time (a library's start-up code cannot make loading fail), and
// the name buffers of the formats.
class CQVExportFormatsApp {
public:
    static constexpr const char* resourceLibraryName = "QVExportResources.dll";

    CQVExportFormatsApp();
    ~CQVExportFormatsApp();
    CQVExportFormatsApp(const CQVExportFormatsApp&) = delete;
    CQVExportFormatsApp& operator=(const CQVExportFormatsApp&) = delete;

    // Loads the resource library on the first call; when it is missing, tells
    // the user once and answers false from then on.
    bool InitInstance();

    // The string of `id` from the resource library, copied into the buffer
    // kept for that id (one per format); the pointer stays valid while the
    // plug-in is loaded.
    const char* LoadName(unsigned id);

private:
    bool tried_ = false;
    std::unique_ptr<zoq::platform::ResourceLibrary> resources_;
    std::map<unsigned, std::string> names_;
};

// The one application object of the plug-in.
CQVExportFormatsApp& theApp();
