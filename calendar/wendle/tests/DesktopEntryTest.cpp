// Opening a calendar link file from the desktop: the shared MIME database
// knows ".wendle" files, Wendle's desktop entry takes them, and xdg-open runs
// Wendle on the file, which starts the viewer on the link's pad and time.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/Process.h"
#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first line a command writes, without its line feed.
std::string linkTestFirstLine(const std::string& command) {
    std::string line;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        if (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
            line = buffer.data();
        }
        ::pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

std::string linkTestFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string linkTestQuoted(const fs::path& path) {
    return zoq::platform::process::quoteArgument(path.string());
}

TEST(DesktopEntryTest, XdgOpenOfALinkFileStartsTheViewerOnItsPadAndTime) {
    const zoq::test::TempHome home;
    const zoq::test::TempDir data;
    const zoq::test::TempDir config;
    const fs::path share(std::getenv("ZOQ_BUILD_SHARE"));
    fs::copy(share / "applications", data.path() / "applications", fs::copy_options::recursive);
    fs::copy(share / "mime", data.path() / "mime", fs::copy_options::recursive);
    const zoq::test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    const zoq::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    const zoq::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "");
    ASSERT_EQ(std::system(("update-mime-database " + linkTestQuoted(data.path() / "mime")).c_str()),
              0);
    ASSERT_EQ(
        std::system(
            ("update-desktop-database " + linkTestQuoted(data.path() / "applications")).c_str()),
        0);

    const fs::path link = home.path() / "file.wendle";
    std::ofstream(link, std::ios::binary) << "\"Leafwell.exe\"  /pad 2 /time 2200\r\n";
    EXPECT_EQ(linkTestFirstLine("xdg-mime query filetype " + linkTestQuoted(link)),
              "application/x-zoq-wendle-link");
    EXPECT_EQ(linkTestFirstLine("xdg-mime query default application/x-zoq-wendle-link"),
              "com.zoq.Wendle.desktop");

    // The viewer Wendle starts is a recorder of its arguments.
    const zoq::test::TempDir install;
    fs::create_directories(install.path() / "bin");
    fs::create_symlink(std::getenv("RECORD_ARGS"), install.path() / "bin/Leafwell");
    const zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", install.path().string());
    const fs::path out = home.path() / "args.txt";
    const zoq::test::ScopedEnv recordTo("RECORD_ARGS_OUT", out.string());
    // xdg-open goes by the file's type only in a graphical session.
    ASSERT_EQ(std::system(("xvfb-run -a xdg-open " + linkTestQuoted(link)).c_str()), 0);
    zoq::test::waitForFileText(out);
    EXPECT_TRUE(linkTestFileText(out).ends_with("|/pad|2|/time|2200\n")) << linkTestFileText(out);
}

}  // namespace
