/*
 * Runs checkArguments on a made-up program whose switch table mixes prefix and whole names, strict
 * and loose case, and switches with and without a value. Output goes to string streams, so a test
 * can compare the status and both texts. The cases cover lines that let the program start, unknown
 * options, and the help and version answers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cmdline/CommandLine.h"

namespace {

using zoq::platform::cmdline::checkArguments;
using zoq::platform::cmdline::Form;
using zoq::platform::cmdline::ProgramUsage;
using zoq::platform::cmdline::Switch;

// The fields are name, prefix, ignoreCase and values. "t" therefore takes "/time" and "/timeline"
// with one value each, "ref" must be in lower case and takes none, and "RegServer" must match in
// full but in any case.
constexpr Switch kSwitches[] = {
    {"pad", true, true, 1},
    {"t", true, true, 1},
    {"ref", true, false, 0},
    {"RegServer", false, true, 0},
};
constexpr Form kForms[] = {
    {"", "starts it"},
    {"/pad N [/time T]", "shows pad N"},
};
constexpr ProgramUsage kUsage{"Sample", "a program to try the options on", kForms, kSwitches};

// What one call gave: an empty status means the program would go on to start.
struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome check(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status = checkArguments(kUsage, arguments, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLineTest, StartsOnWhatTheProgramTakes) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"notes.nbk"},
        {"/home/user/notes.nbk"},         // an absolute path, not a switch
        {"/pad", "2", "/time", "-60"},    // a switch's value may look like an option
        {"-PAD", "3", "/timeline", "5"},  // prefixes, in any case where allowed
        {"/ref", "1", "-2"},              // negative numbers are values
        {"-regserver"},
        {"-"},
    };
    for (const auto& line : lines) {
        const Outcome outcome = check(line);
        EXPECT_FALSE(outcome.status.has_value()) << testing::PrintToString(line);
        // Joining the two texts checks in one step that neither stream was written to.
        EXPECT_EQ(outcome.out + outcome.err, "") << testing::PrintToString(line);
    }
}

TEST(CommandLineTest, UnknownOptionsEndWithStatusTwoAndSaySo) {
    // Each entry pairs a command line with the one token the error must name.
    const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
        {{"--bogus"}, "--bogus"},
        {{"/bogus"}, "/bogus"},
        {{"notes.nbk", "-x"}, "-x"},
        {{"/REF"}, "/REF"},                    // a case-sensitive switch
        {{"/RegServerNow"}, "/RegServerNow"},  // whole-name switches match whole
        {{"/pad", "2", "-zz"}, "-zz"},         // after a value, options count again
    };
    for (const auto& [line, option] : lines) {
        const Outcome outcome = check(line);
        EXPECT_EQ(outcome.status, 2) << option;
        EXPECT_EQ(outcome.out, "") << option;
        // The newline after the option makes sure the message quotes the whole token and not just
        // its beginning.
        EXPECT_NE(outcome.err.find("Sample: unknown option " + option + "\n"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("Sample --help"), std::string::npos) << outcome.err;
    }
}

TEST(CommandLineTest, HelpListsEveryFormOneALine) {
    // The help request comes after a switch and its value, which shows that the walk steps over
    // both. It ends there, so the unknown option behind it is never reported.
    for (const std::string spelling : {"--help", "-h", "/?"}) {
        const Outcome outcome = check({"/pad", "1", spelling, "--bogus"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // The "/pad" form is the longest at 23 characters, so the other starts are padded to that
        // width and the meanings line up.
        EXPECT_EQ(outcome.out,
                  "Sample: a program to try the options on\n\nUsage:\n"
                  "  Sample                   starts it\n"
                  "  Sample /pad N [/time T]  shows pad N\n"
                  "  Sample --help            shows this text and ends\n"
                  "  Sample --version         shows the suite's version and the build's "
                  "commit, and ends\n");
    }
}

TEST(CommandLineTest, VersionNamesTheSuiteVersionAndTheCommit) {
    const Outcome outcome = check({"--version"});
    EXPECT_EQ(outcome.status, 0);
    // The expected text is built from the same functions the program uses, so the test holds for
    // whatever version and commit are built in.
    EXPECT_EQ(outcome.out, "Sample (ZOQ notepad suite) " +
                               std::string(zoq::platform::cmdline::suiteVersion()) + ", commit " +
                               std::string(zoq::platform::cmdline::buildCommit()) + "\n");
    EXPECT_FALSE(zoq::platform::cmdline::suiteVersion().empty());
    EXPECT_FALSE(zoq::platform::cmdline::buildCommit().empty());
}

}  // namespace
