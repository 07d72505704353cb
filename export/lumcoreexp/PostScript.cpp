/*
 * Writes pages as PostScript text. pageSetToPS and pageToPS fix the settings and the media first,
 * then emit file header, prolog, pages and trailer in that order inside writeGuarded. The parts
 * are assembled in a TextBuffer and then written to the stream. Three members carry state between
 * them: media_ sizes the header and places the page origin, current_ mirrors the pen and colour
 * last written so that repeats are left out, and box_ gathers scribble bounds for the trailer.
 * PostScriptWalker turns samples into the number lists that the prolog's ST procedure draws.
 */
#include "export/lumcoreexp/PostScript.h"

#include <algorithm>
#include <cmath>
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

const int PostScript::PSDPI = VectorPage::pointsPerInch;
const int PostScript::deviceDPI = VectorPage::devicePointsPerInch;
const int PostScript::pageHeight = 11;
const int PostScript::APItoDevice = VectorPage::devicePointsPerCentimetre;
// Device points per unit of pen width: a pen of width 2 is drawn with a line width of 5.
const float PostScript::strokeWidth = 2.5f;
const float PostScript::deviceToPS = VectorPage::deviceToPoints;
// The Letter value only; page headers translate by media_.yShift(), which follows the document's
// own media.
const float PostScript::yShift = static_cast<float>(VectorPage::letterHeightPoints);

namespace {

// Centimetres to device points, rounded half up (toward zero below -0.5).
int devicePoints(float centimetres) {
    return VectorPage::roundedDevicePoints(centimetres);
}

// The name a document gives its media; readers match it with their own.
std::string mediaName(const VectorPage& media) {
    if (media.width() == VectorPage::letterWidthPoints &&
        media.height() == VectorPage::letterHeightPoints) {
        return "Letter";
    }
    return "Custom";
}

// Maps 0 to 255 onto the 0 to 1 that setrgbcolor takes: 51 gives 0.2.
float component(std::uint8_t value) {
    return static_cast<float>(value) / 255;
}

// A title comes from a file path: a line break in it would start new DSC
// comments.
std::string commentText(const std::string& title) {
    std::string text = title;
    for (char& c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // compare below 0x20 and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// Writes one scribble's strokes: a start point, then moves biased by 5.
class PostScriptWalker : public ScribbleWalker {
public:
    explicit PostScriptWalker(TextBuffer& text) : text_(text) {}

    void startStroke(std::int32_t) override { points_ = 0; }
    // The first sample is written as an absolute position, later ones as offsets from the sample
    // before, each plus 5. From (100, 200) to (103, 198) in device points this writes 8 3, which
    // ST turns back into a move of 3 and -2. The offsets are taken between rounded positions, so
    // rounding errors do not add up along a stroke.
    void thruPoint(float x, float y) override {
        const int X = devicePoints(x), Y = devicePoints(y);
        if (points_++ == 0) {
            text_ << X << " " << Y << " NP [\n";
        } else {
            text_ << " " << static_cast<long>(X) - lastX_ + 5 << " "
                  << static_cast<long>(Y) - lastY_ + 5;
            // The start point is not counted as a move: a line break follows moves 14, 28 and so
            // on, which keeps the lines short.
            if ((points_ - 1) % 14 == 0) {
                text_ << "\n";
            }
        }
        lastX_ = X;
        lastY_ = Y;
    }
    void endStroke() override {
        // A path that only moves paints nothing; a move of zero with round
        // caps paints a dot of the pen's width.
        if (points_ == 1) {
            text_ << " 5 5";
        }
        // Closes the array that the first sample opened after NP, and ST then consumes it.
        text_ << " ] ST\n\n";
    }

private:
    TextBuffer& text_;
    long points_ = 0;
    int lastX_ = 0, lastY_ = 0;
};

}  // namespace

PostScript::PostScript(std::ostream& out, IOListener* listener) : out_(out), listener_(listener) {
    requireWritable(out_);
}

PostScript::~PostScript() = default;

void PostScript::pageSetToPS(const PageSet& pages, const std::string& title) {
    pageSetToPS(pages, title, Export::settings());
}

void PostScript::pageSetToPS(const PageSet& pages, const std::string& title,
                             const DisplaySettings& settings) {
    // The gen methods read settings_ and media_, so both must be set before the header is written.
    // The pages share one media, the largest, and with it one vertical origin.
    settings_ = &settings;
    media_ = VectorPage::largestOf(pages);
    writeGuarded(out_, [&] {
        if (listener_) {
            listener_->start();
        }
        genFileHeader(pages, title);
        const int count = pages.pageCount();
        for (int i = 0; i < count; ++i) {
            const Page page = pages.pageAt(i);
            // Header and trailer must get the same flag: it decides both the save in the one and
            // the restore in the other.
            const bool empty = page.scribbleCount() == 0;
            genPageHeader(page, i + 1, empty, false);
            for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
                genScribble(page.scribbleAt(s));
            }
            genPageTrailer(i + 1, empty, false);
            if (listener_) {
                listener_->progress(IOProgress(count, i + 1));
            }
        }
        genFileTrailer(false);
        out_.flush();
        if (listener_) {
            listener_->finish();
        }
    });
}

void PostScript::pageToPS(const Page& page, int index, bool eps) {
    pageToPS(page, index, eps, Export::settings());
}

void PostScript::pageToPS(const Page& page, int index, bool eps, const DisplaySettings& settings) {
    settings_ = &settings;
    media_ = VectorPage::forSize(page.getPageSize());
    writeGuarded(out_, [&] {
        if (listener_) {
            listener_->start();
        }
        // The document header takes just the page count from this set, here 1; the size comes from
        // media_.
        PageSet single;
        single.addPage(page);
        if (eps) {
            genEPSFileHeader("", page);
        } else {
            genFileHeader(single, "");
        }
        const bool empty = page.scribbleCount() == 0;
        const int label = index + 1;
        genPageHeader(page, label, empty, eps);
        for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
            genScribble(page.scribbleAt(s));
        }
        genPageTrailer(label, empty, eps);
        genFileTrailer(eps);
        out_.flush();
        if (listener_) {
            listener_->finish();
        }
    });
}

