// A backup and a restore of a user model folder of realistic size (the
// sample file, the models and two codebooks of files), each against copying
// the same files; read each pair as a ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/training/Training.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed at the end of the statement.
void writeFile(const fs::path& path, size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'm');
}

// About 6 MB in 33 files.
void makeUserFolder(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "params") << "set CB_ACTIVE = (0, 1)\n";
    for (const char* name : {"words.mmf", "algrph.mmf", "basf.mmf", "lxlen.int", "hist.int"}) {
        writeFile(folder / name, 400000);
    }
    writeFile(folder / "worddata", 1000000);
    // The digits 0 and 1 match the codebooks that params lists as active. Each codebook gets six
    // names in two forms, 12 files and 1.8 MB.
    for (int d = 0; d < 2; ++d) {
        const std::string n = std::to_string(d);
        for (const char* base : {"cov", "eig", "mns", "pgc", "tree", "fen"}) {
            writeFile(folder / (base + n + ".int"), 150000);
            writeFile(folder / (base + n + ".flt"), 150000);
        }
    }
}

// dir must stay the first member, because user and archive are built from it in declaration order.
struct Fixture {
    zoq::test::TempDir dir;
    fs::path user = dir / "user";
    fs::path archive = dir / "backup.zoq";
    Fixture() { makeUserFolder(user); }
    // Opening truncates any earlier archive. The length is given because the zero bytes would end
    // a C string after its first byte.
    void freshArchive() const { std::ofstream(archive, std::ios::binary).write("\4\0\0\0", 4); }
    // The request holds bare pointers into both strings, so the caller must keep them alive while
    // it is used.
    RETrainFileRequest request(const std::string& folder, const std::string& path) const {
        return RETrainFileRequest{sizeof(RETrainFileRequest), folder.c_str(), path.c_str()};
    }
};

void Backup(benchmark::State& state) {
    const Fixture f;
    const std::string folder = f.user.string();
    const std::string path = f.archive.string();
    for ([[maybe_unused]] auto _ : state) {
        // Each iteration starts from the same four-byte archive; this reset is part of the
        // measured time.
        f.freshArchive();
        RETrainFileRequest request = f.request(folder, path);
        benchmark::DoNotOptimize(CVTrainBackup(nullptr, &request, nullptr));
    }
}

void Restore(benchmark::State& state) {
    const Fixture f;
    f.freshArchive();
    const std::string folder = f.user.string();
    const std::string path = f.archive.string();
    RETrainFileRequest backup = f.request(folder, path);
    // One backup outside the timed loop supplies the archive that every iteration reads.
    CVTrainBackup(nullptr, &backup, nullptr);
    const fs::path target = f.dir / "restored";
    fs::create_directories(target);
    const std::string targetText = target.string();
    for ([[maybe_unused]] auto _ : state) {
        RETrainFileRequest request = f.request(targetText, path);
        benchmark::DoNotOptimize(CVTrainRestore(nullptr, &request, nullptr));
    }
}

void CopyFiles(benchmark::State& state) {
    const Fixture f;
    const fs::path target = f.dir / "copy";
    for ([[maybe_unused]] auto _ : state) {
        // Without the removal fs::copy would fail on files that already exist. The removal is
        // timed along with the copy.
        fs::remove_all(target);
        fs::copy(f.user, target);
    }
}

BENCHMARK(Backup)->Unit(benchmark::kMillisecond);
BENCHMARK(Restore)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFiles)->Unit(benchmark::kMillisecond);

}  // namespace
