/*
 * Reports a fixed square extent for the content aspect only, and sets up logical coordinates of
 * that same size without painting anything.
 */
#include "scrivo/shell/CScrivoSrvrItem.h"

#include "platform/ui/gdi/DC.h"

std::optional<QSize> CScrivoSrvrItem::OnGetExtent(Aspect aspect) const {
    if (aspect != Aspect::Content) {
        return std::nullopt;
    }
    return QSize(kExtent, kExtent);
}

bool CScrivoSrvrItem::OnDraw(zoq::platform::ui::DC& dc) const {
    dc.setMapMode(zoq::platform::ui::MM_ANISOTROPIC);
    dc.setWindowOrg(0, 0);
    dc.setWindowExt(kExtent, kExtent);
    return true;
}
