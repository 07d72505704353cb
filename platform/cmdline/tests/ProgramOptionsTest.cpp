// Every program answers --help and --version without a window and without
// touching the data root, and refuses an option it does not know.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/bus/BusScope.h"
#include "platform/cmdline/CommandLine.h"
#include "platform/testing/BusNameWait.h"
#include "platform/testing/Slowdown.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// What one finished program left behind; the status stays -1 unless it exited normally.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file at once; one that can't be opened gives an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs one real program per parameter through the shell and captures its status and output. The
// data root and the captured files lie in separate directories, so the redirections don't disturb
// the check that the data root stays empty.
class ProgramOptionsTest : public testing::TestWithParam<const char*> {
protected:
    // Runs the program with `arguments` (shell words) on an empty data root,
    // with no display: a program that tried to open a window would fail, and
    // one that stayed running is ended by the time-out (status 124).
    ProgramRun run(const std::string& arguments) {
        // Without the variable, the programs are looked for in "bin" under the current directory.
        const char* bin = std::getenv("ZOQ_BIN_DIR");
        const fs::path program = fs::path(bin != nullptr ? bin : "bin") / GetParam();
        // The paths are quoted but the arguments are not, so the shell splits them into words. The
        // time-out grows with the slowdown factor: a factor of 3 gives 60 seconds.
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ZOQ_HOME='" +
            home_.path().string() + "' timeout " + std::to_string(20 * zoq::test::slowdown()) +
            " '" + program.string() + "' " + arguments + " >'" + (files_ / "out").string() +
            "' 2>'" + (files_ / "err").string() + "'";
        const int raw = std::system(command.c_str());
        ProgramRun result;
        // system returns a wait status, not an exit code, so the code has to be extracted; an
        // abnormal end becomes -1.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readAll(files_ / "out");
        result.err = readAll(files_ / "err");
        return result;
    }

    void expectDataRootUntouched() const {
        EXPECT_TRUE(fs::is_empty(home_.path())) << "the data root was written to";
    }

    zoq::test::TempDir home_;
    zoq::test::TempDir files_;
};

TEST_P(ProgramOptionsTest, HelpNamesTheProgramAndItsForms) {
    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    const std::string program = GetParam();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind(program + ": ", 0), 0u) << help.out;
    // The newline and two spaces tie the match to a usage line of its own.
    EXPECT_NE(help.out.find("\n  " + program + " --version "), std::string::npos) << help.out;
    expectDataRootUntouched();
}

TEST_P(ProgramOptionsTest, VersionNamesTheSuiteAndTheCommit) {
    const ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    // The test compares with its own built-in version and commit, so it and the programs must come
    // from the same build.
    EXPECT_EQ(version.out, zoq::platform::cmdline::versionText(GetParam()));
    expectDataRootUntouched();
}

TEST_P(ProgramOptionsTest, UnknownOptionsEndWithStatusTwo) {
    // One option for each leading character; the second has no further slash, or it would pass as
    // a path.
    for (const char* option : {"--no-such-option", "/nosuchswitch"}) {
        const ProgramRun unknown = run(option);
        EXPECT_EQ(unknown.status, 2) << option << ": " << unknown.err;
        EXPECT_NE(unknown.err.find("unknown option " + std::string(option)), std::string::npos)
            << unknown.err;
        EXPECT_EQ(unknown.out, "");
    }
    expectDataRootUntouched();
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramOptionsTest,
                         testing::Values("Scrivo", "Quenby", "Leafwell", "Clipslate", "Wendle",
                                         "Slatewise"));

// A second start that hands its command line to the running instance has
// done what it was asked: it ends with status 0.

pid_t startInBackground(const std::vector<std::string>& arguments) {
    // posix_spawn wants a null-terminated array of mutable char pointers. These borrow the strings
    // in the arguments, which must therefore outlive the call.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The first argument is used as a path, with no search through PATH. The result is the child's
    // id, or -1 if it could not be started.
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Keeps a first instance of a program running while a test starts a second. The parameter pairs
// the program's file name with the bus name it is expected to take.
class HandOverTest : public testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    // Also runs after a failed assertion, so the first instance doesn't outlive the test. The
    // guard matters because kill with -1 would signal every process the user may signal; the wait
    // reaps the child before the directory members are destroyed.
    ~HandOverTest() override {
        if (first_ > 0) {
            ::kill(first_, SIGKILL);
            ::waitpid(first_, nullptr, 0);
        }
    }

    std::string program() const {
        const char* bin = std::getenv("ZOQ_BIN_DIR");
        return (fs::path(bin != nullptr ? bin : "bin") / GetParam().first).string();
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir files_;
    pid_t first_ = -1;
};

TEST_P(HandOverTest, ASecondStartThatHandsOverEndsWithStatusZero) {
    // A notebook with a page of ink, for both programs to open.
    const std::string ink = (files_ / "page.nbk").string();
    // The variable names a helper program that is given the path of the notebook to write.
    const char* maker = std::getenv("ZOQ_SAMPLE_INK");
    ASSERT_NE(maker, nullptr);
    ASSERT_EQ(std::system(("'" + std::string(maker) + "' '" + ink + "' >/dev/null").c_str()), 0);
    const std::vector<std::string> arguments = {program(), ink};
    first_ = startInBackground(arguments);
    ASSERT_GT(first_, 0);
    // The second start must wait until the first owns its name, or there might be no running
    // instance to hand over to.
    const bool named = zoq::test::waitUntilNameOwned(
        zoq::platform::bus::scopedBusName(QString::fromLatin1(GetParam().second)),
        std::chrono::seconds(30));
    // With WNOHANG, 0 means the child is still running. This comes before the name check, so a
    // first start that died is reported as that and not as a missing name.
    ASSERT_EQ(::waitpid(first_, nullptr, WNOHANG), 0) << "the first start ended";
    ASSERT_TRUE(named) << "the first start never took its name";
    const pid_t second = startInBackground(arguments);
    ASSERT_GT(second, 0);
    int status = 0;
    // Blocks until the second start ends, which it does only if it hands over instead of staying
    // open itself.
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(SingleInstancePrograms, HandOverTest,
                         testing::Values(std::pair{"Scrivo", "com.zoq.Scrivo"},
                                         std::pair{"Clipslate", "com.zoq.Clipslate"}));

}  // namespace
