// Opens arbitrary bytes as the thumbnail cache file through the cache
// manager. Whatever the data, open() either loads the file or deletes it and
// answers false, and asking for thumbnails hits or misses: never a crash, a
// hang or an allocation beyond the file's size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include <QGuiApplication>

#include "lumcore/model/Page.h"
#include "scrivo/views/TNCacheManager.h"

namespace {

std::filesystem::path scratchFile() {
    static const std::filesystem::path file = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "tncache-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        static const std::filesystem::path made(folder);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return made / "thumbs.cache";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cache shows the wait cursor while it saves.
    static int argc = 1;
    static char name[] = "TNCacheFileFuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;

    const std::filesystem::path file = scratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TNCacheManager cache(file.string(), 1000, 20);
    if (!cache.open()) {
        if (std::filesystem::exists(file)) {
            std::abort();  // a file that cannot be used is deleted
        }
        return 0;
    }
    // Every stored key is asked for, as a thumbnail view would.
    for (int i = 0; i < cache.recordCount() && i < 64; ++i) {
        try {
            cache.find(cache.keyAt(i));
        } catch (const std::exception&) {
            // a damaged record: the view counts it as a miss
        }
    }
    QImage fresh(4, 4, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    cache.putThumbnail(Lumora::Page(), fresh);
    cache.flush();
    return 0;
}
