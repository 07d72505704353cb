#include "almanor/almback/tests/BackendFixture.h"

#include "almanor/almback/StandardFile.h"
#include "platform/paths/Paths.h"

namespace almtest {

PlannerFile::PlannerFile(int kind) {
    path_ = (home_.path() / "planner.alm").string();
    almback::makeStandardFile(path_, kind);
}

almback::Handle openPlanner(const std::string& path) {
    almback::VIRTUALFILE vf;
    if (!almback::VIRTUALFILE::PlatformFileToVF(nullptr, path.c_str(), vf)) {
        return almback::kNoHandle;
    }
    const uint32_t record[2] = {almback::kOpenSignature, 0};
    return almback::AlmFiles::open(nullptr, 0, vf, record, 1, nullptr, 5, 0, nullptr);
}

}  // namespace almtest
