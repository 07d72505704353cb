/*
 * Keeps a set of scribbles picked from a page and applies moves, deletions, colours, widths and
 * highlights to them. Select fills the state the other methods share: page_, the items with their
 * indexes on that page, the bounds around them, and the common colour and width. An edit has to
 * keep those indexes and bounds in step with page_, because later calls find the scribbles by
 * index. The selection can also be written to a page set of its own or drawn as a picture, and
 * both go into one data source for the clipboard.
 */
#include "scrivo/views/CSelectionSet.h"

#include <cmath>
#include <sstream>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSize.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/views/CPageDrawer.h"

namespace ui = zoq::platform::ui;

namespace {

// Integer part of v + 0.5, held within what a bitmap side can take.
int RoundUnits(float cm) {
    int units = 0;
    // A size that ToUnits refuses counts as 0.
    return CPageDrawer::ToUnits(cm, units) ? units : 0;
}

// The biggest selection picture: ten metres at screen resolution is far
// more than any page; a bigger one comes from a damaged page.
constexpr int kMaxBitmapSide = 16384;
// Where a selection may lie, in pixels: far beyond any page.
constexpr double kMaxPixels = 1 << 24;

}  // namespace

CSelectionSet::CSelectionSet() : page_(Lumora::PageSize::_letterSize, 0) {}

CSelectionSet::~CSelectionSet() = default;

int CSelectionSet::PackColor(const Lumora::Color& color) {
    // Red is the lowest byte: (255, 128, 0) gives 255 + 128 * 256 = 33023. With one byte per part
    // the result is never negative, which leaves -1 free to mean "no common colour".
    return color.getRedValue() | (color.getGreenValue() << 8) | (color.getBlueValue() << 16);
}

Lumora::Color CSelectionSet::UnpackColor(int colorRef) {
    const auto ref = static_cast<unsigned>(colorRef);
    return {static_cast<std::uint8_t>(ref & 0xFFU), static_cast<std::uint8_t>((ref >> 8U) & 0xFFU),
            static_cast<std::uint8_t>((ref >> 16U) & 0xFFU)};
}

int CSelectionSet::GetDefaultColorRef() {
    static const int color = PackColor(Lumora::InkDisplayAttribute::getDefaultColor());
    return color;
}

int CSelectionSet::EffectiveColor(const Lumora::Scribble& scribble) {
    const auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble);
    // A scribble without a display attribute counts as having the default colour, so it matches
    // one that stores that same colour explicitly. EffectiveWidth treats widths alike.
    return display ? PackColor(display->getColor()) : GetDefaultColorRef();
}

int CSelectionSet::EffectiveWidth(const Lumora::Scribble& scribble) {
    const auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble);
    return display ? display->getWidth() : Lumora::InkDisplayAttribute::getDefaultWidth();
}

int CSelectionSet::SelectInBox(const Lumora::Page& page, const Lumora::BoundingBox& box) {
    std::vector<std::pair<Lumora::Scribble, int>> picked;
    const std::int32_t count = page.scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        Lumora::Scribble scribble = page.scribbleAt(i);
        // The scribble's whole bound must lie in the box; one that merely crosses the edge is not
        // picked. The loop index is kept because it is the scribble's position on the page.
        if (scribble.bound().isWithin(box)) {
            picked.emplace_back(std::move(scribble), i);
        }
    }
    Select(page, picked);
    return 1;
}

int CSelectionSet::SelectScribbles(const Lumora::Page& page, Lumora::ScribbleSet& scribbles) {
    std::vector<std::pair<Lumora::Scribble, int>> picked;
    const std::int32_t count = scribbles.scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        Lumora::Scribble scribble = scribbles.scribbleAt(i);
        // The set has its own numbering, so each scribble's position on the page is looked up. The
        // items follow the set's order, and their page indexes need not be ascending.
        const std::int32_t index = page.indexOf(scribble);
        picked.emplace_back(std::move(scribble), index);
    }
    Select(page, picked);
    return 1;
}

