// A desktop entry in the user's applications folder, which any program or a
// hand edit may have written: read for the icon of the program its Exec
// starts. Never a crash or a hang; an icon is found only in a main group
// whose Exec starts the program asked for, and it is that entry's one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/testing/TempDir.h"
#include "quenby/app/ApplicationIcon.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Only this target's own folders are searched.
struct Folders {
    Folders() {
        fs::create_directories(applications);
        fs::create_directories(dir.path() / "none");
    }
    zoq::test::TempDir dir;
    fs::path applications = dir.path() / "data" / "applications";
    zoq::test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "data").string()};
    zoq::test::ScopedEnv dataDirs{"XDG_DATA_DIRS", (dir.path() / "none").string()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folders folders;
    std::ofstream(folders.applications / "entry.desktop", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* program : {"/bin/sh", "sh"}) {
        const std::optional<std::string> icon = DesktopEntryIcon(program);
        if (icon) {
            check(!icon->empty() && icon->find('\n') == std::string::npos);
            check(text.find("[Desktop Entry]") != std::string::npos);
            check(text.find("Icon=" + *icon) != std::string::npos);
        }
    }
    return 0;
}
