#pragma once

#include "export/CQVExportFormat.h"

namespace Lumora {
class DisplaySettings;
}

// The formats of the plug-in, one class each over a common base that holds
// what the table of formats says about them.
class CQVFormatBase : public CQVExportFormat {
public:
    const char* GetName() override;
    const char* GetExtension() override { return extension_; }
    bool CanExportPage() override { return page_; }
    bool CanExportPageSet() override { return pageSet_; }

    bool ExportPage(const Lumora::Page& page, const char* path, int pageIndex, int, int,
                    const DisplayAttributes& classAttributes,
                    const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) override;
    bool ExportPageSet(
        const Lumora::PageSet& pageSet, const char* path, int, int,
        const DisplayAttributes& classAttributes,
        const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) override;

protected:
    CQVFormatBase(unsigned nameId, const char* extension, bool page, bool pageSet)
        : nameId_(nameId), extension_(extension), page_(page), pageSet_(pageSet) {}

    // The writers behind a supported operation, drawing with the settings the
    // host passed for this export; only called when the table says the
    // operation is supported.
    virtual void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                           const Lumora::DisplaySettings& settings);
    virtual void writePageSet(const Lumora::PageSet& pageSet, const char* path,
                              const Lumora::DisplaySettings& settings);

private:
    unsigned nameId_;
    const char* extension_;
    bool page_;
    bool pageSet_;
};

class CQVBMPFormat : public CQVFormatBase {
public:
    CQVBMPFormat() : CQVFormatBase(2, "bmp", true, false) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
};

class CQVJPGFormat : public CQVFormatBase {
public:
    CQVJPGFormat() : CQVFormatBase(3, "jpg", true, false) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
};

// The program's own notebook file; it draws nothing, so display settings are
// not used.
class CQVNotebookFormat : public CQVFormatBase {
public:
    CQVNotebookFormat() : CQVFormatBase(1, "nbk", false, true) {}

    bool ExportPageSet(
        const Lumora::PageSet& pageSet, const char* path, int, int,
        const DisplayAttributes& classAttributes,
        const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) override;

protected:
    void writePageSet(const Lumora::PageSet& pageSet, const char* path,
                      const Lumora::DisplaySettings& settings) override;
};

// Vector documents; a single page becomes a one-page document.
class CQVPDFFormat : public CQVFormatBase {
public:
    CQVPDFFormat() : CQVFormatBase(4, "pdf", true, true) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
    void writePageSet(const Lumora::PageSet& pageSet, const char* path,
                      const Lumora::DisplaySettings& settings) override;
};

class CQVPNGFormat : public CQVFormatBase {
public:
    CQVPNGFormat() : CQVFormatBase(5, "png", true, false) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
};

// A single page is always written as EPS, labelled with its index + 1.
class CQVPSFormat : public CQVFormatBase {
public:
    CQVPSFormat() : CQVFormatBase(6, "ps", true, true) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
    void writePageSet(const Lumora::PageSet& pageSet, const char* path,
                      const Lumora::DisplaySettings& settings) override;
};

// A single page in colour; a set as Group 4 pages on one canvas that holds the
// largest of them.
class CQVTIFFormat : public CQVFormatBase {
public:
    CQVTIFFormat() : CQVFormatBase(7, "tif", true, true) {}

protected:
    void writePage(const Lumora::Page& page, const char* path, int pageIndex,
                   const Lumora::DisplaySettings& settings) override;
    void writePageSet(const Lumora::PageSet& pageSet, const char* path,
                      const Lumora::DisplaySettings& settings) override;
};

namespace CQVExportFormats {

// How many formats the plug-in offers; the indexes run from 0.
int count();

// A new format for the index, or a null handle.
Lumora::Handle<CQVExportFormat> create(int index);

}  // namespace CQVExportFormats
