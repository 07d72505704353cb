#include "scrivo/shell/CScrivoSrvrItem.h"

std::optional<QSize> CScrivoSrvrItem::OnGetExtent(Aspect aspect) const {
    if (aspect != Aspect::Content) {
        return std::nullopt;
    }
    return QSize(kExtent, kExtent);
}
