/*
 * Writes the document in one forward pass: header, catalog and page tree, two objects per page,
 * cross-reference table, trailer. put advances offset_ as it writes and beginObject notes where an
 * object starts, so document text has to go through put for genXref's table to be right. Object
 * numbers follow from the page index (2i+3 the page, 2i+4 its content), which lets the tree name
 * pages not yet written. current_ holds the pen last written, so that scribbles write only
 * changes.
 */
#include "export/lumcoreexp/PDF.h"

#include <cstdio>
#include <ostream>

#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/Streams.h"
#include "export/lumcoreexp/TextBuffer.h"
#include "export/lumcoreexp/VectorPage.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {

const int PDF::PDF_DPI = VectorPage::pointsPerInch;
const int PDF::deviceDPI = VectorPage::devicePointsPerInch;
const int PDF::pageHeight = 11;
const int PDF::APItoDevice = VectorPage::devicePointsPerCentimetre;
const float PDF::scribbleWidth = 2.0f;
const float PDF::deviceToPDF = VectorPage::deviceToPoints;
const float PDF::yShift = static_cast<float>(VectorPage::letterHeightPoints);

namespace {

// Centimetres to device points, cut toward zero.
int devicePoints(float centimetres) {
    return VectorPage::cutDevicePoints(centimetres);
}

float component(std::uint8_t value) {
    return static_cast<float>(value) / 255;
}

// Writes one scribble's strokes as polylines.
class PDFwalker : public ScribbleWalker {
public:
    explicit PDFwalker(TextBuffer& content) : content_(content) {}

    void startStroke(std::int32_t) override { points_ = 0; }
    void thruPoint(float x, float y) override {
        const int X = devicePoints(x), Y = devicePoints(y);
        // Overwritten by every point, but endStroke reads them only after a single point, when
        // they are still the first.
        firstX_ = X;
        firstY_ = Y;
        if (points_++ == 0) {
            content_ << X << " " << Y << " m\n";
            return;
        }
        content_ << "  " << X << " " << Y << " l";
        // Breaks the line after every sixth segment: at the seventh point points_ is 7, and (7 -
        // 1) % 6 is 0.
        if ((points_ - 1) % 6 == 0) {
            content_ << "\n";
        }
    }
    void endStroke() override {
        // A lone move-to paints nothing; a line of length zero with round
        // caps paints a dot of the pen's width.
        if (points_ == 1) {
            content_ << "  " << firstX_ << " " << firstY_ << " l";
        }
        content_ << "\nS\n\n";
    }

private:
    TextBuffer& content_;
    long points_ = 0;
    int firstX_ = 0, firstY_ = 0;
};

}  // namespace

PDF::PDF(std::ostream& out, IOListener* listener) : out_(out), listener_(listener) {
    requireWritable(out_);
}

PDF::~PDF() = default;

void PDF::put(TextBuffer& text) {
    offset_ += text.size();
    text.writeTo(out_);
}

void PDF::beginObject(int number, TextBuffer& text) {
    // Text still in the buffer counts too, since it goes out ahead of this object. The header is 9
    // bytes, so object 1 starts at 9; its 49 bytes put object 2 at 58.
    objectOffsets_.at(static_cast<std::size_t>(number)) = offset_ + text.size();
    text << number << " 0 obj\n";
}

void PDF::pageSetToPDF(const PageSet& pages, const std::string& title) {
    pageSetToPDF(pages, title, Export::settings());
}

void PDF::pageSetToPDF(const PageSet& pages, const std::string&, const DisplaySettings& settings) {
    // Readers refuse a document without pages.
    if (pages.pageCount() <= 0) {
        throw Exception("no pages to export");
    }
    settings_ = &settings;
    writeGuarded(out_, [&] {
        if (listener_) {
            listener_->start();
        }
        const int count = pages.pageCount();
        // Reset here so that the same PDF can write another document. Two pages need 2 * 2 + 3 = 7
        // slots: objects 1 to 6 and the free entry 0.
        offset_ = 0;
        objectOffsets_.assign(2 * static_cast<std::size_t>(count) + 3, 0);
        genHeader();
        genRoot(count);
        for (int i = 0; i < count; ++i) {
            const Page page = pages.pageAt(i);
            genPage(page, i, VectorPage::forSize(page.getPageSize()));
            if (listener_) {
                listener_->progress(IOProgress(count, i + 1));
            }
        }
        genXref();
        genTrailer();
        out_.flush();
        if (listener_) {
            listener_->finish();
        }
    });
}

void PDF::genHeader() {
    TextBuffer text;
    text << "%PDF-1.2\n";
    put(text);
}

void PDF::genRoot(int pageCount) {
    TextBuffer text;
    beginObject(1, text);
    text << "<< /Type /Catalog /Pages 2 0 R >>\n"
         << "endobj\n";
    beginObject(2, text);
    text << "<< /Type /Pages /Count " << pageCount << "\n"
         << "   /Kids [";
    // Three pages give 3 0 R 5 0 R 7 0 R: the loop writes 3 and 5, and the last, 2 * 3 + 1 = 7,
    // follows without a trailing space.
    for (int i = 0; i < pageCount - 1; ++i) {
        text << 2 * i + 3 << " 0 R ";
    }
    if (pageCount > 0) {
        text << 2 * pageCount + 1 << " 0 R";
    }
    text << "]\n"
         << ">>\n"
         << "endobj\n";
    put(text);
}

