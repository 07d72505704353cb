// The user-dirs file ("user-dirs.dirs" in the configuration folder) is the
// desktop's and the user's to write: any lines, quotes, escapes and $HOME
// references. The personal folder found from it must be an existing folder,
// or the fallback ($HOME); never a crash or a hang.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "profile/QVFileSystem.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zoq::test::TempDir dir;
    static const bool made = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir / "home" / "Documents", ec);
        std::filesystem::create_directories(dir / "config", ec);
        return !ec;
    }();
    check(made);
    static const zoq::test::ScopedEnv home("HOME", (dir / "home").string());
    static const zoq::test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    {
        std::ofstream out(dir / "config" / "user-dirs.dirs", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string folder = QVFileSystem::GetUserPersonalFolder();
    struct stat st {};
    check(!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    return 0;
}