void CSelectionSet::Select(const Lumora::Page& page,
                           const std::vector<std::pair<Lumora::Scribble, int>>& picked) {
    // Clear comes first because the bounds are built up by union and the first item is recognised
    // by an empty list.
    Clear();
    page_ = page;
    bool sameColor = true;
    bool sameWidth = true;
    for (const auto& [scribble, index] : picked) {
        bounds_ = Lumora::unionOf(bounds_, scribble.bound());
        const int color = EffectiveColor(scribble);
        const int width = EffectiveWidth(scribble);
        // The first item sets the values that the others are compared with. Widths 50, 50 and 70
        // leave sameWidth false, and the common width ends as 0.
        if (items_.empty()) {
            commonColor_ = color;
            commonWidth_ = width;
        } else {
            sameColor = sameColor && color == commonColor_;
            sameWidth = sameWidth && width == commonWidth_;
        }
        items_.push_back(std::make_unique<CItem>(scribble, index));
    }
    if (items_.empty()) {
        commonColor_ = -1;
        commonWidth_ = 0;
    }
    // Reset only after the loop: a -1 put in earlier would become the value that later items are
    // compared with.
    if (!sameColor) {
        commonColor_ = -1;
    }
    if (!sameWidth) {
        commonWidth_ = 0;
    }
    // Needs the new page_ and the finished bounds_, so it comes last.
    hasHighlight_ = FindHighlightRegion() ? 1 : 0;
}

int CSelectionSet::Move(const Lumora::Point& offset) {
    MoveItems(offset);
    bounds_ = bounds_.shift(offset);
    return 1;
}

int CSelectionSet::DeleteSelection() {
    // The items hold the indexes to delete, so they may be cleared only afterwards. Clear leaves
    // page_ alone, and the page without the scribbles remains.
    DeleteItems();
    Clear();
    return 1;
}

int CSelectionSet::SetColor(int colorRef) {
    // With nothing selected the call returns 0 and commonColor_ keeps its value.
    if (items_.empty()) {
        return 0;
    }
    ApplyColor(UnpackColor(colorRef));
    commonColor_ = colorRef;
    return 1;
}

int CSelectionSet::SetWidth(int width) {
    if (items_.empty()) {
        return 0;
    }
    ApplyWidth(width);
    commonWidth_ = width;
    return 1;
}

int CSelectionSet::SetHighlight(bool on) {
    ApplyHighlight(on);
    hasHighlight_ = on ? 1 : 0;
    return 1;
}

int CSelectionSet::Clear() {
    items_.clear();
    bounds_ = Lumora::BoundingBox();
    commonColor_ = -1;
    commonWidth_ = 0;
    return 1;
}

Lumora::InkArray<Lumora::Scribble> CSelectionSet::GetSelectedScribbles() const {
    Lumora::InkArray<Lumora::Scribble> scribbles;
    for (const auto& item : items_) {
        // Read from page_ by index, not from the items' own scribbles, so the indexes must be up
        // to date.
        scribbles.add(page_.scribbleAt(item->index));
    }
    return scribbles;
}

std::vector<int> CSelectionSet::GetSelectedIndices() const {
    std::vector<int> indices;
    indices.reserve(items_.size());
    for (const auto& item : items_) {
        indices.push_back(item->index);
    }
    return indices;
}

Lumora::Handle<Lumora::HighlightRegion> CSelectionSet::FindHighlightRegion() const {
    const auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_);
    if (!highlights) {
        return {};
    }
    const std::int32_t count = highlights->highlightCount();
    for (std::int32_t i = 0; i < count; ++i) {
        Lumora::Handle<Lumora::HighlightRegion> region = highlights->highlightAt(i);
        // The region must lie wholly within the selection's bounds; a larger one that covers the
        // selection does not count. The first match in the page's order is returned.
        if (region->bound().isWithin(bounds_)) {
            return region;
        }
    }
    return {};
}

