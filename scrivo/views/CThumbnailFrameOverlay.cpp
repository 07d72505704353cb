// The overlay the thumbnail frame draws on every thumbnail.
#include <QDateTime>
#include <QLocale>
#include <filesystem>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/model/Page.h"
#include "lumcore/pad/PadPage.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/gdi/SystemLook.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/PageLocator.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/views/CThumbnailFrame.h"

namespace ui = zoq::platform::ui;
using Overlay = CThumbnailFrame::OverlayDrawer;

// Paints the information bands over a page thumbnail: location with page number, creation date,
// pad page name, label icons, and the filed mark with its tint. The constructor fills the image
// list, SetSize lays out the bands for a given cell size, and Draw fills them from the locator,
// the index and the page, so SetSize has to come before Draw. FitLocation and FitDate choose the
// text and may leave a smaller font selected in the DC, which Draw resets before it goes on.
// drawn_ records what the last Draw put where.
const QColor Overlay::kMask(0, 255, 0);
const QColor Overlay::kTextColor(0, 0, 255);

namespace {

constexpr int kBandHeight = 20;
constexpr int kMargin = 4;
constexpr int kNormalPoints = 10;
constexpr int kSmallPoints = 8;
constexpr int kPointsPerInch = 72;
constexpr int kLogPixels = 96;
// Every band is drawn literally: "&" is text, never a mnemonic.
constexpr unsigned kBandFormat = ui::DT_SINGLELINE | ui::DT_NOPREFIX;

// What a date the platform's calendar type holds: years 100 to 9999.
bool isShowableDate(const QDateTime& date) {
    return date.isValid() && date.date().year() >= 100 && date.date().year() <= 9999;
}

// `withTime` false: the date alone. A time of midnight always shows as the
// date alone.
std::string dateText(std::int64_t seconds, bool withTime = true) {
    // This converts to local time, so the midnight test below means local midnight.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds);
    if (!isShowableDate(date)) {
        return {};
    }
    const QLocale locale;
    const QString text = !withTime || date.time() == QTime(0, 0)
                             ? locale.toString(date.date(), QLocale::ShortFormat)
                             : locale.toString(date, QLocale::ShortFormat);
    return text.toStdString();
}

// The file name of a location without directory and extension.
std::string fileTitle(const std::string& location) {
    const std::size_t slash = location.find_last_of("/\\");
    std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
    // A leading dot does not count as the start of an extension: ".notes" stays as it is, while
    // "dir/a.b.pdf" becomes "a.b".
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// The first `n` characters of UTF-8 `text` (all of it when shorter).
std::string firstCharacters(const std::string& text, int n) {
    const QString wide = QString::fromStdString(text);
    // Counting code points instead of bytes or UTF-16 units keeps a cut from splitting a
    // character's encoding.
    const QList<uint> codes = wide.toUcs4();
    if (codes.size() <= n) {
        return text;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), n).toStdString();
}

}  // namespace

// The strip's images go in first and the label icons follow, so label type i sits at image 4 + i,
// the index Draw computes. A label type that is skipped enters neither images_ nor labelNames_,
// which keeps the two in step.
Overlay::OverlayDrawer() : font_(Face(kNormalPoints)) {
    for (const QImage& cell : LoadImageStrip(kBitmap, kImageSize, kMask.rgb())) {
        images_.addMasked(cell, kMask);
    }
    const CQVLabelProxyArray labels;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr || label->GetAttributeClassName() == nullptr) {
            continue;
        }
        QImage icon(kImageSize, kImageSize, QImage::Format_RGB32);
        // Pixels that DrawIcon leaves alone keep the mask colour and so turn transparent in
        // addMasked.
        icon.fill(kMask);
        if (!label->DrawIcon(&icon, 0xFFFFFF)) {
            continue;  // a type without an icon
        }
        if (images_.count() < 4) {
            // Keep the label images at 4 + i even without the strip.
            QImage blank(kImageSize, kImageSize, QImage::Format_RGB32);
            blank.fill(kMask);
            while (images_.count() < 4) {
                images_.addMasked(blank, kMask);
            }
        }
        images_.addMasked(icon, kMask);
        labelNames_.emplace_back(label->GetAttributeClassName());
    }
}

Overlay::~OverlayDrawer() = default;

// Converts points to a negative pixel height, rounded to the nearest pixel by adding half of 72
// first: 10 points give -(960 + 36) / 72 = -13, and 8 points give -(768 + 36) / 72 = -11.
ui::Font Overlay::Face(int points) const {
    ui::Font font;
    font.family = QString::fromStdString(zoq::platform::resourceString(kFaceString));
    font.height = -(points * kLogPixels + kPointsPerInch / 2) / kPointsPerInch;
    return font;
}

// Location and date hang from the top edge; labels, filed mark and name are stacked up from the
// bottom. For 100 by 150 the tops are 4, 24, 90, 110 and 130. Below a height of 104 the label band
// starts above the end of the date band at 44, and the two overlap.
void Overlay::SetSize(int w, int h) {
    w_ = w;
    h_ = h;
    location_ = {kMargin, kMargin, w - kMargin, kMargin + kBandHeight};
    date_ = {kMargin, kMargin + kBandHeight, w - kMargin, kMargin + 2 * kBandHeight};
    name_ = {kMargin, h - kBandHeight, w - kMargin, h};
    labels_ = {kMargin, h - 3 * kBandHeight, w - kMargin, h - 2 * kBandHeight};
    filed_ = {kMargin, h - 2 * kBandHeight, w - kMargin, h - kBandHeight};
}

