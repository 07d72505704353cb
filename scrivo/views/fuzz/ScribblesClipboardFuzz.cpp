// Reads arbitrary bytes as "QVCF_Scribbles" clipboard data, as a paste takes
// them from another program. Whatever the data, the reader gives pages or
// nothing, never a crash, a hang or an allocation beyond the data's bound.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "scrivo/views/CSelectionSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto pages = ReadScribblesClipboardData(bytes)) {
        for (std::int32_t i = 0; i < pages->pageCount(); ++i) {
            (void)pages->pageAt(i).scribbleCount();
        }
    }
    return 0;
}
