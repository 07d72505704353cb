#include "export/formats/CQVExportFormats.h"

#include <algorithm>
#include <vector>

#include "export/formats/CQVExportFormatsApp.h"
#include "export/formats/ExportFile.h"
#include "export/lumcoreexp/BMP.h"
#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/JPEG.h"
#include "export/lumcoreexp/PDF.h"
#include "export/lumcoreexp/PNG.h"
#include "export/lumcoreexp/PostScript.h"
#include "export/lumcoreexp/TIFF.h"
#include "export/lumcoreexp/TextBuffer.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

namespace {

// Pages are drawn at 96 dots per inch on a canvas of 39.4 pixels per
// centimetre of page: a letter page becomes 850 x 1100 pixels.
constexpr float pixelsPerCentimetre = 39.4f;
constexpr int dotsPerInch = 96;

struct Canvas {
    int width;
    int height;
};

// Page sizes come from files: a size beyond int's range must not overflow
// the conversion (the writer then refuses the canvas as too large). A page
// less than a pixel wide or high would make a picture no reader opens, so it
// is refused before any file is made.
Canvas canvasOf(const Lumora::PageSize& size) {
    const Canvas canvas{Lumora::saturatedInt(size.width() * pixelsPerCentimetre),
                        Lumora::saturatedInt(size.height() * pixelsPerCentimetre)};
    if (canvas.width <= 0 || canvas.height <= 0) {
        throw Lumora::Exception("the page is too small to export as a picture");
    }
    return canvas;
}

// Draws the page with a picture writer on a canvas of its size.
template <class Writer>
void writePicture(const Lumora::Page& page, const char* path,
                  const Lumora::DisplaySettings& settings) {
    const Canvas canvas = canvasOf(page.getPageSize());
    ExportFile file(path);
    Writer writer(file.stream(), canvas.width, canvas.height, dotsPerInch, dotsPerInch);
    writer.pageToRaster(page, settings);
    file.commit();
}

using Factory = Lumora::Handle<CQVExportFormat> (*)();

template <class Format>
Lumora::Handle<CQVExportFormat> make() {
    return Lumora::makeHandle<Format>();
}

// In the order of their indexes.
constexpr Factory factories[] = {
    make<CQVBMPFormat>, make<CQVJPGFormat>, make<CQVNotebookFormat>, make<CQVPDFFormat>,
    make<CQVPNGFormat>, make<CQVPSFormat>,  make<CQVTIFFormat>,
};

}  // namespace

const char* CQVFormatBase::GetName() {
    return theApp().LoadName(nameId_);
}

bool CQVFormatBase::ExportPage(
    const Lumora::Page& page, const char* path, int pageIndex, int, int,
    const DisplayAttributes& classAttributes,
    const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) {
    if (!page_) {
        return false;
    }
    writePage(page, path, pageIndex, Lumora::DisplaySettings(classAttributes, defaultAttribute));
    return true;
}

bool CQVFormatBase::ExportPageSet(
    const Lumora::PageSet& pageSet, const char* path, int, int,
    const DisplayAttributes& classAttributes,
    const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) {
    if (!pageSet_) {
        return false;
    }
    writePageSet(pageSet, path, Lumora::DisplaySettings(classAttributes, defaultAttribute));
    return true;
}

void CQVFormatBase::writePage(const Lumora::Page&, const char*, int,
                              const Lumora::DisplaySettings&) {}

void CQVFormatBase::writePageSet(const Lumora::PageSet&, const char*,
                                 const Lumora::DisplaySettings&) {}

void CQVBMPFormat::writePage(const Lumora::Page& page, const char* path, int,
                             const Lumora::DisplaySettings& settings) {
    writePicture<Lumora::BMP>(page, path, settings);
}

void CQVJPGFormat::writePage(const Lumora::Page& page, const char* path, int,
                             const Lumora::DisplaySettings& settings) {
    writePicture<Lumora::JPEG>(page, path, settings);
}

