// The page formats dropped on the folder tree come from other programs: any
// bytes give a page set, pad information, or the readers' documented errors.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "lumcore/base/Exception.h"
#include "scrivo/shell/PageClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray block(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        try {
            PageClipboard::ReadPadInfo(block);
        } catch (const PageClipboard::BadData&) {
        }
        return 0;
    }
    try {
        PageClipboard::ReadPageSet(block);
    } catch (const Lumora::Exception&) {
    }
    return 0;
}
