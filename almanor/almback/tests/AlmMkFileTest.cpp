#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/tests/BackendFixture.h"
#include "platform/testing/TempDir.h"

extern char** environ;

namespace {

int runTool(std::vector<std::string> args) {
    args.insert(args.begin(), ALMMKFILE_PATH);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, ALMMKFILE_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(AlmMkFileTest, MakesAStandardFileOfEitherKind) {
    zoq::test::TempDir dir;
    const std::string plain = (dir / "plain.alm").string();
    const std::string nab = (dir / "nab.alm").string();
    EXPECT_EQ(runTool({plain}), 0);
    EXPECT_EQ(runTool({nab, "--kind", "1"}), 0);
    const almback::Handle file = almtest::openPlanner(nab);
    ASSERT_NE(file, almback::kNoHandle);
    EXPECT_NE(almback::AlmSections::open(file, "NAB Address"), almback::kNoHandle);
    almback::AlmFiles::closeFile(file);

    // An existing file is never overwritten; bad arguments change nothing.
    EXPECT_EQ(runTool({plain}), 1);
    EXPECT_EQ(runTool({}), 2);
    EXPECT_EQ(runTool({(dir / "x.alm").string(), "--kind", "3"}), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.alm"));
    EXPECT_EQ(runTool({(dir / "missing" / "y.alm").string()}), 1);
}