// The box is deferred with (atend) because box_ is complete only after the last scribble;
// genFileTrailer supplies it. Nothing is written to the stream here: genInkFuncDefs appends the
// prolog to the same buffer and writes both.
void PostScript::genFileHeader(const PageSet& pages, const std::string& title) {
    TextBuffer text;
    text << "%!PS-Adobe-3.0\n"
         << "%%Creator: ZOQ lumora ink->PS\n"
         << "%%Orientation: Portrait\n"
         << "%%Pages: " << pages.pageCount() << "\n"
         << "%%PageOrder: Ascend\n"
         << "%%Title: (ink source file) " << (title.empty() ? "unknown" : commentText(title))
         << "\n"
         << "%%BoundingBox: (atend)\n"
         << "%%DocumentMedia: " << mediaName(media_) << " " << media_.width() << " "
         << media_.height() << " 0 () ()\n"
         << "%%EndComments\n"
         << "\n";
    genInkFuncDefs(false, text);
}

// Programs that place or crop an EPS file read its box from the header.
void PostScript::genEPSFileHeader(const std::string& title, const Page& page) {
    TextBuffer text;
    text << "%!PS-Adobe-3.0 EPSF-3.0\n"
         << "%%Creator: ZOQ lumora ink->PS\n"
         << "%%Orientation: Portrait\n"
         << "%%Pages: 0\n"
         << "%%Title: (ink source file) " << commentText(title) << "\n"
         << "%%BoundingBox: " << epsBoundingBox(page) << "\n"
         << "%%EndComments\n"
         << "\n";
    genInkFuncDefs(true, text);
}

