// The dispatch of a 1 MB upload with three ink types: reading its type list,
// looking each type up and making the two copies for the first two types.
// Reported beside copying the same file twice, as the shell's cp would, as a
// ratio (the copies are the part of the work that grows with the upload).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/testing/TempDir.h"
#include "quenby/app/UploadDispatcher.h"
#include "quenby/app/tests/FakeInkType.h"

namespace {

namespace fs = std::filesystem;

// Prompting types: the dispatch does all its own work and shows nothing.
class QuietView : public DispatchView {
public:
    void showMessage(const std::string&, bool) override {}
    void showSystemError(std::int64_t) override {}
    void showLaunchPrompt(std::shared_ptr<glyphon::IInkType>, const std::string&) override {}
    void showUnknownInk(const std::string&, const std::string&) override {}
};

std::string megabyteUpload(const std::vector<std::string>& types) {
    Lumora::test::Upload upload;
    upload.start3().pageTable({1, 2, 3});
    std::string menu(1, static_cast<char>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
        menu.push_back(static_cast<char>(i + 1));
        menu += Lumora::test::Upload::padded(types[i], 8) + Lumora::test::Upload::padded("N", 16);
    }
    upload.event(78, menu, 1);
    for (int page = 1; upload.bytes().size() < (1u << 20); ++page) {
        upload.page(page % 3 + 1, 2);
        for (int i = 0; i < 500; ++i) {
            upload.stroke(2, 100 + i, 200 + i);
        }
    }
    return upload.bytes();
}

void BM_DispatchThreeTypes(benchmark::State& state) {
    const zoq::test::TempDir dir;
    const fs::path uploads = dir.path() / "Uploads";
    fs::create_directories(uploads);
    const fs::path upload = dir.path() / "upload.qbu";
    const std::vector<std::string> names = {"A", "B", "C"};
    std::ofstream(upload, std::ios::binary) << megabyteUpload(names);

    auto types = std::make_shared<quenby::testing::FakeInkTypes>();
    for (const std::string& name : names) {
        auto type = std::make_shared<quenby::testing::FakeInkType>(
            std::vector<std::pair<std::string, std::string>>{}, 0, name);
        type->name_ = name;
        type->attributes_[kPromptLaunchAttribute] = glyphon::Variant(1);
        type->attributes_[kAddToArchiveAttribute] = glyphon::Variant(0);
        types->types_.push_back(type);
    }
    QuietView view;
    DispatchServices services;
    services.glyphon = [types] {
        return std::make_shared<quenby::testing::FakeApplication>(types);
    };
    services.uploadsFolder = [uploads] { return fs::path(uploads); };
    UploadDispatcher dispatcher(view, services);

    double dispatchSeconds = 0;
    double copySeconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        dispatcher.DispatchUpload(upload.string());
        dispatchSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        fs::remove_all(uploads);
        fs::remove(dir.path() / "cp1");
        fs::remove(dir.path() / "cp2");
        start = std::chrono::steady_clock::now();
        fs::copy_file(upload, dir.path() / "cp1", fs::copy_options::overwrite_existing);
        fs::copy_file(upload, dir.path() / "cp2", fs::copy_options::overwrite_existing);
        copySeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["upload_bytes"] = static_cast<double>(fs::file_size(upload));
    state.counters["ratio_to_cp_twice"] = copySeconds > 0 ? dispatchSeconds / copySeconds : 0;
}
BENCHMARK(BM_DispatchThreeTypes)->Unit(benchmark::kMillisecond);

}  // namespace