int CSelectionSet::MoveItems(const Lumora::Point& offset) {
    for (const auto& item : items_) {
        Lumora::Scribble moved = item->scribble.shift(offset);
        // The attributes are set again on the shifted scribble so that it keeps its display
        // settings and whatever else the original carried.
        moved.setAttributes(item->scribble.getAttributes());
        page_.deleteScribbleAt(item->index);
        // Putting the scribble back at the index it was taken from keeps the page's order and
        // leaves the other items' indexes valid.
        page_.insertScribbleAt(moved, item->index);
        // The next move starts from the item's scribble, so without this line it would shift from
        // the old place.
        item->scribble = moved;
    }
    return 1;
}

int CSelectionSet::DeleteItems() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int deleted = items_[i]->index;
        page_.deleteScribbleAt(deleted);
        // Each deletion moves the scribbles behind it down by one. With indexes 2, 5, 3, deleting
        // 2 turns the rest into 4 and 2; deleting 4 leaves the 2 as it is. The comparison is
        // needed because the items may be in any order.
        for (std::size_t later = i + 1; later < items_.size(); ++later) {
            if (items_[later]->index > deleted) {
                --items_[later]->index;
            }
        }
    }
    return 1;
}

// A null argument means "leave this as it is", so a new colour keeps the width and a new width
// keeps the colour. A scribble without a display attribute gets a new one, whose other values are
// its defaults.
void CSelectionSet::ApplyDisplay(const Lumora::Color* color, const int* width) {
    for (const auto& item : items_) {
        Lumora::Scribble& scribble = item->scribble;
        auto display = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble);
        if (!display) {
            display = Lumora::makeHandle<Lumora::InkDisplayAttribute>();
        }
        if (color != nullptr) {
            display->setColor(*color);
        }
        if (width != nullptr) {
            display->setWidth(*width);
        }
        Lumora::AttributeSet attributes = scribble.getAttributes();
        attributes.setAttributeOfClass(display);
        scribble.setAttributes(attributes);
    }
}

int CSelectionSet::ApplyColor(const Lumora::Color& color) {
    ApplyDisplay(&color, nullptr);
    return 1;
}

int CSelectionSet::ApplyWidth(int width) {
    ApplyDisplay(nullptr, &width);
    return 1;
}

int CSelectionSet::ApplyHighlight(bool on) {
    auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page_);
    if (!highlights) {
        highlights = Lumora::makeHandle<Lumora::HighlightAttribute>();
        Lumora::AttributeSet attributes = page_.getAttributes();
        attributes.addAttribute(highlights);
        page_.setAttributes(attributes);
    }
    if (on) {
        // The new region takes the selection's present bounds, so bounds_ must already include
        // earlier moves.
        highlights->addHighlight(Lumora::makeHandle<Lumora::HighlightRegion>(
            bounds_, Lumora::HighlightRegion::defaultColor));
    } else if (const auto region = FindHighlightRegion()) {
        highlights->removeHighlight(region);
    }
    // The region list is edited through its handle and not set on the page anew, so the page is
    // told of the change here.
    page_.notifyAttributeChanged();
    return 1;
}

