#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"

namespace Lumora {

class DisplaySettings;
class InkDisplayAttribute;
class IOListener;
class Page;
class PageSet;
class Scribble;
class TextBuffer;
class VectorPage;

// A page set as a PDF 1.2 document of vector paths: one page of the ink
// page's size per ink page, its highlights filled and every stroke drawn as a
// polyline in the scribble's export colour and width. The caller's stream is
// left open, with the exception mask the caller gave it.
class PDF {
public:
    static const int PDF_DPI;
    static const int deviceDPI;
    static const int pageHeight;
    static const int APItoDevice;
    static const float scribbleWidth;
    static const float deviceToPDF;
    static const float yShift;

    // Throws IOException when the stream has already failed.
    PDF(std::ostream& out, IOListener* listener);
    PDF(const PDF&) = default;
    PDF& operator=(const PDF&) = delete;
    virtual ~PDF();

    // The title is accepted but not written. A set without pages throws
    // Lumora::Exception before anything is written. Stream failures become
    // IOException; what was written before stays. The form without settings
    // draws with the process-wide ones.
    void pageSetToPDF(const PageSet& pages, const std::string& title);
    void pageSetToPDF(const PageSet& pages, const std::string& title,
                      const DisplaySettings& settings);

private:
    void genHeader();
    void genRoot(int pageCount);
    void genPage(const Page& page, int index, const VectorPage& media);
    void genPageHighlights(const Page& page, TextBuffer& content);
    void genPageInkProperties(TextBuffer& content);
    void genScribble(const Scribble& scribble, TextBuffer& content);
    void genInkDisplay(const Scribble& scribble, TextBuffer& content);
    void genXref();
    void genTrailer();

    // Writes document text, counting the offset of every byte.
    void put(TextBuffer& text);
    void beginObject(int number, TextBuffer& text);

    std::ostream& out_;
    IOListener* listener_;
    const DisplaySettings* settings_ = nullptr;  // during pageSetToPDF
    Handle<InkDisplayAttribute> current_;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> objectOffsets_;  // by object number; 0 is the free entry
    std::uint64_t xrefOffset_ = 0;
};

}  // namespace Lumora
