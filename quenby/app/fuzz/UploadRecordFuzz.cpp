// An upload's record as a later start reads it, whatever the file holds: a
// record or the refusal that leaves the upload alone, never a crash, a hang or
// a huge allocation; what is read writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quenby/app/UploadRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<UploadRecord> record = UploadRecord::fromText(text);
    if (record && UploadRecord::fromText(record->toText()) != record) {
        std::abort();
    }
    return 0;
}
