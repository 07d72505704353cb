/*
 * Checks the link files that tie a pad and a time to the viewer: writing them, parsing them back
 * and starting the viewer from them. The plain tests compare exact text and parse results, with
 * FolderArchive supplying the folder to write in. The fixture puts a recording program in the
 * viewer's place, so its tests judge a run by the arguments that program wrote out. Files that
 * break the expected form must start nothing.
 */
#include "calendar/wendle/WendleFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

// Reports no pads and no pad file names, so the only useful answer it gives the writer is the
// application's data folder under root_.
class FolderArchive : public wendle::InkArchive {
public:
    explicit FolderArchive(fs::path root) : root_(std::move(root)) {}
    bool padCount(std::int32_t* count) override {
        *count = 0;
        return true;
    }
    bool padFileName(std::int32_t, std::string*) override { return false; }
    bool appDataPath(std::string_view application, std::string* path) override {
        *path = (root_ / "app-data" / application).string();
        return true;
    }

private:
    fs::path root_;
};

std::string readAll(const fs::path& path) {
    // Binary mode on both the reading and the writing side keeps "\r\n" and null bytes exactly as
    // given.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, std::string_view bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller opens the file.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(WendleFileTest, WriterAndReaderRoundTrip) {
    zoq::test::TempHome home;
    FolderArchive archive(home.path() / "Archive");
    const std::string viewer = "/opt/zoq/Leafwell.exe";
    const auto path =
        wendle::GetWendleFile(&archive, viewer, wendle::linkArguments(12, 86401), 12, 86401);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.path() / "Archive/app-data/WENDLE/WendleInkFor_12_86401.wendle");
    EXPECT_EQ(readAll(*path), "\"/opt/zoq/Leafwell.exe\"  /pad 12 /time 86401");
    const auto target = wendle::readLinkFile(*path);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pad, 12);
    EXPECT_EQ(target->time, 86401);
    // Writing again replaces the file.
    ASSERT_TRUE(wendle::GetWendleFile(&archive, "Leafwell.exe", "/pad 12 /time 86401", 12, 86401));
    // The second text is shorter than the first, so a leftover tail of the old content would fail
    // this comparison.
    EXPECT_EQ(readAll(*path), "\"Leafwell.exe\"  /pad 12 /time 86401");
    EXPECT_FALSE(wendle::GetWendleFile(nullptr, viewer, "", 1, 1));
}

TEST(WendleFileTest, ReaderAcceptsOnlyTheWritersForm) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // The accepted rows vary the folder, the letter case, trailing blanks and what follows a
    // carriage return. The refused ones change one thing each, such as an extra argument, another
    // program name, a missing quote, swapped arguments or a number of 23 digits, too large for 64
    // bits.
    const Case cases[] = {
        {"\"Leafwell.exe\"  /pad 3 /time 99", true},
        {"\"C:\\ZOQ\\LEAFWELL.EXE\"  /pad 3 /time 99", true},
        {"\"/home/u/zoq/Leafwell.exe\"  /pad 3 /time 99\r\n", true},
        {"\"Leafwell.exe\"  /pad 3 /time 99\rrest", true},
        {"\"Leafwell.exe\"  /pad 3 /time 99  \t", true},
        {"\"Leafwell.exe\"  /pad 3 /time 99 /page 2", false},
        {"\"Leafwell.exe\"  /pad 3 /time 99;rm", false},
        {"\"/bin/sh\"  /pad 3 /time 99", false},
        {"\"Leafwell.exe.sh\"  /pad 3 /time 99", false},
        {"Leafwell.exe  /pad 3 /time 99", false},
        {"\"Leafwell.exe  /pad 3 /time 99", false},
        {"\"Leafwell.exe\"  /pad -3 /time 99", false},
        {"\"Leafwell.exe\"  /pad 3 /time 99999999999999999999999", false},
        {"\"Leafwell.exe\"  /time 99 /pad 3", false},
        {"\"Leafwell.exe\"/pad 3 /time 99", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wendle::parseLinkText(c.text).has_value(), c.accepted) << c.text;
    }
    const auto target = wendle::parseLinkText("\"Leafwell.exe\"  /pad 3 /time 99\r\n");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pad, 3);
    EXPECT_EQ(target->time, 99);
}

