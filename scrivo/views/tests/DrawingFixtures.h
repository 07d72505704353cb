/*
 * Builds scribbles, attributes, pad pages and plain images in memory, so that drawing tests need
 * no stored files, and counts the pages of a printed PDF. The attribute helpers take the current
 * set from the scribble or page, add to it and store it back, so what was there before stays.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileInformation.h"
#include "lumcore/pad/PadPage.h"

// Pages and pictures for the drawing tests, built in code.
namespace drawing {

inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);

// One stroke through `points` (centimetres).
inline Lumora::Scribble Line(std::initializer_list<std::pair<float, float>> points) {
    // Stroke takes the x and y values as two parallel arrays with one count, so the pairs are
    // split in order.
    std::vector<float> xs;
    std::vector<float> ys;
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    return Lumora::Scribble(
        Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size())));
}

inline void AddAttribute(Lumora::Scribble& scribble, const Lumora::Handle<Lumora::Attribute>& a) {
    Lumora::AttributeSet set = scribble.getAttributes();
    set.addAttribute(a);
    scribble.setAttributes(set);
}

inline void AddHighlight(Lumora::Page& page, const Lumora::BoundingBox& box, Lumora::Color color) {
    auto highlights = Lumora::makeHandle<Lumora::HighlightAttribute>();
    highlights->addHighlight(Lumora::makeHandle<Lumora::HighlightRegion>(box, color));
    Lumora::AttributeSet set = page.getAttributes();
    set.addAttribute(highlights);
    page.setAttributes(set);
}

// A pad page held in memory, already read and empty, that keeps hidden regions.
inline Lumora::PadPage PadPage() {
    auto information = Lumora::makeHandle<Lumora::IndexedDeviceFileInformation>(
        std::make_unique<std::istringstream>(std::string()), 0, false);
    // Within this namespace the bare name PadPage means this function, so the type has to be
    // written with Lumora in front.
    return Lumora::PadPage(Lumora::makeHandle<Lumora::PadPageValue>(
        information, nullptr, Lumora::Handle<Lumora::IndexedDeviceFileBlock>(), 0,
        Lumora::Bytes(16), Lumora::Bytes(16), false));
}

inline QImage Paper(int width, int height, QColor colour = QColor(102, 102, 102)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The pages of a PDF file Qt's printer wrote; -1 when it is no PDF.
inline int PdfPageCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened leaves the string empty and so gives -1 too.
    if (!bytes.starts_with("%PDF")) {
        return -1;
    }
    int pages = 0;
    for (auto at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1)) {
        // The search text also matches the start of "/Type /Pages", the nodes of the page tree, so
        // twelve characters are compared to leave those out. One tree node and three pages give 3.
        pages += bytes.compare(at, 12, "/Type /Pages") != 0 ? 1 : 0;
    }
    return pages;
}

}  // namespace drawing