void PDF::genPage(const Page& page, int index, const VectorPage& media) {
    // The stream is built first: its length goes in front of it.
    TextBuffer content;
    // Lets the rest of the stream use device points with y growing downwards. PDF counts y
    // upwards, so a point at y lands at yShift - y * deviceToPDF.
    content << deviceToPDF << " 0 0 -" << deviceToPDF << " 0 " << media.yShift() << " cm\n";
    // Highlights come first so that ink is painted over them. The pen is set again for each page,
    // because a content stream starts with a fresh graphics state.
    genPageHighlights(page, content);
    genPageInkProperties(content);
    for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
        genScribble(page.scribbleAt(s), content);
    }

    TextBuffer text;
    beginObject(2 * index + 3, text);
    text << "<< /Type /Page /MediaBox [0 0 " << media.width() << " " << media.height() << "]\n"
         << " /Parent 2 0 R /Resources << /ProcSet [/PDF] >>"
         << " /Contents " << 2 * index + 4 << " 0 R\n"
         << ">>\n"
         << "endobj\n";
    beginObject(2 * index + 4, text);
    text << "<< /Length " << static_cast<long>(content.size()) << " >>\n"
         << "stream\n";
    put(text);
    put(content);
    text << "endstream\n"
         << "endobj\n";
    put(text);
    out_.flush();
}

void PDF::genPageHighlights(const Page& page, TextBuffer& content) {
    const Handle<HighlightAttribute> highlights = HighlightAttribute::getHighlightAttribute(page);
    if (!highlights) {
        return;
    }
    for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
        const Handle<HighlightRegion> region = highlights->highlightAt(i);
        const Color& colour = region->getColor();
        const float r = component(colour.getRedValue()), g = component(colour.getGreenValue()),
                    b = component(colour.getBlueValue());
        const BoundingBox box = region->bound();
        // Corners are cut to device points first and the size taken from the cut values, so the
        // far edges land exactly on R and B.
        const int L = devicePoints(box.lx()), T = devicePoints(box.ly());
        const int R = devicePoints(box.ux()), B = devicePoints(box.uy());
        // The B operator fills and strokes the rectangle, so both the fill colour (rg) and the
        // stroke colour (RG) are set.
        content << r << " " << g << " " << b << " rg\n"
                << r << " " << g << " " << b << " RG\n"
                << L << "  " << T << "  " << static_cast<long>(R) - L << "  "
                << static_cast<long>(B) - T << "  "
                << "re\nB\n";
    }
    // Puts back only the fill colour; genPageInkProperties runs next and sets the stroke colour.
    content << "0 0 0 rg\n";
}

void PDF::genPageInkProperties(TextBuffer& content) {
    // Becomes the pen that genInkDisplay compares against. Round joins (1 j) and caps (1 J) hold
    // for the whole page, and endStroke needs the caps for its dots. A width of 3 is written as 3
    // * 2.0 = 6.
    current_ = settings_->getDefaultDisplayAttribute();
    content << "   " << saturatedInt(current_->getWidth() * static_cast<double>(scribbleWidth))
            << " w"
            << "   1 j"
            << "   1 J"
            << "   " << component(current_->getRedValue()) << "   "
            << component(current_->getGreenValue()) << "   " << component(current_->getBlueValue())
            << " RG"
            << "\n";
}

void PDF::genScribble(const Scribble& scribble, TextBuffer& content) {
    genInkDisplay(scribble, content);
    PDFwalker walker(content);
    scribble.visitScribble(walker);
}

void PDF::genInkDisplay(const Scribble& scribble, TextBuffer& content) {
    // Width and colour are compared separately, so a scribble in the current pen writes nothing
    // and one that differs only in width writes just w.
    const Handle<InkDisplayAttribute> look = settings_->getDisplayAttribute(scribble);
    // Twice an int width is a whole number; written as one, so that a wide pen
    // from a damaged file cannot come out in exponent form, which PDF lacks.
    if (!current_ || current_->getWidth() != look->getWidth()) {
        content << saturatedInt(look->getWidth() * 2.0) << " w\n";
    }
    if (!current_ || !(current_->getColor() == look->getColor())) {
        content << "   " << component(look->getRedValue()) << "   "
                << component(look->getGreenValue()) << "   " << component(look->getBlueValue())
                << " RG\n";
    }
    current_ = look;
}

// Every object gets a cross-reference entry so that readers need not repair
// the file.
void PDF::genXref() {
    TextBuffer text;
    // Taken before put moves offset_, because startxref must give the position of the word xref.
    xrefOffset_ = offset_;
    text << "xref\n"
         << "0 " << static_cast<long>(objectOffsets_.size()) << "\n"
         << "0000000000 65535 f \n";
    for (std::size_t i = 1; i < objectOffsets_.size(); ++i) {
        char entry[32];
        // Readers reach an entry by its number, so each must be exactly 20 bytes, including the
        // space before the newline. Offset 58 gives 0000000058 00000 n.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(objectOffsets_[i]));
        text << entry;
    }
    put(text);
}

void PDF::genTrailer() {
    TextBuffer text;
    // Size counts entry 0 as well, so it is one more than the highest object number. genXref must
    // have run, since it sets xrefOffset_.
    text << "trailer << /Size " << static_cast<long>(objectOffsets_.size()) << " /Root 1 0 R >>\n"
         << "startxref\n"
         << static_cast<long>(xrefOffset_) << "\n"
         << "%%EOF\n";
    put(text);
}

}  // namespace Lumora
