#pragma once

#include <filesystem>
#include <string>

#include "export/CQVExportFormat.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {
class Page;
class PageSet;
}  // namespace Lumora

class CQVExportFormatManager;

// What the host keeps of one export format: its names and where it lives.
// The plug-in is loaded again for the length of each export only.
class CQVExportFormatStub : public Lumora::TakesHandle {
public:
    CQVExportFormatStub(CQVExportFormatManager& host, std::filesystem::path libraryPath,
                        int formatIndex, CQVExportFormat& format);
    ~CQVExportFormatStub() override;

    const std::string& GetName() const { return name_; }
    const std::string& GetExtension() const { return extension_; }
    // The file dialog's filter piece: name (*.ext)|*.ext|
    const std::string& GetFilter() const { return filter_; }
    const std::filesystem::path& GetLibraryPath() const { return libraryPath_; }
    int GetFormatIndex() const { return formatIndex_; }

    // False when the library, its entry point or the format is missing, or
    // when the format reports failure. The format's own exceptions (a file
    // that cannot be written) are left to the caller, with the library freed.
    bool ExportPage(const Lumora::Page& page, const char* path, int pageNumber);
    bool ExportPageSet(const Lumora::PageSet& pageSet, const char* path);

private:
    template <class Export>
    bool withFormat(Export&& exportTo);

    CQVExportFormatManager* host_;
    std::string name_;
    std::string extension_;
    std::string filter_;
    std::filesystem::path libraryPath_;
    int formatIndex_;
    int pageValues_[2] = {0, 0};
    int pageSetValues_[2] = {0, 0};
};

// The host of the export-format plug-ins: scans the installation's plug-in
// folder once, keeps a stub per format by extension and frees the libraries.
class CQVExportFormatManager {
public:
    using Formats = Lumora::HashTable<Lumora::Handle<CQVExportFormatStub>>;
    using DisplayAttributes = CQVExportFormat::DisplayAttributes;

    // The process-wide host, scanning the plug-in folder on the first call.
    static CQVExportFormatManager& GetInstance();

    explicit CQVExportFormatManager(const std::filesystem::path& folder);
    virtual ~CQVExportFormatManager();
    CQVExportFormatManager(const CQVExportFormatManager&) = delete;
    CQVExportFormatManager& operator=(const CQVExportFormatManager&) = delete;

    // Key: the extension; value: the stub; in discovery order.
    Formats::Enumeration GetPageFormats() const { return pageFormats_.getEnumeration(); }
    Formats::Enumeration GetPageSetFormats() const { return pageSetFormats_.getEnumeration(); }

    // The ink colour and width per label class from the label preferences,
    // plus "UnknownAttribute"; rebuilt on every call. A preferred width below
    // 1 lets the ink library's creation exception through.
    const DisplayAttributes& BuildDisplayAttributes();
    // A new attribute of the default ink colour and width.
    Lumora::Handle<Lumora::InkDisplayAttribute> GetDefaultDisplayAttribute() const;

private:
    void scanLibrary(const std::filesystem::path& path);

    Formats pageFormats_;
    Formats pageSetFormats_;
    DisplayAttributes displayAttributes_;
};
