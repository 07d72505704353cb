#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>

namespace zoq::platform {
class ResourceLibrary;
}

// The plug-in's own state: its resource library, loaded on the first call of
// an entry point rather than at load time, so that a host scanning the
// plug-in folder can load and free this library without side effects.
class CQVLabelsApp {
public:
    static constexpr const char* resourceLibraryName = "QVLabelsResources.dll";
    // Where the resource library keeps this plug-in's templates and pictures.
    static constexpr const char* resourceRoot = ":/QVLabels";

    CQVLabelsApp();
    ~CQVLabelsApp();
    CQVLabelsApp(const CQVLabelsApp&) = delete;
    CQVLabelsApp& operator=(const CQVLabelsApp&) = delete;

    // Loads the resource library on the first call; when it is missing, tells
    // the user once and answers false from then on.
    bool InitInstance();

    // The string of `id`, or nullopt when there is none.
    std::optional<std::string> LoadString(unsigned id);
    // The icon of `id` at 16 or 32 pixels; null when there is none.
    QImage LoadIcon(unsigned id, int size);
    // The bitmap of `id`; null when there is none.
    QImage LoadBitmap(unsigned id);

private:
    bool tried_ = false;
    std::unique_ptr<zoq::platform::ResourceLibrary> resources_;
};

// The one application object of the plug-in.
CQVLabelsApp& theApp();