// Runs the link file with the fake viewer installed as <root>/bin/Leafwell and
// answers what it received ("" when nothing started within two seconds).
class RunLinkFileTest : public testing::Test {
protected:
    void SetUp() override {
        // RECORD_ARGS has to name the recording program; without it the fatal assertion ends the
        // set-up and the test body is not run.
        const char* recorder = std::getenv("RECORD_ARGS");
        ASSERT_NE(recorder, nullptr);
        fs::create_directories(install_.path() / "bin");
        fs::create_symlink(recorder, install_.path() / "bin/Leafwell");
    }

    std::string run(const fs::path& file) {
        const fs::path out = home_.path() / "args.txt";
        // Set before the start so that the new process inherits it, and kept until run returns.
        const zoq::test::ScopedEnv recordTo("RECORD_ARGS_OUT", out.string());
        // A refusal and a start that records nothing both come back as "", so callers can't tell
        // the two apart.
        if (!wendle::RunLinkFile(file)) {
            return "";
        }
        std::string line = zoq::test::waitForFileText(out, std::chrono::seconds(2));
        // Removed so that a second run in the same test can't read the first run's line.
        fs::remove(out);
        return line;
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir install_;
    // Must stay declared after install_, because members are built in order and this initializer
    // reads its path.
    zoq::test::ScopedEnv root_{"ZOQ_INSTALL_ROOT", install_.path().string()};
};

TEST_F(RunLinkFileTest, StartsTheInstalledViewerWithHomeMissingOrSet) {
    const fs::path file = home_.path() / "WendleInkFor_12_86401.wendle";
    // The program named in the file is never the one started.
    writeAll(file, "\"C:\\Elsewhere\\Leafwell.exe\"  /pad 12 /time 86401\r\n");
    const std::string expected = "|/pad|12|/time|86401\n";
    std::string line = run(file);
    EXPECT_TRUE(line.ends_with(expected)) << line;
    EXPECT_TRUE(line.starts_with((install_.path() / "bin/Leafwell").string())) << line;

    // From here the Home value exists, so the second run covers the other case: viewerCommand now
    // names a program under Home, and the arguments received must stay the same.
    reg::RegKey key =
        reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0");
    key.setString("Home", install_.path().string());
    EXPECT_EQ(wendle::viewerCommand(), (install_.path() / "Leafwell.exe").string());
    line = run(file);
    EXPECT_TRUE(line.ends_with(expected)) << line;
}

TEST_F(RunLinkFileTest, StartsNothingForOtherFiles) {
    std::string noise(300, '\0');
    // A fixed formula instead of random bytes, so a failure repeats: it starts 0, 138, 25, since
    // 7919 % 251 is 138 and 276 - 251 is 25.
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919) % 251);
    }
    // The row with a null byte gives its length, 31, because a plain literal would be cut at the
    // null: 14 characters of quoted name, the null, and 16 of arguments.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"link.txt", "\"Leafwell.exe\"  /pad 1 /time 2"},
        {"Wendle.link", "\"Leafwell.exe\"  /pad 1 /time 2"},  // neither spelling
        {"a.wendle", "\"Other.exe\"  /pad 1 /time 2"},
        {"b.wendle", "\"Leafwell.exe\"  /pad 1 /time 2 /extra"},
        {"c.wendle", noise},
        {"d.wendle", std::string("\"Leafwell.exe\"\0  /pad 1 /time 2", 31)},
        {"e.wendle", std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        writeAll(home_.path() / c.name, c.bytes);
        EXPECT_EQ(run(home_.path() / c.name), "") << c.name;
    }
    EXPECT_EQ(run(home_.path() / "missing.wendle"), "");
}

}  // namespace
