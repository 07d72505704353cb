// Writes a small demonstration archive into $ZOQ_HOME: five pads of four
// pages, pad 1 the live one, each page a few rows of pen dots. For trying the
// viewer by hand (serve the archive with QuenbyTestServer, then start Leafwell).
// An argument gives the live pad that many pages instead, for trying the
// programs on the notepad's largest pads (up to 9,999).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quenby/archive/tests/ArchiveFixture.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

int main(int argc, char** argv) {
    using quenby::test::archiveKey;
    constexpr int kPads = 5;
    constexpr int kPages = 4;
    const int livePages = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 9999) : kPages;
    const char* home = std::getenv("ZOQ_HOME");
    if (home == nullptr) {
        std::fprintf(stderr, "set ZOQ_HOME to the data root to fill\n");
        return 1;
    }
    const fs::path archive = fs::path(home) / "Archive";
    fs::create_directories(archive);
    archiveKey().setString(quenby::keys::kArchiveDir, archive.string());
    quenby::test::seedPadType("Letter", "Letter", 2159, 2794);
    quenby::test::seedCurrentType("Letter");
    archiveKey("Archive").setDword("Pad Count", reg::DWORD(kPads));
    for (int n = 1; n <= kPads; ++n) {
        const fs::path file = archive / ("p" + std::to_string(n) + ".pad");
        fs::remove(file);
        Lumora::test::Upload upload = Lumora::test::standardHead();
        const int pages = n == 1 ? livePages : kPages;
        for (int page = 1; page <= pages; ++page) {
            const std::int64_t time = 100000 * n + 10 * page;
            upload.page(page, time);
            // A few wavy rows of dots, a different phase on every page.
            for (int row = 0; row < 3 + (page - 1) % 4 + 1; ++row) {
                for (int i = 0; i < 60; ++i) {
                    const int x = 300 + i * 25;
                    const int y = 400 + row * 260 + int(60 * std::sin((i + 7 * page + n) / 4.0));
                    upload.stroke(time + 1, x, y);
                }
            }
        }
        notebook::test::appendUpload(file, upload);
        quenby::test::seedPad(n, file, reg::DWORD(100000 * n),
                              reg::DWORD(100000 * n + 10 * pages + 5));
    }
    archiveKey("Archive").setDword("Active Pad", 1);
    return 0;
}
