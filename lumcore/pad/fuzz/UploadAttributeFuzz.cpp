// An upload file from untrusted bytes through the two readers that turn its
// device events into what the programs act on: the ink types of its pages
// (UploadTypeReader) and its notebooks with their labels
// (ScrivelloUploadReader). Each may refuse the file with the library's
// IOException family; anything else, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/files/UploadTypeReader.h"
#include "lumcore/pad/ScrivelloUploadReader.h"
#include "platform/testing/TempDir.h"

namespace {

const std::string& uploadPath() {
    static const zoq::test::TempDir dir;
    static const std::string path = (dir.path() / "upload.qbu").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Lumora;
    const std::string& path = uploadPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        const UploadTypeReader types(path);
        for (UploadedTypeEnumeration e = types.getEnumeration(); e.hasMore(); e.advance()) {
            types.containsType(e.getItem());
        }
    } catch (const Exception&) {
    }
    try {
        ScrivelloUploadReader reader(path);
        ScrivelloUploadReader::Notebooks notebooks;
        reader.readUploadFile(notebooks, nullptr);
        for (std::int32_t i = 0; i < notebooks.size(); ++i) {
            notebooks.at(i)->getNotebook().pageCount();
        }
        reader.readLastEvent();
        reader.readLabelEvent(0, 0);
    } catch (const Exception&) {
    }
    return 0;
}
