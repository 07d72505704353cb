/*
 * Turns the current source into an open document. The source is kept in one process-wide record,
 * because the framework hands onOpenDocument just a display name; setSource must therefore run
 * before the opening it is meant for. Opening reads the scribbles, writes them to a temporary file
 * and then loads that file as the page set, so all later page access goes through the copy and not
 * through the source. The page set, the storage it reads from and the file on disk depend on each
 * other in that order, and the destructor takes them down in the same order.
 */
#include "viewers/clipslate/CClipslateDoc.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <system_error>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/files/InkReadFailure.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Point.h"
#include "lumcore/pad/ScrivelloUploadReader.h"
#include "platform/fs/TempFolders.h"
#include "platform/log/Log.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/ClipslateIds.h"

namespace ui = zoq::platform::ui;
using namespace Lumora;

ZOQ_UI_IMPLEMENT_CREATABLE(CClipslateDoc, zoq::platform::ui::Document)

namespace {

constexpr zoq::platform::log::Category kLog("zoq.clipslate.document");

// The static inside the function is built at its first use, so no order of start-up between source
// files matters. It outlives each document, and a new opening without setSource reads the same
// source again.
ClipslateSource& currentSource() {
    static ClipslateSource source;
    return source;
}

// The library takes its default demarshaller as a factory of owned pointers.
AttributeDemarshaller* makeTrivialDemarshaller() {
    return new TrivialDemarshaller();  // the caller owns it
                                       // it
}

// The close's trace, for developers who ask for it with the logging rules
// (QT_LOGGING_RULES="zoq.clipslate.document.debug=true").
void debugLine(std::string_view line) {
    zoq::platform::log::debug(kLog, line);
}

}  // namespace

CClipslateDoc::CClipslateDoc() = default;