// The band is a copy, so indenting its left edge for the text does not touch the stored layout.
// The text is drawn in whatever font is selected, which is how the font chosen by a Fit method
// takes effect.
void Overlay::DrawBand(ui::DC& dc, int image, ui::Rect band, std::string_view text) {
    images_.draw(dc, image, band.left, band.top);
    drawn_.push_back(Drawn{image, QPoint(band.left, band.top), std::string(text)});
    band.left += kTextIndent;
    const QColor old = dc.setTextColor(kTextColor);
    dc.drawText(text, band, kBandFormat);
    dc.setTextColor(old);
}

// Tries ever shorter forms until one fits: the full name, the same in the small font, the title
// without directory and extension, then cut titles. The page number is part of every measured
// text. From the second try on, the small font stays selected in the DC and `small` is true, even
// when nothing fits and the result is empty.
std::string Overlay::FitLocation(ui::DC& dc, const std::string& name, int pageNumber, int width,
                                 bool& small) const {
    const std::string format = zoq::platform::resourceString(kLocationString);
    const auto text = [&](const std::string& shown) {
        return zoq::platform::formatMessage(format, {shown, pageNumber});
    };
    const auto fits = [&](const std::string& candidate) {
        ui::Rect measured{0, 0, 0, 0};
        // DT_CALCRECT only measures: the rectangle grows to the text and nothing is painted.
        dc.drawText(candidate, measured, kBandFormat | ui::DT_CALCRECT);
        return measured.width() <= width;
    };
    small = false;
    std::string candidate = text(name);
    if (fits(candidate)) {
        return candidate;
    }
    small = true;
    dc.selectFont(Face(kSmallPoints));
    if (fits(candidate)) {
        return candidate;
    }
    const std::string title = fileTitle(name);
    candidate = text(title);
    if (fits(candidate)) {
        return candidate;
    }
    for (int cut = kLongestCut; cut >= 1; --cut) {
        const std::string shortened = firstCharacters(title, cut);
        // A title no longer than the cut gets no dots. "Notes" stays "Notes" down to a cut of 5,
        // and a cut of 4 gives "Note...".
        candidate = text(shortened == title ? title : shortened + "...");
        if (fits(candidate)) {
            return candidate;
        }
    }
    return {};
}

// An empty result means there is no showable date. The last resort, the date alone in the small
// font, is returned unmeasured, so it can be wider than `width`.
std::string Overlay::FitDate(ui::DC& dc, std::int64_t created, int width) const {
    const auto fits = [&](const std::string& candidate) {
        ui::Rect measured{0, 0, 0, 0};
        dc.drawText(candidate, measured, kBandFormat | ui::DT_CALCRECT);
        return measured.width() <= width;
    };
    // Never a cut date: the smaller font, then the date without its time.
    std::string full = dateText(created);
    if (full.empty() || fits(full)) {
        return full;
    }
    dc.selectFont(Face(kSmallPoints));
    if (fits(full)) {
        return full;
    }
    return dateText(created, false);
}

void Overlay::Draw(ui::DC& dc, const PageLocator& locator,
                   const Lumora::ScribbleAttributeIndex& index, const Lumora::Page& page,
                   int position, const std::string& livePadLocation) {
    // No palette screens here, so there is never a halftone wash.
    drawn_.clear();
    // Colours, background mode and fonts set from here on last until restoreDC at the end, so the
    // caller gets its DC back unchanged.
    const int saved = dc.saveDC();
    dc.setBkColor(ui::sysColor(ui::COLOR_BTNFACE));
    dc.setBkMode(ui::TRANSPARENT);
    dc.selectFont(font_);

    const Lumora::Handle<DataModelItem> item = locator.getItem(position);
    const bool inNotebook = dynamic_cast<ScrivelloFolder*>(item.get()) != nullptr;
    const std::string location = locator.getLocation(position);
    const std::int32_t number = locator.getPageNumber(position);

    std::string name = location;
    // Only the displayed name is replaced; the label lookup further down still needs the real
    // location. An empty livePadLocation matches nothing.
    if (!livePadLocation.empty() && location == livePadLocation) {
        name = zoq::platform::resourceString(CSearchBaseFrame::kLivePadName);
    }
    bool small = false;
    const std::string shown =
        FitLocation(dc, name, number + 1, location_.width() - kTextIndent, small);
    // The band must be drawn before the font is reset, because FitLocation measured the text in
    // the font it left selected.
    DrawBand(dc, inNotebook ? kNotebookImage : kPadImage, location_, shown);
    dc.selectFont(font_);

    if (const std::string date = FitDate(dc, page.getCreateDate(), date_.width() - kTextIndent);
        !date.empty()) {
        DrawBand(dc, kDateImage, date_, date);
    }
    dc.selectFont(font_);

    const Lumora::PadPage padPage(page);
    if (padPage.getPageIndex() >= 0) {
        DrawBand(dc, kNotebookImage, name_, padPage.getPageName());
    }

    // Only label types with an entry for this page take up space, so the icons close up to the
    // left: if types 0 and 2 match, type 2 is drawn one kLabelStep from the edge.
    int x = labels_.left;
    for (std::size_t i = 0; i < labelNames_.size(); ++i) {
        if (index.indexOfFirstEntry(labelNames_[i].c_str(), number, location.c_str()) != -1) {
            images_.draw(dc, 4 + int(i), x, labels_.top);
            drawn_.push_back(Drawn{4 + int(i), QPoint(x, labels_.top), {}});
            x += kLabelStep;
        }
    }

    auto* pad = dynamic_cast<ScrivelloPad*>(item.get());
    if (pad != nullptr && pad->isPageFiled(number)) {
        DrawBand(dc, kFiledImage, filed_, {});
        // The tint comes last and covers the whole clip area, so it lies over the bands as well as
        // the page.
        dc.alphaBlend(dc.clipBox(), kMask, kTintAlpha);
    }
    dc.restoreDC(saved);
}
