// Pastes arbitrary bytes as "QVCF_Scribbles" data the way the full-page
// editor takes them: the ink file is read and the first page's scribbles are
// taken out. Whatever the data, the result is a pasted page or the
// documented refusal, never a crash, a hang or an allocation beyond the
// data's bound.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/views/CFullPageFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PastedInk pasted = ReadPastedInk(bytes);
    if (pasted.page) {
        const Lumora::InkArray<Lumora::Scribble>& scribbles = pasted.page->scribbles();
        for (std::int32_t i = 0; i < scribbles.size(); ++i) {
            (void)scribbles.at(i).bound();
        }
    }
    return 0;
}
