// A test component that exports every entry the binding tests name.
#include <cstring>

#include "recognition/runtime/RecTypes.h"

namespace {
int gMarker = 0;

bool hasAttribute(const SetupInfo* setup, const char* wanted) {
    for (uint32_t i = 0; setup != nullptr && i < setup->attribCount; ++i) {
        if (std::strcmp(setup->attribs[i], wanted) == 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

// Stores a handle in the request's output; fails when asked to.
REC_API int32_t RtInit(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (hasAttribute(static_cast<const SetupInfo*>(block->input), "init=fail")) {
        return REC_WRONG_STATE;
    }
    block->output = &gMarker;
    return REC_SUCCESS;
}

// Counts its calls in the int the request points at.
REC_API int32_t RtRun(void*, void* request, ComponentEntry*) {
    ++*static_cast<int*>(request);
    return REC_SUCCESS;
}

// Fails when the request points at 1.
REC_API int32_t RtTerm(void*, void* request, ComponentEntry*) {
    return request != nullptr && *static_cast<int*>(request) == 1 ? REC_IN_USE : REC_SUCCESS;
}