void CQVPNGFormat::writePage(const Lumora::Page& page, const char* path, int,
                             const Lumora::DisplaySettings& settings) {
    writePicture<Lumora::PNG>(page, path, settings);
}

bool CQVNotebookFormat::ExportPageSet(const Lumora::PageSet& pageSet, const char* path, int, int,
                                      const DisplayAttributes&,
                                      const Lumora::Handle<Lumora::InkDisplayAttribute>&) {
    writePageSet(pageSet, path, Lumora::DisplaySettings());
    return true;
}

void CQVNotebookFormat::writePageSet(const Lumora::PageSet& pageSet, const char* path,
                                     const Lumora::DisplaySettings&) {
    ExportFile file(path);
    Lumora::AttributesAggregator aggregator;
    Lumora::WriterV10 writer(file.stream(), nullptr);
    writer.writePageSet(pageSet, &aggregator);
    file.commit();
}

void CQVPDFFormat::writePage(const Lumora::Page& page, const char* path, int,
                             const Lumora::DisplaySettings& settings) {
    Lumora::PageSet pageSet;
    pageSet.addPage(page);
    ExportFile file(path);
    Lumora::PDF(file.stream(), nullptr).pageSetToPDF(pageSet, "", settings);
    file.commit();
}

void CQVPDFFormat::writePageSet(const Lumora::PageSet& pageSet, const char* path,
                                const Lumora::DisplaySettings& settings) {
    ExportFile file(path);
    Lumora::PDF(file.stream(), nullptr).pageSetToPDF(pageSet, path, settings);
    file.commit();
}

void CQVPSFormat::writePage(const Lumora::Page& page, const char* path, int pageIndex,
                            const Lumora::DisplaySettings& settings) {
    ExportFile file(path);
    Lumora::PostScript(file.stream(), nullptr).pageToPS(page, pageIndex, true, settings);
    file.commit();
}

void CQVPSFormat::writePageSet(const Lumora::PageSet& pageSet, const char* path,
                               const Lumora::DisplaySettings& settings) {
    ExportFile file(path);
    Lumora::PostScript(file.stream(), nullptr).pageSetToPS(pageSet, path, settings);
    file.commit();
}

void CQVTIFFormat::writePage(const Lumora::Page& page, const char* path, int,
                             const Lumora::DisplaySettings& settings) {
    writePicture<Lumora::TIFF>(page, path, settings);
}

void CQVTIFFormat::writePageSet(const Lumora::PageSet& pageSet, const char* path,
                                const Lumora::DisplaySettings& settings) {
    // A TIFF without a page is not a valid file, and there is no first page
    // to take the canvas from: refuse before anything is written.
    if (pageSet.pageCount() == 0) {
        throw Lumora::Exception("no pages to export");
    }
    // Every page is drawn on one canvas, as wide as the widest page and as
    // high as the highest, so that no page loses ink (a landscape page among
    // portrait ones its right side).
    std::vector<Lumora::Page> pages;
    float width = 0, height = 0;
    for (std::int32_t i = 0; i < pageSet.pageCount(); ++i) {
        pages.push_back(pageSet.pageAt(i));
        width = std::max(width, pages.back().getPageSize().width());
        height = std::max(height, pages.back().getPageSize().height());
    }
    const Canvas canvas = canvasOf(Lumora::PageSize(width, height));
    ExportFile file(path);
    Lumora::TIFF writer(file.stream(), canvas.width, canvas.height, dotsPerInch, dotsPerInch);
    writer.pagesToGroup4Tiff(pages.data(), nullptr, static_cast<int>(pages.size()), settings);
    file.commit();
}

namespace CQVExportFormats {

int count() {
    return static_cast<int>(std::size(factories));
}

Lumora::Handle<CQVExportFormat> create(int index) {
    if (index < 0 || index >= count()) {
        return {};
    }
    return factories[index]();
}

}  // namespace CQVExportFormats
