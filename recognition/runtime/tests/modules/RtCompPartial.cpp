// A test component that lacks "RtRun".
#include "recognition/runtime/RecTypes.h"

REC_API int32_t RtInit(void*, void* request, ComponentEntry*) {
    // Static, so the address left in the request's output stays valid after the function returns.
    static int marker = 0;
    static_cast<RequestBlock*>(request)->output = &marker;
    return REC_SUCCESS;
}

REC_API int32_t RtTerm(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}

REC_API int32_t RtExtra(void*, void*, ComponentEntry*) {
    return 42;
}
