// Ink pasted from the clipboard: any bytes under "QVCF_Scribbles", read as
// the view reads them and laid in at the paste's margin.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "lumcore/model/Point.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/ScribbleClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto scribbles = clipslate::DecodeScribbles(bytes);
    if (!scribbles) {
        return 0;
    }
    const Lumora::BoundingBox box = CClipslateView::UnionBound(*scribbles);
    if (!box) {
        return 0;
    }
    const auto moved =
        Lumora::Scribble::shift(*scribbles, Lumora::Point(box.lx() - 1.0f, box.ly() - 1.0f));
    (void)CClipslateView::MaxInkWidth(moved);
    return 0;
}
