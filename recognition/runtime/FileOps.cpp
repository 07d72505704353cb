/*
 * Measures an open stream by seeking to its end and back, and replaces whole files through
 * platform::AtomicFile, reporting failure as nullopt or false.
 */
#include "recognition/runtime/FileOps.h"

#include "platform/fs/AtomicFile.h"

namespace zoq::rec::detail {

std::optional<uint64_t> streamSize(FILE* stream) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long end = std::ftell(stream);
    // The seek back runs before end is tested, so the position is restored even when ftell failed.
    if (std::fseek(stream, here, SEEK_SET) != 0 || end < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(end);
}

bool replaceFile(const std::string& path, const void* data, std::size_t size) {
    try {
        platform::AtomicFile file(path);
        file.write(data, size);
        file.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zoq::rec::detail
