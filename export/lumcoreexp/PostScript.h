#pragma once

#include <iosfwd>
#include <string>

#include "export/lumcoreexp/VectorPage.h"
#include "lumcore/base/Handle.h"
#include "lumcore/model/BoundingBox.h"

namespace Lumora {

class DisplaySettings;
class InkDisplayAttribute;
class IOListener;
class Page;
class PageSet;
class Scribble;
class TextBuffer;

// Pages as DSC 3.0 PostScript: a page set as a multi-page document, or one
// page as a document or an EPS file. Strokes are written as a start point and
// small relative moves that a prolog procedure draws. A document declares the
// largest of its pages' sizes as its media and asks the printer for it; an
// EPS file states its ink's box in whole points in its header. The bounding
// box in a document's trailer covers every scribble this writer has written
// so far.
class PostScript {
public:
    static const int PSDPI;
    static const int deviceDPI;
    static const int pageHeight;
    static const int APItoDevice;
    static const float strokeWidth;
    static const float deviceToPS;
    static const float yShift;

    // Throws IOException when the stream has already failed.
    PostScript(std::ostream& out, IOListener* listener);
    PostScript(const PostScript&) = default;
    PostScript& operator=(const PostScript&) = delete;
    virtual ~PostScript();

    // Stream failures become IOException; what was written before stays.
    // Control characters of the title are written as blanks. The forms
    // without settings draw with the process-wide ones.
    void pageSetToPS(const PageSet& pages, const std::string& title);
    void pageSetToPS(const PageSet& pages, const std::string& title,
                     const DisplaySettings& settings);
    // The page is labelled index + 1.
    void pageToPS(const Page& page, int index, bool eps);
    void pageToPS(const Page& page, int index, bool eps, const DisplaySettings& settings);

private:
    void genFileHeader(const PageSet& pages, const std::string& title);
    void genEPSFileHeader(const std::string& title, const Page& page);
    // The page's ink in whole points, as "llx lly urx ury".
    std::string epsBoundingBox(const Page& page) const;
    void genInkFuncDefs(bool eps, TextBuffer& text);
    void genPageHeader(const Page& page, int label, bool empty, bool eps);
    void genPageHighlights(const Page& page, TextBuffer& text);
    void genPageInkProperties(TextBuffer& text);
    void genScribble(const Scribble& scribble);
    void genInkDisplay(const Scribble& scribble, TextBuffer& text);
    void genPageTrailer(int label, bool empty, bool eps);
    void genFileTrailer(bool eps);

    std::ostream& out_;
    IOListener* listener_;
    const DisplaySettings* settings_ = nullptr;  // during a document
    Handle<InkDisplayAttribute> current_;
    BoundingBox box_;
    VectorPage media_ = VectorPage::letter();  // of the document being written
};

}  // namespace Lumora
