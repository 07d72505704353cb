#pragma once

#include <QImage>
#include <memory>

#include "lumcore/model/Page.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/views/CPageDrawer.h"

// Turns one page into a thumbnail bitmap through a page drawer, which it owns
// or borrows: a plain CPageDrawer unless another is set.
class CTNDrawer {
public:
    // The factors the thumbnail controller also applies to thumbnail sizes.
    static constexpr double kWidthFactor = 0.955;
    static constexpr double kHeightFactor = 0.95;
    // What a page that cannot be read shows instead of its ink.
    static constexpr unsigned kDamagedString = 2641;
    static constexpr QRgb kDamagedPage = 0xF3E4E4;
    static constexpr QRgb kDamagedText = 0x8A1F1F;

    CTNDrawer();
    virtual ~CTNDrawer();
    CTNDrawer(const CTNDrawer&) = delete;
    CTNDrawer& operator=(const CTNDrawer&) = delete;

    // Takes ownership of `drawer`; null changes nothing.
    void SetPageDrawer(std::unique_ptr<CPageDrawer> drawer);
    // Borrows `drawer`, which must outlive its use here; null changes nothing.
    void SetPageDrawer(CPageDrawer* drawer);
    CPageDrawer* GetPageDrawer() const { return drawer_; }

    // A cx × cy picture on the reference context's background colour with
    // the page drawn at `scale` (not above 0: fitted), with its border; a
    // page that cannot be read is marked as damaged.
    QImage CreateThumbnail(Lumora::Page& page, zoq::platform::ui::DC& reference, int cx, int cy,
                           int unused, double scale);
    // The pixels of a `bitmap` that the page's top-left and bottom-right
    // corners land on, as CreateThumbnail draws at `scale` on a context of
    // `dpi`: the page at that scale, centred, and shrunk, keeping its
    // proportions, just as far as every point of it (its edges included)
    // lands on a pixel of the bitmap. Not above 0, the scale fits the page
    // to the bitmap. Empty for a page without size.
    static QRect pagePixels(const Lumora::Page& page, QSize bitmap, double scale, QSize dpi);
    // The scale that fits the page into cx × cy; 0 when it has no size.
    static double FitScale(const Lumora::Page& page, int cx, int cy);

private:
    std::unique_ptr<CPageDrawer> owned_;
    CPageDrawer* drawer_ = nullptr;
};
