// Reads arbitrary bytes as a pasted "QVCF_PageSet" block, as the thumbnail
// frame takes it from another program. Whatever the data, the reader gives
// the pages to insert or the frame's failure, never a crash, a hang or an
// allocation beyond the data's bound.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "lumcore/model/PageSet.h"
#include "scrivo/views/CThumbnailFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Lumora::PageSet pages;
    if (CThumbnailFrame::ReadPageSetData(bytes, pages)) {
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            (void)pages.pageAt(i).scribbleCount();
        }
    }
    return 0;
}
