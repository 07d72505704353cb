#include "almanor/almapi32/fuzz/FuzzPlanner.h"

#include <memory>
#include <string>

#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/testing/TempDir.h"

namespace almfuzz {

HALMFILE plannerFile() {
    static HALMFILE file = [] {
        almutil::resourceModule();
        // Lives as long as the process: the file is used by every input.
        static const auto home = std::make_unique<zoq::test::TempHome>();
        static char credentials[8] = {};
        auto* window = reinterpret_cast<ALMWND>(0x1234);
        int32_t error = 0;
        HALMSESSION session = AlmAPIInit(window, nullptr, 7, nullptr, 0, "pekt", credentials,
                                         ALMAPI_INIT_REGISTER_WINDOW, &error);
        const std::string path = (home->path() / "fuzz.alm").string();
        almback::makeStandardFile(path, 2);
        return AlmAPIFileOpen(session, window, path.c_str(), credentials, 5, 0);
    }();
    return file;
}

}  // namespace almfuzz
