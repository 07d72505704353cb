// Strokes built from the input go through CVDataClear, CVDatumAdd and
// CVDataComplete on the model-folder helper's model; every input ends with
// answers or a status, never a crash, a hang or an allocation beyond what
// the strokes and the search's pool budget need.
//
// Input: byte 0 picks the mode (bit 0: whole word, else per stroke) and
// whether a dictionary is set (bit 1). Then strokes: a point count n, and n
// points of two signed bytes each (steps of x and y, times 4); a count of
// 255 completes the word and starts the next one. A word is completed at
// the end of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/engine/component/Component.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace {

constexpr uint8_t kComplete = 255;
constexpr size_t kMostStrokes = 64;

const std::string& folders() {
    static const std::string made = [] {
        char pattern[] = "/tmp/pipeline-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        const std::filesystem::path path = std::string(dir != nullptr ? dir : "/tmp") + "/models";
        zoq::test::writeModelFolder(path, zoq::test::ModelFolderSpec{});
        return path.string() + ";";
    }();
    return made;
}

// One open per mode, made once.
CVOpenStruct* openFor(bool wholeWord) {
    static CVOpenStruct* opens[2] = {};
    CVOpenStruct*& open = opens[wholeWord ? 1 : 0];
    if (open != nullptr) {
        return open;
    }
    std::string spec = folders();
    std::string flag = wholeWord ? "NormalizeFlag=1" : "NormalizeFlag=0";
    char* attrs[] = {flag.data()};
    ComponentSpec controller{
        sizeof(ComponentSpec), "controller", "", spec.data(), 0, 0, nullptr, 0, nullptr};
    ComponentSpec search{sizeof(ComponentSpec), "search", "", "", 0, 1, attrs, 0, nullptr};
    ComponentSpec* components[] = {&controller, &search};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 2, components};
    RequestBlock record{sizeof(RequestBlock), &setup, nullptr};
    if (CVOpen(nullptr, &record, nullptr) == REC_SUCCESS) {
        open = static_cast<CVOpenStruct*>(record.output);
    }
    return open;
}

WDWordSet* words() {
    static WDWordSet set = [] {
        WDDictionary* d = nullptr;
        WDCompileNewDictionary(&d, 0, nullptr, "ab\0ba\0a\0b\0", 4, nullptr, nullptr);
        return WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, d, nullptr};
    }();
    return &set;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Reader in(data, size);
    const uint8_t mode = in.byte();
    CVOpenStruct* open = openFor((mode & 1) != 0);
    if (open == nullptr) {
        return 0;
    }
    SegAnswerStore store{};
    CVNewRequest request{0, &store, nullptr, nullptr};
    if (CVNew(open, &request, nullptr) != REC_SUCCESS) {
        return 0;
    }
    auto* n = static_cast<NewInfo*>(request.output);
    if ((mode & 2) != 0) {
        CVWordSet(n, words(), nullptr);
    }
    CVClearRequest clear{0, &store};
    CVCompleteRequest complete{0, &store, 0, 0};
    int32_t status = CVDataClear(n, &clear, nullptr);
    size_t strokes = 0;
    std::vector<int32_t> points;
    while (status == REC_SUCCESS && !in.done() && strokes < kMostStrokes) {
        const uint8_t count = in.byte();
        if (count == kComplete) {
            status = CVDataComplete(n, &complete, nullptr);
            if (status == REC_SUCCESS) {
                status = CVDataClear(n, &clear, nullptr);
            }
            continue;
        }
        points.clear();
        int32_t x = 100;
        int32_t y = 100;
        for (uint8_t i = 0; i < count && !in.done(); ++i) {
            x += 4 * static_cast<int8_t>(in.byte());
            y += 4 * static_cast<int8_t>(in.byte());
            points.push_back(x);
            points.push_back(y);
        }
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.pointCount = static_cast<uint32_t>(points.size() / 2);
        datum.points = points.data();
        CVDatumRequest add{};
        add.datum = &datum;
        status = CVDatumAdd(n, &add, nullptr);
        ++strokes;
    }
    if (status == REC_SUCCESS) {
        CVDataComplete(n, &complete, nullptr);
    }
    CVFree(n, nullptr, nullptr);
    if (store.heaps.heap != nullptr || store.heaps.items != nullptr) {
        MemDestroyHeapIdDir(&store.heaps);
    }
    return 0;
}
