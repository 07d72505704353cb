// A controller that records what the front end sends and answers as told.

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "recognition/penapi/tests/doubles/RecordingControl.h"

using zoq::rec::vorn::test::RecordingControl;

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

RecordingControl& control() {
    static RecordingControl record;
    return record;
}

int gObject;  // the address of every handle this controller hands out
std::set<std::unique_ptr<int>> gLists;

void note(std::string call) {
    control().calls.push_back(std::move(call));
}

void* newList() {
    auto list = std::make_unique<int>(0);
    void* address = list.get();
    gLists.insert(std::move(list));
    ++control().listsAlive;
    return address;
}

}  // namespace

EXPORT RecordingControl* RecordingControllerControl() {
    return &control();
}

EXPORT int32_t REInit(void*, RequestBlock* request, void*) {
    request->output = &gObject;
    return 0;
}
EXPORT int32_t RETerm(void*) {
    return 0;
}
EXPORT int32_t REOpen(void*, RequestBlock* request, void*) {
    request->output = &gObject;
    return 0;
}
EXPORT int32_t REClose(void*, void*, void*) {
    return 0;
}
EXPORT int32_t RENew(void*, RENewRequest* request, void*) {
    request->output = &gObject;
    return 0;
}
EXPORT int32_t REFree(void*, void*, void*) {
    return 0;
}
EXPORT int32_t REMetricsSet(void*, REMetricsRequest* request, void*) {
    note("REMetricsSet:" + std::to_string(request->metrics[0]) + "," +
         std::to_string(request->metrics[1]) + "," + std::to_string(request->metrics[3]));
    return 0;
}
EXPORT int32_t RESymSet(void*, RESymRequest* request, void*) {
    control().alphabet = request->alphabet;
    control().symbols.assign(request->list, request->list + request->count);
    return control().symStatus;
}
EXPORT int32_t REDatumAdd(void*, REDatumRequest* request, void*) {
    const StrokeDatum& d = *request->datum;
    control().strokes.push_back(
        {d.strokeNumber, d.resolution, d.secondParam,
         std::vector<int32_t>(d.points, d.points + 2 * size_t{d.pointCount})});
    control().lastPoints = d.points;
    return 0;
}
EXPORT int32_t REDataComplete(void*, RECompleteRequest* request, void*) {
    if (request == nullptr) {  // a training sample
        note("REDataComplete:none");
        return 0;
    }
    request->status = control().completionsLeft-- > 0 ? 2 : 0;
    return 0;
}
EXPORT int32_t RETrainDataSet(void*, RETrainDataRequest* request, void*) {
    const auto* words = static_cast<const uint32_t*>(request->data);
    control().trainSymbols.assign(words, words + request->count);
    note("RETrainDataSet");
    return control().trainStatus;
}
EXPORT int32_t RETrainDataGet(void*, RETrainDataRequest* request, void*) {
    note("RETrainDataGet");
    request->count = 0;
    return 0;
}
EXPORT int32_t RETrainStatusGet(void*, RETrainStatusRequest*, void*) {
    note("RETrainStatusGet");
    return 0;
}
EXPORT int32_t RETrainAbilityGet(void*, RETrainAbilityRequest* request, void*) {
    std::copy(std::begin(control().abilityWords), std::end(control().abilityWords), request->words);
    return 0;
}
EXPORT int32_t RETrainRevert(void*, void* value, void*) {
    note("RETrainRevert:" + std::to_string(reinterpret_cast<uintptr_t>(value)));
    return 0;
}
EXPORT int32_t RETrainProcess(void*, RETrainProcessRequest* request, void*) {
    note("RETrainProcess");
    request->percent += control().processStep;
    return control().processStatus;
}
EXPORT int32_t REWordCoercionSet(void*, void* request, void*) {
    control().coercion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request));
    return 0;
}
EXPORT int32_t REWordCoercionGet(void*, uint32_t* request, void*) {
    *request = control().coercion;
    return 0;
}
EXPORT int32_t REWordSet(void*, void* list, void*) {
    control().wordSet = list;
    note(list == nullptr ? "REWordSet:none" : "REWordSet");
    return 0;
}
EXPORT int32_t REWordGlobalGet(void*, REWordGlobalRequest* request, void*) {
    request->list = control().globalList != 0 ? newList() : nullptr;
    return 0;
}
EXPORT int32_t REWordCreate(void*, REWordCreateRequest* request, void*) {
    note("REWordCreate:" + std::to_string(request->kind) + "," + std::to_string(request->flag));
    request->output = newList();
    return 0;
}
EXPORT int32_t REWordAdd(void*, REWordAddRequest* request, void*) {
    note("REWordAdd:" + std::to_string(request->kind) + "," + std::to_string(request->flag));
    if (request->kind == WORD_SOURCE_LIST) {
        const char* data = static_cast<const char*>(request->data);
        std::size_t length = 0;
        while (data[length] != '\0' || data[length + 1] != '\0') {
            ++length;
        }
        control().lastWords.assign(data, length + 2);
    }
    return 0;
}
EXPORT int32_t REWordDelete(void*, REWordAddRequest* request, void*) {
    note("REWordDelete:" + std::to_string(request->kind));
    return 0;
}
EXPORT int32_t REWordDestroy(void*, void* list, void*) {
    note("REWordDestroy");
    std::erase_if(gLists, [list](const std::unique_ptr<int>& l) { return l.get() == list; });
    --control().listsAlive;
    return 0;
}
