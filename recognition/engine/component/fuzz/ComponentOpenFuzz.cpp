// Opening a model folder in which one file is damaged gives a status or a
// working open, never a crash or an allocation beyond what the file holds.
// Input: the first byte chooses the file (params, lxlen, hist, tree, fen,
// basf, gap.probs); the rest replaces it. The folder has a histogram with
// FRAMESTATS 1, so the histogram is loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/engine/component/Component.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace {

constexpr const char* kTargets[] = {"params",   "lxlen.int", "hist.int", "tree0.int",
                                    "fen0.int", "basf.mmf",  "gap.probs"};

const std::filesystem::path& folder() {
    static const std::filesystem::path made = [] {
        char pattern[] = "/tmp/component-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        std::filesystem::path path = std::string(dir != nullptr ? dir : "/tmp") + "/models";
        zoq::test::ModelFolderSpec spec;
        spec.histogram = true;
        spec.gapModel = true;
        zoq::test::writeModelFolder(path, spec);
        return path;
    }();
    return made;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(const std::filesystem::path& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::filesystem::path target = folder() / kTargets[data[0] % std::size(kTargets)];
    const std::string original = readWhole(target);
    writeWhole(target, reinterpret_cast<const char*>(data + 1), size - 1);

    std::string spec = folder().string() + ";";
    char* specText = spec.data();
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", specText, 0, 0, nullptr, 0, nullptr};
    ComponentSpec* components[] = {&controller};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, components};
    RequestBlock record{sizeof(RequestBlock), &setup, nullptr};
    if (CVOpen(nullptr, &record, nullptr) == REC_SUCCESS) {
        auto* open = static_cast<CVOpenStruct*>(record.output);
        CVNewRequest instance{0, nullptr, nullptr, nullptr};
        if (CVNew(open, &instance, nullptr) == REC_SUCCESS) {
            CVFree(static_cast<NewInfo*>(instance.output), nullptr, nullptr);
        }
        CVClose(open, nullptr, nullptr);
    }
    writeWhole(target, original.data(), original.size());
    return 0;
}