void PostScript::genInkFuncDefs(bool eps, TextBuffer& text) {
    text << "%%BeginProlog\n";
    if (eps) {
        // Gives an EPS file's definitions a dictionary of their own, so that they do not overwrite
        // names of the program embedding it; genFileTrailer writes the matching end.
        text << "256 dict begin\n";
    }
    // ST walks the array with y as a toggle: the first number of a pair is stored in x and the
    // second triggers rlineto, each less 5. A stroke therefore has to hold an even count of
    // numbers, or y would stay true and shift the pairs of the next stroke.
    text << " /y false def\n"
         << " /NP {newpath moveto} def\n"
         << " /ST {{  y\n"
         << "         {x exch 5 sub rlineto   /y false def}\n"
         << "         {/x exch 5 sub def     /y true def}\n"
         << "       ifelse}  forall  stroke} def\n"
         << "%%EndProlog\n"
         << "%%BeginSetup\n";
    // The media the pages were laid out for; an interpreter without page
    // devices, or one that cannot give this size, keeps its own. It comes
    // first: a new page device resets the graphics state. An EPS file may
    // not change the page device at all.
    if (!eps) {
        // The stopped operator catches an error from setpagedevice, and cleartomark drops whatever
        // was left on the stack together with the result flag, so a refused size does not end the
        // job.
        text << " /setpagedevice where {pop mark {<< /PageSize [" << media_.width() << " "
             << media_.height() << "] >> setpagedevice} stopped cleartomark} if\n";
    }
    text << " 1 setlinecap\n"
         << " 1 setlinejoin\n"
         << "%%EndSetup\n";
    text.writeTo(out_);
    out_.flush();
}

std::string PostScript::epsBoundingBox(const Page& page) const {
    double lx = 0, ly = 0, ux = 0, uy = 0;
    bool any = false;
    // Grows the running box in ink units. The first box is taken as it is, so that the zeros set
    // above do not pull the result towards the origin.
    const auto take = [&](const BoundingBox& box, double margin) {
        const double l = box.lx() - margin, t = box.ly() - margin;
        const double r = box.ux() + margin, b = box.uy() + margin;
        lx = any ? std::min(lx, l) : l;
        ly = any ? std::min(ly, t) : t;
        ux = any ? std::max(ux, r) : r;
        uy = any ? std::max(uy, b) : b;
        any = true;
    };
    // Ink reaches half its pen's width beyond its points; highlights are
    // drawn only on pages with ink.
    for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
        const Scribble scribble = page.scribbleAt(s);
        const BoundingBox bound = scribble.bound();
        if (!bound) {
            continue;
        }
        const double width = settings_->getDisplayAttribute(scribble)->getWidth();
        // The line width in device points is width times strokeWidth; half of it, divided by the
        // device points per centimetre, is the margin in ink units.
        take(bound, width * strokeWidth / 2 / APItoDevice);
    }
    if (const Handle<HighlightAttribute> highlights =
            HighlightAttribute::getHighlightAttribute(page);
        highlights && any) {
        for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
            take(highlights->highlightAt(i)->bound(), 0);
        }
    }
    if (!any) {
        return "0 0 0 0";
    }
    const double k = static_cast<double>(deviceToPS) * APItoDevice;
    const double top = media_.yShift();
    TextBuffer box;
    // Ink y runs down and PostScript y runs up, so the lower edge comes from uy and the upper one
    // from ly. Rounding down on the low sides and up on the high sides keeps the whole-point box
    // around the ink: edges at 10.2 and 20.1 become 10 and 21.
    box << saturatedInt(std::floor(lx * k)) << " " << saturatedInt(std::floor(top - uy * k)) << " "
        << saturatedInt(std::ceil(ux * k)) << " " << saturatedInt(std::ceil(top - ly * k));
    return box.str();
}

void PostScript::genPageHeader(const Page& page, int label, bool empty, bool eps) {
    TextBuffer text;
    if (eps) {
        text << "\n% Start of ink page " << label << "\n";
    } else {
        text << "%%Page: " << label << " " << label << "\n";
    }
    if (!empty) {
        // The save is undone by the restore in genPageTrailer, so this page's scaling does not
        // stack up with the next one's. The negative vertical scale flips the axis once the origin
        // has moved up by yShift, which lets the strokes keep ink's downward y in device points.
        text << "\n/pg save def\n"
             << 0 << " " << media_.yShift() << " translate\n"
             << deviceToPS << " -" << deviceToPS << " scale\n";
        // Highlights go first so that ink paints over them, and the ink properties follow because
        // the highlights leave their own colour set.
        genPageHighlights(page, text);
        genPageInkProperties(text);
    }
    text.writeTo(out_);
}