QByteArray CSelectionSet::CreateScribblesClipboardData() const {
    if (items_.empty()) {
        return {};
    }
    // The scribbles go on a page of their own, in item order and with their coordinates unchanged.
    // No other page content is written.
    Lumora::Page page(Lumora::PageSize::_letterSize, 0);
    for (const auto& item : items_) {
        page.addScribble(item->scribble);
    }
    Lumora::PageSet pageSet;
    pageSet.addPage(page);
    // Binary mode keeps the stream from translating line ends, which would damage the ink bytes.
    std::ostringstream out(std::ios::out | std::ios::binary);
    Lumora::AttributesAggregator marshaller;
    Lumora::WriterV10 writer(out, nullptr);
    writer.writePageSet(pageSet, &marshaller);
    const std::string bytes = out.str();
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

QImage CSelectionSet::CreateBitmap(CPageDrawer* drawer, int dpiX, int dpiY) const {
    if (items_.empty() || drawer == nullptr) {
        return {};
    }
    const int w = RoundUnits(bounds_.width());
    const int h = RoundUnits(bounds_.height());
    // The product is formed in 64 bits, so a large size cannot overflow before the division and
    // the limit check.
    const long long pixelsX = static_cast<long long>(w) * dpiX / CPageDrawer::s_nUnitsPerInch;
    const long long pixelsY = static_cast<long long>(h) * dpiY / CPageDrawer::s_nUnitsPerInch;
    if (w < 0 || h < 0 || pixelsX >= kMaxBitmapSide || pixelsY >= kMaxBitmapSide) {
        return {};
    }
    // The extra pixel gives even a selection of zero width or height a picture. One exactly an
    // inch wide at 96 dpi gets 96 + 1 = 97 pixels.
    QImage bitmap(static_cast<int>(pixelsX) + 1, static_cast<int>(pixelsY) + 1,
                  QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background must be filled before drawing.
    bitmap.fill(Qt::white);

    Lumora::Page page(Lumora::PageSize::_letterSize, 0);
    for (const auto& item : items_) {
        page.addScribble(item->scribble);
    }
    ui::DC dc(bitmap, dpiX, dpiY);
    const Lumora::PageSize size = page.getPageSize();
    int cx = RoundUnits(size.width());
    int cy = RoundUnits(size.height());
    // A page size of zero both ways would give zero extents and no scale. The value 200 is free to
    // choose, as it appears in both the window and the viewport extent and cancels out.
    if (cx == 0 && cy == 0) {
        cx = 200;
        cy = 200;
    }
    dc.setMapMode(ui::MM_ANISOTROPIC);
    // The two extents together set the scale, dpi pixels to s_nUnitsPerInch units on each axis.
    // The height is negative in both, so the signs cancel and y still grows downwards.
    dc.setWindowExt(cx, -cy);
    dc.setViewportExt(cx * dpiX / CPageDrawer::s_nUnitsPerInch,
                      -cy * dpiY / CPageDrawer::s_nUnitsPerInch);
    // The bounds' corner lands on the first pixel: the origin is rounded in
    // pixels, not in logical units, so the corner cannot fall a pixel short.
    const double cornerX =
        double(bounds_.lx()) * CPageDrawer::s_fUnitsPerCm * dpiX / CPageDrawer::s_nUnitsPerInch;
    const double cornerY =
        double(bounds_.ly()) * CPageDrawer::s_fUnitsPerCm * dpiY / CPageDrawer::s_nUnitsPerInch;
    // Checked before rounding so that the casts to int below stay in range.
    if (std::abs(cornerX) > kMaxPixels || std::abs(cornerY) > kMaxPixels) {
        return {};
    }
    // The origin is minus the corner, which shifts the drawing up and left: a corner at 37.6
    // pixels gives an origin of -38.
    dc.setViewportOrg(-static_cast<int>(std::lround(cornerX)),
                      -static_cast<int>(std::lround(cornerY)));
    drawer->DrawPage(page, dc, QPoint(0, 0), false, nullptr, false);
    return bitmap;
}

ui::DataSource CSelectionSet::CreateDataSource(CPageDrawer* drawer) const {
    ui::DataSource source;
    if (items_.empty()) {
        return source;
    }
    // The same selection is offered twice, as ink that can be read back and as a picture. A null
    // drawer gives a null picture but does not affect the ink.
    source.cacheData(kScribblesFormat, CreateScribblesClipboardData());
    source.cacheImage(CreateBitmap(drawer));
    return source;
}

std::optional<Lumora::PageSet> ReadScribblesClipboardData(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    // Bytes that are no valid page set make the reader throw; a Lumora exception becomes an empty
    // result, while other exceptions pass through to the caller.
    try {
        Lumora::InkInputStream stream(bytes.constData(), static_cast<std::uint32_t>(bytes.size()),
                                      0);
        Lumora::Reader reader(stream, nullptr);
        Lumora::AttributesAggregator demarshaller;
        return reader.readPageSet(&demarshaller);
    } catch (const Lumora::Exception&) {
        return std::nullopt;
    }
}
