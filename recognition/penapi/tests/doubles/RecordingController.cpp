// A controller that records what the front end sends and answers as told.

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "recognition/penapi/tests/doubles/RecordingControl.h"

using zoq::rec::vorn::test::RecordingControl;

// C linkage keeps the names unmangled so they can be looked up by name in the loaded module, and
// default visibility exports them even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One record for the whole module, made on first use. It outlives each session with the
// controller, so a test that needs a clean start must reset what it reads.
RecordingControl& control() {
    static RecordingControl record;
    return record;
}

// Only the address matters; the value is never read. Engine, session and context handles are
// therefore all equal, whereas word lists get addresses of their own from newList.
int gObject;  // the address of every handle this controller hands out
// Owns the lists, so a live list's address stays unique until REWordDestroy erases it.
std::set<std::unique_ptr<int>> gLists;

void note(std::string call) {
    control().calls.push_back(std::move(call));
}

void* newList() {
    auto list = std::make_unique<int>(0);
    // The address is read before the move, which leaves the local pointer null.
    void* address = list.get();
    gLists.insert(std::move(list));
    ++control().listsAlive;
    return address;
}

}  // namespace

EXPORT RecordingControl* RecordingControllerControl() {
    return &control();
}

EXPORT int32_t REInit(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RequestBlock*>(data);
    request->output = &gObject;
    return 0;
}
EXPORT int32_t RETerm(void*, void*, ComponentEntry*) {
    return 0;
}
EXPORT int32_t REOpen(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RequestBlock*>(data);
    request->output = &gObject;
    return 0;
}
EXPORT int32_t REClose(void*, void*, ComponentEntry*) {
    return 0;
}
EXPORT int32_t RENew(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RENewRequest*>(data);
    request->output = &gObject;
    return 0;
}
EXPORT int32_t REFree(void*, void*, ComponentEntry*) {
    return 0;
}
EXPORT int32_t REMetricsSet(void*, void* data, ComponentEntry*) {
    // Entry 2 is not recorded: metrics of 10, 20, 30 and 40 give "REMetricsSet:10,20,40".
    auto* request = static_cast<REMetricsRequest*>(data);
    note("REMetricsSet:" + std::to_string(request->metrics[0]) + "," +
         std::to_string(request->metrics[1]) + "," + std::to_string(request->metrics[3]));
    return 0;
}
EXPORT int32_t RESymSet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RESymRequest*>(data);
    control().alphabet = request->alphabet;
    // The symbols are copied because the list is the caller's. They are recorded even when
    // symStatus makes the call answer with a failure.
    control().symbols.assign(request->list, request->list + request->count);
    return control().symStatus;
}
EXPORT int32_t REDatumAdd(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<REDatumRequest*>(data);
    const StrokeDatum& d = *request->datum;
    // Points are pairs of coordinates, so a stroke of 3 points copies 6 values. The count is
    // widened before doubling, which keeps the product from wrapping at 32 bits.
    control().strokes.push_back(
        {d.strokeNumber, d.resolution, d.secondParam,
         std::vector<int32_t>(d.points, d.points + 2 * size_t{d.pointCount})});
    // Kept to compare buffer addresses. The memory remains the caller's, so readers of the points
    // should use the copy in strokes.
    control().lastPoints = d.points;
    return 0;
}
EXPORT int32_t REDataComplete(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RECompleteRequest*>(data);
    if (request == nullptr) {  // a training sample
        note("REDataComplete:none");
        return 0;
    }
    // The answer goes into the request, not the return value. With completionsLeft at 2, three
    // calls answer 2, 2 and 0.
    request->status = control().completionsLeft-- > 0 ? 2 : 0;
    return 0;
}
EXPORT int32_t RETrainDataSet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainDataRequest*>(data);
    const auto* words = static_cast<const uint32_t*>(request->data);
    // The count is in 32-bit words, not bytes. The data is kept before trainStatus is returned, so
    // a refused set can still be examined.
    control().trainSymbols.assign(words, words + request->count);
    note("RETrainDataSet");
    return control().trainStatus;
}
EXPORT int32_t RETrainDataGet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainDataRequest*>(data);
    note("RETrainDataGet");
    request->count = 0;
    return 0;
}
EXPORT int32_t RETrainStatusGet(void*, void*, ComponentEntry*) {
    note("RETrainStatusGet");
    return 0;
}
EXPORT int32_t RETrainAbilityGet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainAbilityRequest*>(data);
    // Writes all eight words, so the request must have room for eight.
    std::copy(std::begin(control().abilityWords), std::end(control().abilityWords), request->words);
    return 0;
}
EXPORT int32_t RETrainRevert(void*, void* value, ComponentEntry*) {
    // The argument is a number carried in the pointer itself and must not be dereferenced.
    note("RETrainRevert:" + std::to_string(reinterpret_cast<uintptr_t>(value)));
    return 0;
}
EXPORT int32_t RETrainProcess(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<RETrainProcessRequest*>(data);
    note("RETrainProcess");
    // The caller's percentage accumulates: from 0 with the default step of 50, two calls reach
    // 100.
    request->percent += control().processStep;
    return control().processStatus;
}
EXPORT int32_t REWordCoercionSet(void*, void* request, ComponentEntry*) {
    // The setting travels in the pointer value here, while REWordCoercionGet writes through a real
    // address.
    control().coercion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request));
    return 0;
}
EXPORT int32_t REWordCoercionGet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<uint32_t*>(data);
    *request = control().coercion;
    return 0;
}
EXPORT int32_t REWordSet(void*, void* list, ComponentEntry*) {
    control().wordSet = list;
    note(list == nullptr ? "REWordSet:none" : "REWordSet");
    return 0;
}
EXPORT int32_t REWordGlobalGet(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<REWordGlobalRequest*>(data);
    // Each call makes a separate list that the caller must give back through REWordDestroy. A null
    // list still goes with a success status.
    request->list = control().globalList != 0 ? newList() : nullptr;
    return 0;
}
EXPORT int32_t REWordCreate(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<REWordCreateRequest*>(data);
    note("REWordCreate:" + std::to_string(request->kind) + "," + std::to_string(request->flag));
    request->output = newList();
    return 0;
}
EXPORT int32_t REWordAdd(void*, void* data, ComponentEntry*) {
    auto* request = static_cast<REWordAddRequest*>(data);
    note("REWordAdd:" + std::to_string(request->kind) + "," + std::to_string(request->flag));
    if (request->kind == WORD_SOURCE_LIST) {
        const char* data = static_cast<const char*>(request->data);
        std::size_t length = 0;
        // Looks for two zeros in a row, so the data must end that way. For "ab", zero, "cd", zero,
        // zero the scan stops at length 5, and 7 bytes are kept with both zeros included.
        while (data[length] != '\0' || data[length + 1] != '\0') {
            ++length;
        }
        control().lastWords.assign(data, length + 2);
    }
    return 0;
}
EXPORT int32_t REWordDelete(void*, void* data, ComponentEntry*) {
    // Deletion shares the request type of REWordAdd, but only the kind is recorded.
    auto* request = static_cast<REWordAddRequest*>(data);
    note("REWordDelete:" + std::to_string(request->kind));
    return 0;
}
EXPORT int32_t REWordDestroy(void*, void* list, ComponentEntry*) {
    note("REWordDestroy");
    // The set is keyed by owning pointers and cannot be searched by a raw address, so every entry
    // is compared.
    std::erase_if(gLists, [list](const std::unique_ptr<int>& l) { return l.get() == list; });
    // Falls on each call, whether or not the address was found, so a list destroyed twice shows as
    // a count that is too low.
    --control().listsAlive;
    return 0;
}