void PostScript::genPageHighlights(const Page& page, TextBuffer& text) {
    const Handle<HighlightAttribute> highlights = HighlightAttribute::getHighlightAttribute(page);
    if (!highlights) {
        return;
    }
    for (std::int32_t i = 0; i < highlights->highlightCount(); ++i) {
        const Handle<HighlightRegion> region = highlights->highlightAt(i);
        const Color& colour = region->getColor();
        const BoundingBox box = region->bound();
        // Edges are rounded before the sides are derived, so regions that share an edge meet
        // without a gap. Three sides are drawn and closepath adds the fourth.
        const long L = devicePoints(box.lx()), T = devicePoints(box.ly());
        const long R = devicePoints(box.ux()), B = devicePoints(box.uy());
        text << component(colour.getRedValue()) << " " << component(colour.getGreenValue()) << " "
             << component(colour.getBlueValue()) << " setrgbcolor\n"
             << " newpath\n"
             << " " << L << " " << T << " moveto\n"
             << " " << R - L << " " << 0 << " rlineto\n"
             << " " << 0 << " " << B - T << " rlineto\n"
             << " " << L - R << " " << 0 << " rlineto\n"
             << " closepath\n fill\n";
    }
}

void PostScript::genPageInkProperties(TextBuffer& text) {
    // current_ must restart here on each page with ink: the restore has thrown away the pen and
    // colour of the page before, and genInkDisplay would otherwise leave out a change that is
    // needed.
    current_ = settings_->getDefaultDisplayAttribute();
    text << static_cast<float>(current_->getWidth() * strokeWidth) << " setlinewidth\n"
         << component(current_->getRedValue()) << " " << component(current_->getGreenValue()) << " "
         << component(current_->getBlueValue()) << " setrgbcolor\n"
         << "\n";
}

void PostScript::genScribble(const Scribble& scribble) {
    box_ = unionOf(box_, scribble.bound());
    TextBuffer text;
    // Pen and colour go into the buffer before the strokes, because they have to be in force when
    // ST reaches its stroke operator.
    genInkDisplay(scribble, text);
    PostScriptWalker walker(text);
    scribble.visitScribble(walker);
    text.writeTo(out_);
}

void PostScript::genInkDisplay(const Scribble& scribble, TextBuffer& text) {
    const Handle<InkDisplayAttribute> look = settings_->getDisplayAttribute(scribble);
    // Pen and colour are compared separately, so a scribble with the same pen in another colour
    // writes setrgbcolor alone.
    if (!current_ || current_->getWidth() != look->getWidth()) {
        text << static_cast<float>(look->getWidth() * strokeWidth) << " setlinewidth\n";
    }
    if (!current_ || !(current_->getColor() == look->getColor())) {
        text << component(look->getRedValue()) << " " << component(look->getGreenValue()) << " "
             << component(look->getBlueValue()) << " setrgbcolor\n";
    }
    current_ = look;
    text << "\n";
}

void PostScript::genPageTrailer(int label, bool empty, bool eps) {
    TextBuffer text;
    if (!empty) {
        text << "pg restore\n";
    }
    if (eps) {
        text << "\n% End of ink page " << label << "\n";
    }
    // Written for empty pages too, so that a document puts out as many pages as its header
    // declares.
    text << "showpage\n\n";
    text.writeTo(out_);
}

void PostScript::genFileTrailer(bool eps) {
    TextBuffer text;
    if (eps) {
        text << "end\n";
    }
    text << "%%Trailer\n";
    if (eps) {
        // The header holds the box.
    } else if (!box_) {
        text << "%%BoundingBox: 0 0 0 0\n";
    } else {
        const float k = deviceToPS;
        const float top = media_.yShift();
        text << "%%BoundingBox: " << box_.lx() * k * 100 << " " << top - box_.uy() * k * 100 << " "
             << box_.ux() * k * 100 << " " << top - box_.ly() * k * 100 << "\n";
    }
    text << "%%EOF\n";
    text.writeTo(out_);
}

}  // namespace Lumora