// Members are destroyed in reverse order of declaration, which would end storage_ while pageSet_
// still refers to it. The body sets the order by hand: pages, storage, then the file on disk.
CClipslateDoc::~CClipslateDoc() {
    // The page set reads its pages lazily from the file: release it first.
    pageSet_ = PageSet();
    storage_.reset();
    if (!temporary_.empty()) {
        // The error_code overload reports a failed removal through its argument, so nothing is
        // thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void CClipslateDoc::setSource(ClipslateSource source) {
    currentSource() = std::move(source);
}

const ClipslateSource& CClipslateDoc::source() {
    return currentSource();
}

// plainFile is tested before mode, since a plain file may carry mode 0 as well. Among the rest,
// mode 0 takes the last event of the file, pageIndex -1 the last pad event, and any other index
// the label event with that index and time.
InkArray<Scribble> CClipslateDoc::ReadSource(const ClipslateSource& source) {
    if (source.plainFile == 1) {
        std::ifstream in(source.path, std::ios::binary);
        if (!in) {
            throw IOException("The file cannot be opened: " + source.path);
        }
        Reader reader(in, nullptr);
        AttributesAggregator aggregator;
        const PageSet pages = reader.readPageSet(&aggregator);
        return pages.pageAt(0).scribbles();
    }
    ScrivelloUploadReader reader(source.path);
    if (source.mode == 0) {
        return reader.readLastEvent();
    }
    if (source.pageIndex == -1) {
        return reader.readLastPadEvent();
    }
    return reader.readLabelEvent(source.pageIndex, source.time).second;
}

// A plain file is answered with true unread, so that one that cannot be read still reaches
// onOpenDocument, which tells the user why. Every other source is really read, and a failure
// counts as no ink.
bool CClipslateDoc::SourceHasInk(const ClipslateSource& source) {
    if (source.plainFile == 1) {
        return true;
    }
    try {
        return ReadSource(source).size() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Ink spanning x 5 to 8 and y 10 to 12 gives the corner (4, 9), a page of 5 by 4, and moved ink
// that starts at (1, 1). The caller passes a list that is not empty, as the page is measured from
// the ink.
void CClipslateDoc::WriteScribbleFile(const InkArray<Scribble>& scribbles,
                                      const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw IOException("The temporary file cannot be written: " + file.string());
    }
    WriterV10 writer(out, nullptr);
    AttributesAggregator aggregator;

    BoundingBox box;
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        const BoundingBox bound = scribbles.at(i).bound();
        // A scribble without a bound is passed over instead of being joined in; the first real
        // bound starts the box.
        box = !box ? bound : (!bound ? box : unionOf(box, bound));
    }
    const Point upperLeft(box.lx() - 1.0f, box.ly() - 1.0f);
    const Point lowerRight(box.ux() + 1.0f, box.uy() + 1.0f);
    Page page(PageSize(lowerRight.x() - upperLeft.x(), lowerRight.y() - upperLeft.y()), 0);
    // Shifting by the corner moves the ink by minus it; one shift over the
    // whole list keeps strokes shared between scribbles shared.
    const InkArray<Scribble> moved = Scribble::shift(scribbles, upperLeft);
    for (std::int32_t i = 0; i < moved.size(); ++i) {
        Scribble scribble = moved.at(i);
        // The moved list has the order of the given one, so index i pairs a moved scribble with
        // the attributes of its original.
        scribble.setAttributes(scribbles.at(i).getAttributes());
        page.addScribble(scribble.deepclone());
    }
    PageSet pages;
    pages.addPage(page);
    writer.writePageSet(pages, &aggregator);
    // Flushing first brings out write errors that would otherwise stay in the buffer until the
    // stream's destructor, where they would go unnoticed.
    out.flush();
    if (!out) {
        throw IOException("The temporary file cannot be written: " + file.string());
    }
}

bool CClipslateDoc::onNewDocument() {
    return false;  // Clipslate has no empty document
}

// Just a failing read shows a message here. A source without ink and a temporary file that cannot
// be written both end the opening silently with false.
bool CClipslateDoc::onOpenDocument(const std::string& path) {
    InkArray<Scribble> scribbles;
    try {
        scribbles = ReadSource(source());
    } catch (const std::exception& error) {
        ui::messageBox(zoq::platform::resourceString(IDS_SOURCE_UNREADABLE) + "\n\n" +
                           describeInkReadFailure(source().path, error),
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    if (scribbles.size() == 0) {
        return false;
    }
    try {
        auto file =
            zoq::platform::createExclusiveFile(zoq::platform::privateTempFolder(), "SLD", "");
        // The path is stored before the writing starts, so the destructor also finds a
        // half-written file. WriteScribbleFile opens the created file again by this path and
        // truncates it.
        temporary_ = file.path;
        WriteScribbleFile(scribbles, temporary_);
    } catch (const std::exception&) {
        return false;  // the destructor removes what was made
    }
    if (!Document::onOpenDocument(path)) {
        return false;
    }
    // A file is shown by its name, a label event by its date, pad and page.
    setTitle(source().plainFile == 1 ? std::filesystem::path(path).filename().string() : path);
    opened_ = 1;
    LoadPageSet();
    return true;
}

void CClipslateDoc::LoadPageSet() {
    storage_ = std::make_unique<FileStorage>(temporary_.string());
    try {
        try {
            // This default belongs to the Reader class and not to one document. It is set on each
            // load because an earlier document may have left the trivial one in place.
            Reader::setDefaultAttributeDemarshaller(&AttributesAggregator::createDemarshaller);
            pageSet_ = CachedPageSet(*storage_, nullptr);
        } catch (const FileFormatException&) {
            // Attributes that cannot be read are dropped.
            Reader::setDefaultAttributeDemarshaller(&makeTrivialDemarshaller);
            pageSet_ = CachedPageSet(*storage_, nullptr);
        }
    } catch (const IOException& e) {
        // A failure of the second attempt lands in these handlers too. The page set then stays
        // empty, which is why the view compares currentPage() with pageCount() before it touches a
        // page.
        ui::messageBox(e.getMessage(), ui::MB_OK, "Caught IO exception:");
    } catch (const FileFormatException& e) {
        ui::messageBox(e.getMessage(), ui::MB_OK, "Caught File format exception:");
    }
    if (pageSet_.pageCount() > 0) {
        currentPage_ = 0;
    }
}

void CClipslateDoc::onCloseDocument() {
    debugLine("OnCloseDoc::");
    if (opened_ != 1) {
        Document::onCloseDocument();
        return;
    }
    debugLine("OnCloseDoc::before base");
    Document::onCloseDocument();  // releases this document
    // The base call may have destroyed this object, so nothing after it may use a member;
    // debugLine is a free function.
    debugLine("OnCloseDoc::After base");
}

bool CClipslateDoc::saveModified() {
    if (!isModified()) {
        return true;
    }
    const std::string question =
        zoq::platform::formatMessage(zoq::platform::resourceString(IDS_SAVE_CHANGES), {title()});
    switch (ui::messageBox(question, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION)) {
        case ui::IDYES: {
            // Saving lives in the view, so the first view is asked. Without one the answer is
            // false and the document stays open.
            auto* view = views().empty() ? nullptr : dynamic_cast<CClipslateView*>(views().front());
            return view != nullptr && view->SaveWithDialog();
        }
        case ui::IDNO:
            return true;
        default:
            return false;
    }
}

// The current page must exist. The view edits the document through the Page returned here, so the
// value has to keep referring to the page set's own page.
Page CClipslateDoc::GetCurrentPage() const {
    return pageSet_.pageAt(currentPage_);
}

PageSize CClipslateDoc::CurrentPageSize() const {
    if (currentPage_ < 0 || currentPage_ >= pageSet_.pageCount()) {
        return PageSize::_letterSize;
    }
    return pageSet_.pageAt(currentPage_).getPageSize();
}

int CClipslateDoc::GetPageWidth() const {
    return ToHundredths(CurrentPageSize().width());
}

int CClipslateDoc::GetPageHeight() const {
    return ToHundredths(CurrentPageSize().height());
}

// Page sizes are never negative; one from a damaged file may exceed an int.
int CClipslateDoc::ToHundredths(float centimetres) {
    const double hundredths = static_cast<double>(centimetres) * 100;
    // For example, 2.5 cm gives 250. A NaN fails the comparison as well and ends as INT_MAX, so
    // lround never sees it.
    return hundredths < INT_MAX ? static_cast<int>(std::lround(hundredths)) : INT_MAX;
}
