// Opening a built model through the controller, as the pen interface does for
// each user: the time of REOpen and the resident memory it adds, each against
// the bytes the model folder holds on disk ("msPerDiskMB",
// "residentPerDiskByte"). The cases read the models the test fixtures built
// (<build>/share/recognition/small) and the one ./run.sh builds (default),
// and skip a model that is not there.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/plugin/SharedLibrary.h"
#include "platform/testing/TempDir.h"
#include "recognition/runtime/RecTypes.h"

namespace {

namespace fs = std::filesystem;

uint64_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t folderBytes(const fs::path& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

// The set-up the pen interface hands the controller for a model folder: the
// controller's data folders, the recognizer with its language files, the
// clustering component and the word-list modules reading dict/.
class Setup {
public:
    explicit Setup(const fs::path& model)
        : folders_(model.string() + ";"),
          dict_((model / "dict").string()),
          searchAttrs_{"LoadLM=1", "LMDir=" + model.string(), "LoadCharNgram=1"} {
        for (std::string& a : searchAttrs_) {
            searchPointers_.push_back(a.data());
        }
        specs_ = {
            spec("controller", "BRASKA.dll", folders_.c_str()),
            spec("search", "MARRIN.dll", ""),
            spec("cluster", "VELDRA.dll", ""),
            spec("wordlist", "WordList.dll", dict_.c_str()),
            spec("wordgrammar", "WordGrammar.dll", ""),
        };
        specs_[1].compAttrCount = static_cast<uint32_t>(searchPointers_.size());
        specs_[1].compAttrs = searchPointers_.data();
        for (ComponentSpec& s : specs_) {
            pointers_.push_back(&s);
        }
        info_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, static_cast<uint32_t>(pointers_.size()),
                          pointers_.data()};
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    SetupInfo* info() { return &info_; }

private:
    static ComponentSpec spec(const char* name, const char* module, const char* dataDir) {
        return ComponentSpec{
            sizeof(ComponentSpec), name, module, dataDir, 0, 0, nullptr, 0, nullptr};
    }

    std::string folders_;
    std::string dict_;
    std::vector<std::string> searchAttrs_;
    std::vector<char*> searchPointers_;
    std::vector<ComponentSpec> specs_;
    std::vector<ComponentSpec*> pointers_;
    SetupInfo info_{};
};

void openModel(benchmark::State& state, const char* name) {
    const fs::path model = fs::path(MODELTOOL_SHARE) / name;
    if (!fs::exists(model / "params")) {
        state.SkipWithError(("no " + model.string() + ": build it first").c_str());
        return;
    }
    // The component names resolve in the build's lib/, as in an installation.
    const zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT",
                                    fs::path(COMPONENT_LIBRARY_DIR).parent_path().string());
    const auto controller =
        zoq::platform::SharedLibrary::load(COMPONENT_LIBRARY_DIR "/libBRASKA.so");
    auto* init = controller.function<int32_t(void*, void*, ComponentEntry*)>("REInit");
    auto* term = controller.function<int32_t(void*, void*, ComponentEntry*)>("RETerm");
    auto* open = controller.function<int32_t(void*, void*, ComponentEntry*)>("REOpen");
    auto* close = controller.function<int32_t(void*, void*, ComponentEntry*)>("REClose");
    Setup setup(model);
    RequestBlock initRequest{sizeof(RequestBlock), setup.info(), nullptr};
    if (init(nullptr, &initRequest, nullptr) != REC_SUCCESS) {
        state.SkipWithError("the controller did not start");
        return;
    }
    double seconds = 0;
    uint64_t added = 0;
    int64_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        RequestBlock request{sizeof(RequestBlock), setup.info(), nullptr};
        const uint64_t before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        if (open(initRequest.output, &request, nullptr) != REC_SUCCESS) {
            state.SkipWithError("the open failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        added += residentBytes() - before;
        ++rounds;
        state.PauseTiming();
        close(request.output, nullptr, nullptr);
        state.ResumeTiming();
    }
    term(initRequest.output, nullptr, nullptr);
    const double disk = double(folderBytes(model));
    if (rounds > 0) {
        state.counters["msPerDiskMB"] = seconds * 1e3 / double(rounds) / (disk / 1e6);
        state.counters["residentPerDiskByte"] = double(added) / double(rounds) / disk;
        state.counters["diskMB"] = disk / 1e6;
    }
}

void BM_REOpenSmall(benchmark::State& state) {
    openModel(state, "small");
}
void BM_REOpenDefault(benchmark::State& state) {
    openModel(state, "default");
}
BENCHMARK(BM_REOpenSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_REOpenDefault)->Unit(benchmark::kMillisecond);

}  // namespace
