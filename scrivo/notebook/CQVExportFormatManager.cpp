/*
 * Finds export formats in plug-in libraries and runs page and page-set exports through them
 * without keeping the libraries loaded. Building the manager scans a folder, asks each library for
 * its formats and files a stub under the format's extension in one table for pages, one for page
 * sets, or both. An export on a stub loads the library again, fetches the format by its saved
 * index and hands it ink attributes freshly built from the preferences. Stubs point back to their
 * manager for those attributes, so the manager must still exist whenever a stub exports.
 */
#include "scrivo/notebook/CQVExportFormatManager.h"

#include "lumcore/model/Color.h"
#include "platform/paths/Paths.h"
#include "platform/plugin/SharedLibrary.h"
#include "profile/ScrivoPrefs.h"

using Lumora::Handle;
using Lumora::InkDisplayAttribute;
using zoq::platform::SharedLibrary;

namespace {

// The lowest byte becomes the first colour component and bits above the low 24 are dropped:
// 0x0080C0 gives (192, 128, 0).
Lumora::Color fromColorRef(unsigned long color) {
    return Lumora::Color(static_cast<std::uint8_t>(color & 0xFF),
                         static_cast<std::uint8_t>((color >> 8) & 0xFF),
                         static_cast<std::uint8_t>((color >> 16) & 0xFF));
}

}  // namespace

// Takes what it needs from the format here and keeps no reference to it, because the format is
// released before scanLibrary() unloads its library.
CQVExportFormatStub::CQVExportFormatStub(CQVExportFormatManager& host,
                                         std::filesystem::path libraryPath, int formatIndex,
                                         CQVExportFormat& format)
    : host_(&host),
      name_(format.GetName()),
      extension_(format.GetExtension()),
      libraryPath_(std::move(libraryPath)),
      formatIndex_(formatIndex) {
    filter_ = name_ + " (*." + extension_ + ")|*." + extension_ + "|";
}

CQVExportFormatStub::~CQVExportFormatStub() = default;

// Shared frame of both exports: exportTo runs only once the library, its entry point and the
// format have all been obtained, and its result is passed on unchanged. The format must not be
// kept beyond the callback.
template <class Export>
bool CQVExportFormatStub::withFormat(Export&& exportTo) {
    SharedLibrary library;
    try {
        library = SharedLibrary::load(libraryPath_.string());
    } catch (const zoq::platform::PluginError&) {
        return false;
    }
    auto* getFormat =
        reinterpret_cast<GetExportFormatFunction*>(library.findSymbol("GetExportFormat"));
    if (getFormat == nullptr) {
        return false;
    }
    // Every object from the plug-in goes before the library does (the
    // scope's order), also when the export throws.
    Handle<CQVExportFormat> format = getFormat(formatIndex_);
    if (!format) {
        return false;
    }
    const Handle<InkDisplayAttribute> defaultAttribute = host_->GetDefaultDisplayAttribute();
    // This refers to the host's single table, which the next BuildDisplayAttributes() call empties
    // and refills, so it serves this export only.
    const CQVExportFormatManager::DisplayAttributes& table = host_->BuildDisplayAttributes();
    return exportTo(*format, table, defaultAttribute);
}

bool CQVExportFormatStub::ExportPage(const Lumora::Page& page, const char* path, int pageNumber) {
    return withFormat([&](CQVExportFormat& format, const auto& table, const auto& attribute) {
        return format.ExportPage(page, path, pageNumber, pageValues_[0], pageValues_[1], table,
                                 attribute);
    });
}

bool CQVExportFormatStub::ExportPageSet(const Lumora::PageSet& pageSet, const char* path) {
    return withFormat([&](CQVExportFormat& format, const auto& table, const auto& attribute) {
        return format.ExportPageSet(pageSet, path, pageSetValues_[0], pageSetValues_[1], table,
                                    attribute);
    });
}

CQVExportFormatManager& CQVExportFormatManager::GetInstance() {
    // Export plug-ins live in the installation's plug-in folder, not its root.
    static CQVExportFormatManager instance(zoq::platform::paths::pluginDir());
    return instance;
}

CQVExportFormatManager::CQVExportFormatManager(const std::filesystem::path& folder) {
    // Plug-ins live in the installation's plug-in folder; only its shared
    // objects are loaded, never those of the current or a user's folder.
    for (const std::filesystem::path& path : zoq::platform::scanSharedLibraries(folder)) {
        scanLibrary(path);
    }
}

CQVExportFormatManager::~CQVExportFormatManager() = default;

void CQVExportFormatManager::scanLibrary(const std::filesystem::path& path) {
    SharedLibrary library;
    try {
        library = SharedLibrary::load(path.string());
    } catch (const zoq::platform::PluginError&) {
        // Only this file is skipped; the constructor's loop goes on with the next library.
        return;
    }
    auto* count = reinterpret_cast<GetFormatCountFunction*>(library.findSymbol("GetFormatCount"));
    auto* getFormat =
        reinterpret_cast<GetExportFormatFunction*>(library.findSymbol("GetExportFormat"));
    // Both entry points must exist before count() is called; otherwise n is 0 and the library adds
    // nothing.
    const int n = count != nullptr && getFormat != nullptr ? count() : 0;
    for (int i = 0; i < n; ++i) {
        const Handle<CQVExportFormat> format = getFormat(i);
        if (!format) {
            continue;
        }
        // The stub keeps the plug-in's own index, so gaps do not shift it: if format 1 is empty,
        // the next stub still holds 2. A format that can export both pages and page sets has this
        // one stub in both tables; one that can do neither loses it at the end of the pass.
        const auto stub = Lumora::makeHandle<CQVExportFormatStub>(*this, path, i, *format);
        if (format->CanExportPage()) {
            pageFormats_.put(stub->GetExtension(), stub);
        }
        if (format->CanExportPageSet()) {
            pageSetFormats_.put(stub->GetExtension(), stub);
        }
    }
}

const CQVExportFormatManager::DisplayAttributes& CQVExportFormatManager::BuildDisplayAttributes() {
    // Emptying first keeps label classes since removed from the preferences out of the table, and
    // clears what a build cut short by an exception left behind.
    displayAttributes_.removeAll();
    const CScrivoPrefs::CLabelsPrefs& labels = CScrivoPrefs::GetPrefs().GetLabelsPrefs();
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        const CScrivoPrefs::CLabelsPrefs::LabelType type = labels.GetLabelType(i);
        displayAttributes_.put(type.attributeName, Lumora::makeHandle<InkDisplayAttribute>(
                                                       fromColorRef(type.inkColor),
                                                       static_cast<std::int32_t>(type.inkWidth)));
    }
    displayAttributes_.put("UnknownAttribute", Lumora::makeHandle<InkDisplayAttribute>(
                                                   Lumora::Color(192, 128, 192), 1));
    return displayAttributes_;
}

Handle<InkDisplayAttribute> CQVExportFormatManager::GetDefaultDisplayAttribute() const {
    const auto& display = CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs();
    return Lumora::makeHandle<InkDisplayAttribute>(
        fromColorRef(display.GetDefaultInkColor()),
        static_cast<std::int32_t>(display.GetDefaultInkWidth()));
}
