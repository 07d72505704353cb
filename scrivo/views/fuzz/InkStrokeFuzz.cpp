// Reads arbitrary bytes as a run of archived live-ink strokes. A count larger
// than the bytes left ends the run; nothing is allocated beyond the data, and
// a stroke read stores back to the same bytes.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scrivo/views/CInkEnable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype at = 0;
    CInkStroke stroke;
    while (at < bytes.size()) {
        const qsizetype start = at;
        if (!stroke.Load(bytes, at)) {
            break;
        }
        QByteArray back;
        stroke.Store(back);
        // A short count of 0xFFFF or more reads back in the wide form.
        if (back.size() == at - start && back != bytes.mid(start, at - start)) {
            std::abort();
        }
    }
    return 0;
}
