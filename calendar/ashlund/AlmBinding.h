#pragma once

#include <cstdint>
#include <optional>

#include "almanor/almapi32/almapi32.h"

// The planner interface library as Ashlund binds it: by ordinal, through the
// library's AlmAPIProcByOrdinal, in whichever library the host loaded with
// global scope before it (the suite's own or the product's).
namespace ashlund {

struct AlmApi {
    decltype(&AlmAPIInit) init = nullptr;                        // 101
    decltype(&AlmAPITerm) term = nullptr;                        // 102
    decltype(&AlmAPIFileOpen) fileOpen = nullptr;                // 200
    decltype(&AlmAPIFileClose) fileClose = nullptr;              // 204
    decltype(&AlmAPISectionOpen) sectionOpen = nullptr;          // 300
    decltype(&AlmAPISectionClose) sectionClose = nullptr;        // 303
    decltype(&AlmAPIRecordOpen) recordOpen = nullptr;            // 400
    decltype(&AlmAPIRecordClose) recordClose = nullptr;          // 403
    decltype(&AlmAPIFieldGet) fieldGet = nullptr;                // 404
    decltype(&AlmAPIRecordLinkGetFirst) linkGetFirst = nullptr;  // 493
    decltype(&AlmAPIRecordLinkGetNext) linkGetNext = nullptr;    // 494
    decltype(&AlmAPIRecordLinkExists) linkExists = nullptr;      // 496
    decltype(&AlmAPIPlannerInsert) plannerInsert = nullptr;      // 506
    decltype(&AlmAPICreateFileLink) createFileLink = nullptr;    // 613
    decltype(&AlmAPIRecordFindFirst) findFirst = nullptr;        // 703
    decltype(&AlmAPIRecordFindNext) findNext = nullptr;          // 704
    decltype(&AlmAPIFileRefreshAsk) fileRefreshAsk = nullptr;    // 1605

    // Every export bound, or nothing when the library is not loaded or lacks
    // one of them.
    static std::optional<AlmApi> bind();
    // The same through a given ordinal lookup (tests).
    static std::optional<AlmApi> bind(void* (*procByOrdinal)(int));
};

}  // namespace ashlund
