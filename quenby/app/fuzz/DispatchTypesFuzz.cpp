// The dispatch's first look at an upload of any bytes: a list of ink type
// names or the refusal that shows the "no ink" message, never a crash, a
// hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "quenby/app/UploadDispatcher.h"

namespace {

const std::string& uploadPath() {
    static const zoq::test::TempDir dir;
    static const std::string path = (dir.path() / "ink-I0126-000000.qbu").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = uploadPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ListUploadTypes(path);
    return 0;
}
