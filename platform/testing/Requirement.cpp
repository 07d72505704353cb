#include "platform/testing/Requirement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zoq::test {
namespace {

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        std::string candidate(folders.substr(0, end));
        candidate += '/';
        candidate += program;
        if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return false;
}

// Both record their result on the running test and return to have(), whose
// caller then leaves the test. A fatal failure also keeps a fixture's test body
// from running after SetUp.
void reportMissing(const Requirement& requirement) {
    if (inCi()) {
        GTEST_FAIL() << requirement.name << " is missing: install the Debian package "
                     << requirement.package << " (CI=true: a missing checker fails)";
        return;
    }
    GTEST_SKIP() << requirement.name << " is missing: install the Debian package "
                 << requirement.package;
}

}  // namespace

bool have(const Requirement& requirement, bool available) {
    if (!available) {
        reportMissing(requirement);
    }
    return available;
}

bool haveProgram(const Requirement& program) {
    return have(program, onPath(program.name));
}

}  // namespace zoq::test
